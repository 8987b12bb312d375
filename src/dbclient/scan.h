// Record scans: scan contexts that live on the database server for one set and one selection of
// its fields, and the calls that fill a caller's result area with as many selected records as fit
// (sequential, by key or index, along a chain, by full-text queries, by record numbers).
//
// Unlike the other intrinsics the scan calls do not fill a status array: they return 0 or -1 and
// leave the condition in idb__last_status and the sub-code in idb__last_subcode (remote_status.h).
//
// Result area (caller's memory of data_size bytes, every word in host order):
//   0 next position (sequential scans: the record number to continue from, 0 at the end)
//   4 result count n, 8 data size of the entries, 12 the n entries: u32 record number, then -
//   when the number is not 0 - the selected elements in record order, rec_size bytes in all.
// Before idb_scan_seq the caller stores the start record number in word 0; before idb_scan_rec
// the record numbers (signed 32-bit) at the start of the area.
//
// Threads: one thread uses the library.
#pragma once

#include <cstdint>
#include <vector>

#include "dbclient/buffer.h"
#include "dbclient/conditions.h"
#include "dbclient/scan_plan.h"

struct idb_context;
struct idb_server;

// Requests of class 5.
inline constexpr uint16_t IDB_SCAN_NEW = 1;
inline constexpr uint16_t IDB_SCAN_DELETE = 2;
inline constexpr uint16_t IDB_SCAN_SEQ = 3;
inline constexpr uint16_t IDB_SCAN_RECORDS = 4;
inline constexpr uint16_t IDB_SCAN_NEXT = 5;
inline constexpr uint16_t IDB_SCAN_KEY = 6;
inline constexpr uint16_t IDB_SCAN_CHAIN = 7;
inline constexpr uint16_t IDB_SCAN_FTS = 8;

inline constexpr uint32_t IDB_SCAN_HEADER = 12;   // bytes of the result area's header
inline constexpr uint32_t IDB_SCAN_MIN_DATA = 16; // smallest data size accepted
inline constexpr int IDB_SCAN_MAX_CONTEXTS = 64;  // contexts of one idb_scan_rec

// Relational operators of idb_scan_key.
inline constexpr int IDB_RELOP_FIRST = 0;
inline constexpr int IDB_RELOP_LT = 1;
inline constexpr int IDB_RELOP_LE = 2;
inline constexpr int IDB_RELOP_EQ = 3;
inline constexpr int IDB_RELOP_GE = 4;
inline constexpr int IDB_RELOP_GT = 5;
inline constexpr int IDB_RELOP_LIKE = 6;

struct idb_scan_ctx {
    uint32_t handle = 0;       // the server's scan handle
    idb_context* db = nullptr; // the open database; checked against dbid on every call
    uint32_t dbid = 0;         // as given at creation
    int16_t mode = 0;
    int16_t setno = 0;           // 1-based
    uint16_t rec_size = 0;       // bytes of one record's selected elements
    int16_t fld_offs = 0;        // first element of the selection
    int16_t fld_cnt = 0;         // elements covered by the bitmap
    std::vector<uint8_t> bitmap; // (fld_cnt + 7) / 8 bytes, bit i selects element fld_offs + i
    idb_scan_plan plan;          // how a selected record is unpacked; made with the context
};

// A full-text query as idb_scan_fts reads it: signed 32-bit field number, signed 32-bit text
// length, then the text bytes.
struct idb_fts_query_head {
    int32_t fldno;
    int32_t len;
};

idb_scan_ctx* idb_scan_new_context(uint32_t dbid, int mode, int setno, int fld_offs, int fld_cnt,
                                   const void* bitmap);
// Deletes the context on the server and frees it: 0. -1 when the server refuses (the context is
// kept), or when the database or its connection is gone (the context is freed: nothing holds it).
int idb_scan_del_context(idb_scan_ctx* scan);
int idb_scan_seq(idb_scan_ctx* scan, uint32_t data_size, void* area);
int idb_scan_next(idb_scan_ctx* scan, uint32_t data_size, void* area);
int idb_scan_key(idb_scan_ctx* scan, int mode, int relop, int itemno, uint32_t key_size, const void* key,
                 uint32_t data_size, void* area);
int idb_scan_chain(idb_scan_ctx* scan, int mode, int32_t mrecno, int ditemno, uint32_t key_size,
                   const void* key, uint32_t data_size, void* area);
// queries: q_cnt pointers, each to an idb_fts_query_head followed by its text.
int idb_scan_fts(idb_scan_ctx* scan, int mode, int q_cnt, const void* const* queries, uint32_t data_size,
                 void* area);
int idb_scan_rec(int ctx_cnt, idb_scan_ctx* const* scans, int recno_cnt, uint32_t data_size, void* area);

// Internal. Sends the built request and reads the scan status: 0, or -1 with the condition recorded.
int idb__scan_call(idb_server* server);
// Fills the result area from the reply (area_size bytes): 0 or -1 (S_REMOTE -8 or -4).
int idb__scan_unpack(Buffer* b, void* area, uint32_t area_size, int ctx_cnt, idb_scan_ctx* const* scans);

// Records a client-side refusal: the condition and sub-code become the last status, traced as
// "<name> (%d,%d), file %s:%d" under I level 2. Returns -1.
int idb__scan_refuse(const char* name, int32_t condition, int32_t subcode, const char* file, int line);
#define IDB_SCAN_BAD() idb__scan_refuse("S_BAD", S_BAD, 0, __FILE__, __LINE__)
#define IDB_SCAN_BADID() idb__scan_refuse("S_BADID", S_BADID, 0, __FILE__, __LINE__)

// Starts request 5/code on the database's connection, naming the call in decode traces.
Buffer* idb__scan_request(idb_context* ctx, uint16_t code, const char* name);
// idb__scan_call on the database's connection, then idb__scan_unpack: 0 or -1.
int idb__scan_run(idb_context* ctx, void* area, uint32_t area_size, int ctx_cnt, idb_scan_ctx* const* scans);

// The open database of a scan context, or null (S_BADID recorded) when it was closed or its
// connection died.
idb_context* idb__scan_db(const idb_scan_ctx* scan);
