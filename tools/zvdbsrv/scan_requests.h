// zvdbsrv scan requests (class 5): new context (1), delete (2), sequential (3), by record numbers
// (4), next block (5), key (6), chain (7) and full-text (8). Every reply starts with a u32 scan
// status; a non-zero status carries a u32 sub-code and a message, a zero status the handle (1),
// nothing (2) or a result block fitted to the requested data size and the largest reply.
//
// Scan contexts belong to their connection (handles are unique in the server) and go away with
// it (zv_scan_conn_ended); one connection holds at most 4096 of them. Scans are answered only
// while capability 0x10 is announced; without it a scan request is refused like an unknown one. Full-text
// indexes are built per database on the first full-text scan and then follow every write through the store's
// observer.
//
// Conditions: -11 the dbid is not open on the connection, -21 a bad argument (set, selection,
// handle, item, index, operator, field, query), 17 no such master record, 18 a broken chain.
//
// Threads: single-threaded; called by the poll loop only.
#pragma once

#include <cstdint>
#include <string>

#include "zvdbsrv/requests.h"

bool zv_scan_new(ZvRequestCtx& ctx);
bool zv_scan_delete(ZvRequestCtx& ctx);
bool zv_scan_seq(ZvRequestCtx& ctx);
bool zv_scan_records(ZvRequestCtx& ctx);
bool zv_scan_next(ZvRequestCtx& ctx);
bool zv_scan_key(ZvRequestCtx& ctx);
bool zv_scan_chain(ZvRequestCtx& ctx);
bool zv_scan_fts(ZvRequestCtx& ctx);
// The reply form of an injected condition: the scan status, sub-code 0 and a message.
void zv_scan_condition(Buffer* b, int32_t condition);

// Forgets every scan context of a connection that ended.
void zv_scan_conn_ended(uint32_t conn_id);
// Scan contexts the connection holds.
size_t zv_scan_count(uint32_t conn_id);
