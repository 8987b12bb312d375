// zvdbsrv lock requests: lock 3/4 and unlock 3/5 on the whole database (modes 1, 2, 11, 12), one
// set (3, 4, 13, 14) or a descriptor list (5, 6, 15, 16), held per connection in the shared lock
// table (locks_table.h).
//
// Odd lock modes wait: a request that conflicts with another connection's locks is parked (the
// connection gets no reply and is not read further) until the conflict goes away, unless waiting
// would close a cycle of waiting connections (-35). Even modes answer the conflict's condition at
// once. Modes 11 to 16 act as 1 to 6. A connection's locks accumulate over several requests.
// Unlock in the database modes releases every lock the connection holds on the database, in the
// set modes its locks on that set, in the descriptor modes the locks equal to the descriptors.
// Closing the database (its last open on the connection) releases them all. After every request, and when a
// connection ends (its locks and parked request go away), the parked requests that no longer conflict are
// granted and answered.
//
// Threads: single-threaded; used by the poll loop only.
#pragma once

#include <cstdint>
#include <vector>

#include "zvdbsrv/locks_table.h"
#include "zvdbsrv/requests.h"

bool zv_db_lock(ZvRequestCtx& ctx);
bool zv_db_unlock(ZvRequestCtx& ctx);

// 0 when the connection may write a record of `set` in the open database (before: the record
// as it is, after: as it will be; either null), or -12 when another connection's lock covers it.
struct ZvDbRef;
int32_t zv_locks_check_write(ZvRequestCtx& ctx, const ZvDbRef& ref, int set, const uint8_t* before,
                             const uint8_t* after);

// Answers the parked lock requests that can be granted now.
void zv_locks_wake(ZvShared& shared);
// The connection closed an open of catalog database db: when no other open of it remains on the
// connection, the connection's locks on it go (parked requests are answered after the request).
void zv_locks_db_closed(ZvShared& shared, ZvConn& conn, int db);
// Drops the connection's parked request and releases its locks, waking whoever waited for them.
void zv_locks_conn_ended(ZvShared& shared, ZvConn& conn);

// Decodes a descriptor list (the object of modes 5, 6, 15, 16: i32 total length, then the
// descriptors) for a database with this schema; set numbers are checked with can_use (1-based
// numbers in, false when the set is unknown or closed to the user). Integers are in byte_order.
// 0 with the locks, or -122 to -128.
int32_t zv_lock_decode_list(const uint8_t* p, size_t n, const ZvSchema& schema, uint32_t byte_order,
                            bool (*can_use)(const void* ctx, int setno, int& set), const void* use_ctx,
                            std::vector<ZvLock>& locks);
