// DBINFO: answers about an open database (its items, sets, indexes, paths, full-text fields,
// named attributes and the caller's access), written into the caller's buffer as signed 32-bit
// integers in the caller's byte order and 16-byte blank-padded names.
//
// Every mode but 202 is answered from the database's schema description without a request; mode
// 202 asks the server. Conditions in status[0]: 0, -11 no such open database, -21 unknown
// qualifier or no access, -31 unknown mode, 50 buffer too short (status[1] the length needed).
//
// Threads: one thread uses the library.
#pragma once

#include <cstdint>

#include "dbclient/idb.h"

// length: the buffer's size in bytes, 0 for unchecked. Returns 0 (status[0] 0, status[1] the
// length of the answer), -1 on failure (condition in status[0]); mode 202 returns what the
// server request returns.
int idb__info(uint32_t dbid, const void* qualifier, int32_t mode, int32_t* status, void* buffer,
              int32_t length);
