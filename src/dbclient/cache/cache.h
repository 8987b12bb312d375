// The read-ahead block cache: per open database, one set context per set watches how the set is
// read. Once a set has been read forward at least twice in a row (serially, or along its chain),
// the next forward read asks the server for a block of the following records (request 3/21) and
// later reads are served from that block without a request. The block size follows the run of
// forward reads and may be capped by ZV_DBCACHE. A block is trusted for at most one second, and
// not at all after a lock, a rollback (both bump the process-wide generation) or a write to its
// set through any context of the same base on the same connection.
//
// This header holds the state and the steps that need no connection; cache_get.h joins them to
// the record intrinsics. Set numbers here are 0-based.
//
// Threads: one thread uses the library; the generation, the cap and the clock are process-wide.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct idb_set;

inline constexpr int32_t IDB_CACHE_BLOCK_BYTES = 32000;
inline constexpr int64_t IDB_CACHE_MAX_AGE_US = 1000000;

enum : int32_t { IDB_CACHE_NONE = 0, IDB_CACHE_SERIAL = 1, IDB_CACHE_CHAINED = 2 };

// One set's read-ahead state.
struct idb_set_ctx {
    std::unique_ptr<uint8_t[]> cache; // the block, allocated at the first block read
    int32_t entry_size = 0;           // stride of the entries in the block
    int32_t entry_count = 0;
    int32_t current = -1;    // entry served last, -1 before the first
    uint32_t client_pos = 0; // record last delivered to the caller
    uint32_t server_pos = 0; // the server's current record in the set
    int32_t cache_mode = IDB_CACHE_NONE;
    int64_t stamp = 0;               // clock (microseconds) of the block read
    uint32_t generation = 0;         // global generation at the block read
    std::vector<int32_t> access_ctx; // [0] serial reads, [1 + p] chained reads along path p
    int32_t chain_path = 0;          // path followed by chained counting and blocks
    int32_t pending = -1;            // counter incremented last, -1 none
    int32_t end_condition = 0;       // 11 or 15 when the block ended at the end of set or chain
};

// The cache of one open database.
struct idb_db_cache {
    std::vector<idb_set_ctx> set_ctx; // one per set
    uint32_t from = 0;                // records served from blocks
    uint32_t no = 0;                  // records read by plain requests
    uint32_t to = 0;                  // records received in blocks
    int32_t cap = 0;                  // records per block at most, 0 no cap
};

// ---- process-wide state ----------------------------------------------------------------------

// Reads ZV_DBCACHE on the first call (later calls keep that answer): false when caching is off
// (a value whose integer is 0 or less); *cap gets the records-per-block cap, 0 for none.
bool idb__cache_wanted(int32_t* cap);
// Forgets what ZV_DBCACHE said, so the next call reads it again (tests).
void idb__cache_forget_setting();

// Monotonic microseconds; a replacement clock (null restores the real one) lets tests age blocks.
using idb_cache_clock_fn = int64_t (*)();
void idb__cache_set_clock(idb_cache_clock_fn clock);
int64_t idb__cache_now();

uint32_t idb__cache_generation();
// Bumps the generation: every block of every context becomes invalid (locks, rollbacks).
void idb__invalidate_caches();

// A zeroed cache with one set context per set (for the context to own), or null when memory is
// short.
idb_db_cache* idb__cache_new(int32_t set_count);

// ---- one set ----------------------------------------------------------------------------------

// Counts a delivered record for read-ahead sizing: mode 2 and 3 move the serial counter up and
// down, modes 5 and 6 the chained counter of the chain path (detail sets only); never below 0.
void idb__cache_count_access(idb_set_ctx& sc, const idb_set& def, int mode);
// Drops the block and undoes the pending count (by the block's entries, or by 1 without one).
void idb__cache_reset(idb_set_ctx& sc);
// The block's entry for the mode: 1 the client position, 4 record `recno`, 2 and 5 the next
// one, 3 and 6 the previous one; -1 when the block does not hold it.
int idb__cache_find(const idb_set_ctx& sc, int mode, uint32_t recno);
// True when a held block answers this mode (1 and 4 always, 2 and 3 serial, 5 and 6 chained).
bool idb__cache_serves_mode(const idb_set_ctx& sc, int mode);
// Delivers entry idx: copies the record, makes it current, counts the access and fills status.
void idb__cache_deliver(idb_set_ctx& sc, const idb_set& def, int mode, int idx, uint8_t* rec,
                        int32_t* status);
// Header words of a block entry: the record number, and for a detail set the chain links.
int idb__cache_header_bytes(const idb_set& def);
