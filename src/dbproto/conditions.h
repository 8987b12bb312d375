// Conditions of the database protocol: the numbers status[0] carries (and the scan calls leave in
// idb__last_status). The client library and the stand-in server both name them from here, so a
// number is written down once. Conditions that only one side's module answers with (the store's
// full set or broken chain, the lock table's conflicts) stay with that module.
//
// Threads: constants only.
#pragma once

#include <cstdint>

// Refusals of a request.
inline constexpr int32_t IDB_LOGON_UNKNOWN_USER = -3; // the user name is not recognised
inline constexpr int32_t IDB_LOGON_BAD_PASSWORD = -4; // the password or response does not match
inline constexpr int32_t S_BADID = -11;               // no such open database
inline constexpr int32_t IDB_NOT_WRITABLE = -14;      // the database is open without writing
inline constexpr int32_t S_BAD = -21;                 // a bad argument: unknown set, item, qualifier, id
inline constexpr int32_t IDB_READ_ONLY_SET = -23;     // no write access to the set
inline constexpr int32_t IDB_AUTOMATIC_MASTER = -24;  // a write into an automatic master
inline constexpr int32_t IDB_BAD_MODE = -31;
inline constexpr int32_t IDB_NOT_SEARCH_ITEM = -52; // the item is not an accessible search item
inline constexpr int32_t IDB_BAD_SEARCH_ARGUMENT = -54;
inline constexpr int32_t IDB_NO_SEARCH_RESULT = -55;

// A bad descriptor list of a lock request.
inline constexpr int32_t IDB_LOCK_LIST_BAD = -122;
inline constexpr int32_t IDB_LOCK_BAD_RELOP = -123;
inline constexpr int32_t IDB_LOCK_TOO_SHORT = -124;
inline constexpr int32_t IDB_LOCK_BAD_SET = -125;
inline constexpr int32_t IDB_LOCK_BAD_ITEM = -126;
inline constexpr int32_t IDB_LOCK_COMPOUND = -127;
inline constexpr int32_t IDB_LOCK_BAD_NUMERIC = -128;

// Failure classes; the sub-code in status[9] says what failed.
inline constexpr int32_t S_REMOTE = -700;         // the connection or exchange (remote_status.h)
inline constexpr int32_t IDB_ISAM = -800;         // the server's file layer
inline constexpr int32_t S_SYSTEM = -806;         // an operation of the system
inline constexpr int32_t IDB_LOCK_FAILURE = -807; // the server's lock manager
inline constexpr int32_t IDB_DAEMON = -900;       // the server process (sub-code -12: no such database)

// Positional conditions of record reads: the request was understood, but there is no record where
// it asked.
inline constexpr int32_t IDB_END_OF_FILE = 11;    // serial read passed the first or last record
inline constexpr int32_t IDB_DIRECTED_BEGIN = 12; // record number 0
inline constexpr int32_t IDB_DIRECTED_END = 13;   // record number beyond the set
inline constexpr int32_t IDB_END_OF_CHAIN = 15;   // chained read passed either end, or no chain
inline constexpr int32_t IDB_NO_ENTRY = 17;       // no record there / no master with that key

// The caller's buffer is too short for the answer.
inline constexpr int32_t IDB_SHORT_BUFFER = 50;
