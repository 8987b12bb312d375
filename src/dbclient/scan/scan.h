// Record scans: scan contexts that live on the database server for one set and one selection of
// its fields, and the calls that fill a caller's result area with as many selected records as fit
// (sequential, by key or index, along a chain, by full-text queries, by record numbers).
//
// The public calls, the result area's layout and the status convention are in dbclient/idb.h;
// this header holds the context itself and the steps the calls share.
//
// Threads: one thread uses the library.
#pragma once

#include <cstdint>
#include <vector>

#include "dbclient/idb.h"
#include "dbclient/scan/scan_plan.h"
#include "dbproto/buffer.h"
#include "dbproto/conditions.h"

struct idb_context;
struct idb_server;

inline constexpr uint32_t IDB_SCAN_MIN_DATA = 16; // smallest data size accepted
inline constexpr int IDB_SCAN_MAX_CONTEXTS = 64;  // contexts of one idb_scan_rec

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
