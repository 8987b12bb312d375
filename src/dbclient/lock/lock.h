// Locks of the client library: idb_lock and idb_unlock on a whole database (modes 1, 2, 11, 12),
// one set (modes 3, 4, 13, 14, with a set name or number) or a descriptor list (modes 5, 6, 15,
// 16). A descriptor list is checked and converted for the server before anything is sent:
//
//   i32 total length of the descriptors that follow (each padded to a multiple of 4), then per
//   descriptor: i32 length L (this word included; 0 ends the list), 16-byte set field (a set
//   number in its first four bytes, a name, or "@" for all sets), from L = 36 a 16-byte item
//   field (number, name or "@"), from L = 38 a 2-byte relational operator and the value.
//
// Integers of the list are in the caller's byte order; the copy sent carries them in the
// server's. Argument errors are reported before anything is sent: -11 no database, -31 mode
// (or a database opened in mode 13), -21 unknown set, -122 to -128 a bad descriptor list.
//
// Threads: one thread uses the library.
#pragma once

#include <cstdint>

#include "dbclient/idb.h"
#include "dbproto/conditions.h"

struct Buffer;
struct idb_global;

// Checks the copy of a descriptor list (size bytes, its total-length word included) in place and
// converts it for the server: integers into b's remote byte order, U values upper-cased and X
// values into the remote charset. 0, or a condition from -122 to -128.
int idb__convert_lock_descriptors(Buffer* b, const idb_global* g, uint8_t* list, uint32_t size);
