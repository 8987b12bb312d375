// The read-ahead state of one set: access counting, dropping a block, finding and delivering a
// block's entries (see cache.h).
#include <cstring>
#include <new>

#include "common/gdebug.h"
#include "dbclient/cache/cache.h"
#include "dbclient/conn/remote_status.h"
#include "dbclient/schema/root_global.h"

namespace {

// Keeps the counters that measure how far a set is being read in one direction, and serves entries
// from its block. A read checks idb__cache_serves_mode, gets an index from idb__cache_find and
// passes it to idb__cache_deliver, which counts the access in turn. idb__cache_reset takes that
// counting back when a block or a run is given up.
bool is_detail(const idb_set& def) {
    return def.type == 'D';
}

// idx must lie within the block, as nothing is checked here. With 32-byte entries, word 1 of entry
// 2 is at byte 68; memcpy copes with any alignment.
uint32_t header_word(const idb_set_ctx& sc, int idx, int word) {
    uint32_t v = 0;
    std::memcpy(&v, sc.cache.get() + static_cast<size_t>(idx) * sc.entry_size + 4 * word, 4);
    return v;
}

} // namespace

int idb__cache_header_bytes(const idb_set& def) {
    return is_detail(def) ? 12 : 4;
}

void idb__cache_count_access(idb_set_ctx& sc, const idb_set& def, int mode) {
    int idx = -1, step = 0;
    if (mode == 2 || mode == 3)
        idx = 0;
    else if ((mode == 5 || mode == 6) && is_detail(def))
        idx = 1 + sc.chain_path;
    if (idx < 0)
        return;
    step = (mode == 2 || mode == 5) ? 1 : -1;
    if (sc.access_ctx.empty()) {
        try {
            sc.access_ctx.assign(is_detail(def) ? static_cast<size_t>(def.path_cnt) + 1 : 1, 0);
        } catch (const std::bad_alloc&) {
            return; // counting is only a hint: without counters no block is read
        }
    }
    if (idx >= static_cast<int>(sc.access_ctx.size()))
        return;
    int32_t& n = sc.access_ctx[idx];
    // Backward reads count down but stop at 0, so a long backward run does not delay the next
    // forward one.
    n = n + step < 0 ? 0 : n + step;
    sc.pending = idx;
}

void idb__cache_reset(idb_set_ctx& sc) {
    if (!sc.access_ctx.empty() && sc.pending >= 0) {
        int32_t& n = sc.access_ctx[sc.pending];
        // Takes back the whole block if one is held, else a single read: a counter of 5 becomes 1
        // with 4 entries, or 4 without a block.
        const int32_t undo = sc.cache_mode != IDB_CACHE_NONE ? sc.entry_count : 1;
        n = n - undo < 0 ? 0 : n - undo;
        sc.pending = -1;
    }
    sc.cache_mode = IDB_CACHE_NONE;
}

bool idb__cache_serves_mode(const idb_set_ctx& sc, int mode) {
    switch (mode) {
    case 1:
    case 4:
        return true;
    case 2:
    case 3:
        return sc.cache_mode == IDB_CACHE_SERIAL;
    case 5:
    case 6:
        return sc.cache_mode == IDB_CACHE_CHAINED;
    default:
        return false;
    }
}

int idb__cache_find(const idb_set_ctx& sc, int mode, uint32_t recno) {
    if (mode == 1 || mode == 4) {
        const uint32_t want = mode == 1 ? sc.client_pos : recno;
        for (int i = 0; i < sc.entry_count; ++i)
            if (header_word(sc, i, 0) == want)
                return i;
        return -1;
    }
    // After the last of 4 entries current is 3, so a forward step gives 4 and is refused; a
    // backward step from entry 0 is refused likewise.
    const int idx = (mode == 2 || mode == 5) ? sc.current + 1 : sc.current - 1;
    return idx >= 0 && idx < sc.entry_count ? idx : -1;
}

void idb__cache_deliver(idb_set_ctx& sc, const idb_set& def, int mode, int idx, uint8_t* rec,
                        int32_t* status) {
    const bool detail = is_detail(def);
    sc.current = idx;
    // Only the client position moves. server_pos stays, which is how idb__cache_in_sync notices
    // that the server stands elsewhere.
    sc.client_pos = header_word(sc, idx, 0);
    gdebug_printf('P', 2, " cache: got recno=%u", sc.client_pos);
    const uint8_t* entry = sc.cache.get() + static_cast<size_t>(idx) * sc.entry_size;
    std::memcpy(rec, entry + idb__cache_header_bytes(def), static_cast<size_t>(def.rec_len));
    idb__cache_count_access(sc, def, mode);
    status[0] = 0;
    status[1] = def.rec_len;
    status[2] = 0;
    status[3] = static_cast<int32_t>(sc.client_pos);
    status[4] = 0;
    status[5] = detail ? 0 : 1;
    status[6] = 0;
    status[7] = detail ? static_cast<int32_t>(header_word(sc, idx, 1)) : 0;
    status[8] = 0;
    status[9] = detail ? static_cast<int32_t>(header_word(sc, idx, 2)) : 0;
    idb__last_status = 0;
}
