// zvdbsrv's block read 3/21: the next records of a set, read serially (mode 2) or along the
// current chain (mode 5) in one reply, so a client can serve its following reads itself. Offered
// only with capability 0x200.
//
// Request after the header: i16 dbid, i16 set, u8 mode, str list, i32 records wanted, u32 the
// client's idea of the current record, u32 the client's block size. Reply: a status block with
// [1] entry size (4 + record length for a master, 12 + record length for a detail), [2] records
// in the block, [3] the last of them (now the current record), [9] 11 or 15 when the set or chain
// ended inside the block; then align 4 and the entries: u32 record number, for a detail u32
// previous and u32 next in the chain, then the record. A read that finds nothing at once answers
// its condition alone.
//
// Threads: single-threaded; used by the poll loop only.
#pragma once

#include <cstdint>
#include <vector>

#include "zvdbsrv/requests.h"
#include "zvdbsrv/store.h"

inline constexpr uint32_t ZV_BLOCK_MAX_BYTES = 32000;

struct ZvBlockEntry {
    uint32_t recno = 0, prev = 0, next = 0;
    const uint8_t* data = nullptr; // the record in the store; valid until the store changes
};

struct ZvBlock {
    int32_t entry_size = 0;
    int32_t end = 0; // condition that ended the block early, else 0
    std::vector<ZvBlockEntry> entries;
};

// Reads up to `wanted` records (at least 1) in `mode` from the cursor's position, as many as fit
// `area` bytes (at most ZV_BLOCK_MAX_BYTES). 0 with at least one entry, or the condition of the
// first read.
int32_t zv_block_collect(ZvStore& store, ZvCursor& cur, int set, int mode, uint32_t wanted, uint32_t area,
                         ZvBlock& out);

bool zv_db_block_get(ZvRequestCtx& ctx);
