// The record intrinsics of the client library: idb_get, idb_put, idb_update, idb_delete, the
// full-text word request idb_ftcgetw and the server's set information idb__info202 (DBINFO mode
// 202). Each checks its arguments in a fixed order on the client (a refusal never reaches the
// server), sends one request over the database's connection and fills the caller's status
// array from the server's status block. Records go out and come back whole: every item of the
// set in schema order, every element of an array item, in the caller's byte orders and charset.
//
// Threads: one thread uses the library.
#pragma once

#include <cstdint>

#include "dbclient/idb.h"

// Set information of DBINFO mode 202 from the server: 32 bytes (name, type, blanks, record
// length and two values). length 0 is unchecked; 1 to 31 gives condition 50 with [1] = 32.
int idb__info202(uint32_t dbid, const void* set, int32_t* status, void* buffer, int32_t length);
