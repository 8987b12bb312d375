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

// Get modes with a record number argument and those that only position.
bool idb__get_mode_takes_recno(int mode);
bool idb__get_mode_positions_only(int mode);

// Reads one record of set into buffer (the set's record length). argument: a u32 record number
// in modes 4, 12, 13, 22, 23; the key value in mode 7. Modes 28 and 29 read a full-text word
// into a 32-byte buffer instead. list is passed to the server ("@": the whole record).
int idb_get(uint32_t dbid, const void* set, int mode, int32_t* status, const char* list, void* buffer,
            const void* argument);
// Adds the record in buffer (mode 1), or under the record number in its first four bytes with
// the record following (mode 3).
int idb_put(uint32_t dbid, const void* set, int mode, int32_t* status, const char* list, const void* buffer);
// Replaces the current record of the set (modes 1 and 2).
int idb_update(uint32_t dbid, const void* set, int mode, int32_t* status, const char* list,
               const void* buffer);
// Deletes the current record of the set (mode 1).
int idb_delete(uint32_t dbid, const void* set, int mode, int32_t* status);
// Next word of the full-text word list (modes 1 and 2), at most size bytes, no terminator.
int idb_ftcgetw(uint32_t dbid, int mode, int32_t* status, void* buffer, int32_t size);
// Set information of DBINFO mode 202 from the server: 32 bytes (name, type, blanks, record
// length and two values). length 0 is unchecked; 1 to 31 gives condition 50 with [1] = 32.
int idb__info202(uint32_t dbid, const void* set, int32_t* status, void* buffer, int32_t length);
