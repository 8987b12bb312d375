// The read-ahead cache as the record intrinsics see it: switching it on at open, answering reads
// from a block or fetching one (request 3/21), the positions that decide whether a plain request
// must first resynchronise the server (3/22, 3/23, 3/24), and invalidation on writes and closes.
// Without a cache on the context every call here is a no-op that lets the plain request run with
// the positions in agreement. Set numbers are 0-based.
//
// Threads: one thread uses the library.
#pragma once

#include <cstdint>

struct idb_context;

// At open, on a connection with block reads: sets the cache up when ZV_DBCACHE allows it.
void idb__cache_enable(idb_context* ctx);

// idb_get after its checks: true when the cache answered (served the record, returned the end
// condition of the block, or read a block), with the intrinsic's result in *result. False when
// the plain request is to follow.
bool idb__cache_get(idb_context* ctx, int set, int mode, int32_t* status, const char* list, void* buffer,
                    const void* argument, int* result);
// After a plain get that the server answered: counts the access and the plain read and takes the
// server's position ([3], or the requested record of a mode-4 read that found no entry). A read
// that moves a detail set's current chain (a key read of its master, a read of the detail in
// another mode than 1, 5 and 6, or one the server was resynchronised for first) drops that
// set's chained blocks in every context of the ring; after a key read the detail sets stand
// before the first record of the new chain, as the server's do.
void idb__cache_after_get(idb_context* ctx, int set, int mode, const int32_t* status, const void* argument,
                          bool resynced);

// True when the client and server positions in the set agree (always without a cache); *position
// gets the client's record number.
bool idb__cache_in_sync(idb_context* ctx, int set, uint32_t* position);
// The client's record number in the set.
uint32_t idb__cache_recno(idb_context* ctx, int set);
// Sets both positions (only while the set holds no block).
void idb__cache_set_recno(idb_context* ctx, int set, uint32_t record);
// The chain path a chained block follows, else -1.
int idb__cache_path(idb_context* ctx, int set);

// Drops the set's block in this context only (closing the set).
void idb__cache_invalidate_set(idb_context* ctx, int set);
// Drops the set's block in this context and every context of its ring (writes).
void idb__cache_invalidate(idb_context* ctx, int set);
// Before an update or delete: the set as above, and, when the set's cache follows a chain whose
// master is an automatic master, that master too (its entry may come or go with the write).
void idb__cache_invalidate_write(idb_context* ctx, int set);
// After the set was closed: chain path back to the first path, both positions 0.
void idb__cache_close_set(idb_context* ctx, int set);
// At the close of the database: " cache: records no=%u, to=%u, from=%u" (Z2) when caching was on.
void idb__cache_trace_close(const idb_context* ctx);
