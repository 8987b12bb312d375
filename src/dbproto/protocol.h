// Numbers of the database wire protocol that the client library and the stand-in server both
// write: the capability bits a server announces in its handshake, the request classes, and the
// request codes of each class. A request starts with u16 id, u16 class, u16 code; a frame is a
// big-endian u32 body length followed by the body (frame.h).
//
// Threads: constants only.
#pragma once

#include <cstdint>

// Capability bits announced by the server.
inline constexpr uint32_t IDB_CAP_TRANSACTIONS = 0x2;
inline constexpr uint32_t IDB_CAP_LOGON = 0x8;
inline constexpr uint32_t IDB_CAP_SCANS = 0x10;
inline constexpr uint32_t IDB_CAP_REDIRECT = 0x80;
inline constexpr uint32_t IDB_CAP_AUDIT = 0x100;
inline constexpr uint32_t IDB_CAP_BLOCK_READS = 0x200;
inline constexpr uint32_t IDB_CAP_FULLTEXT = 0x4000;

// Request classes.
inline constexpr uint16_t IDB_CLASS_DATABASE = 3;
inline constexpr uint16_t IDB_CLASS_SCAN = 5;
inline constexpr uint16_t IDB_CLASS_CONTROL = 10;

// Requests of class 3 (database).
inline constexpr uint16_t IDB_REQ_OPEN = 1;
inline constexpr uint16_t IDB_REQ_CLOSE = 2;
inline constexpr uint16_t IDB_REQ_INFO = 3; // the server's set information (DBINFO mode 202)
inline constexpr uint16_t IDB_REQ_LOCK = 4;
inline constexpr uint16_t IDB_REQ_UNLOCK = 5;
inline constexpr uint16_t IDB_REQ_PUT = 6;
inline constexpr uint16_t IDB_REQ_GET = 8;
inline constexpr uint16_t IDB_REQ_UPDATE = 9;
inline constexpr uint16_t IDB_REQ_DELETE = 10;
inline constexpr uint16_t IDB_REQ_LOGON_LEGACY = 14;
inline constexpr uint16_t IDB_REQ_BEGIN = 15;
inline constexpr uint16_t IDB_REQ_ROLLBACK = 16;
inline constexpr uint16_t IDB_REQ_PRECOMMIT = 17;
inline constexpr uint16_t IDB_REQ_FINAL_COMMIT = 18;
inline constexpr uint16_t IDB_REQ_AUDIT = 20;
inline constexpr uint16_t IDB_REQ_BLOCK_GET = 21;
inline constexpr uint16_t IDB_REQ_GET_RESYNC = 22; // the client's position first, after cache hits
inline constexpr uint16_t IDB_REQ_UPDATE_RESYNC = 23;
inline constexpr uint16_t IDB_REQ_DELETE_RESYNC = 24;
inline constexpr uint16_t IDB_REQ_WORD = 29; // full-text word read
inline constexpr uint16_t IDB_REQ_LOGON_STEP1 = 30;
inline constexpr uint16_t IDB_REQ_LOGON_STEP2 = 31;

// Requests of class 5 (record scans).
inline constexpr uint16_t IDB_SCAN_NEW = 1;
inline constexpr uint16_t IDB_SCAN_DELETE = 2;
inline constexpr uint16_t IDB_SCAN_SEQ = 3;
inline constexpr uint16_t IDB_SCAN_RECORDS = 4;
inline constexpr uint16_t IDB_SCAN_NEXT = 5;
inline constexpr uint16_t IDB_SCAN_KEY = 6;
inline constexpr uint16_t IDB_SCAN_CHAIN = 7;
inline constexpr uint16_t IDB_SCAN_FTS = 8;

// Requests of class 10 (control).
inline constexpr uint16_t IDB_CTL_API_COMPAT = 3;

// Bytes of a scan result area's header (next position, count, data size), which the server also
// subtracts from the caller's data size.
inline constexpr uint32_t IDB_SCAN_HEADER = 12;
