// The read-ahead cache joined to the record intrinsics (see cache_get.h).
#include "dbclient/cache/cache_get.h"

#include <cstring>

#include "common/gdebug.h"
#include "dbclient/cache/cache.h"
#include "dbclient/cache/cache_block.h"
#include "dbclient/conn/remote_status.h"
#include "dbclient/control/client.h"
#include "dbclient/open/context.h"
#include "dbclient/records/record_pack.h"
#include "dbclient/schema/root_global.h"

namespace {

// Serves reads from a block held per set and keeps the bookkeeping that decides when another block
// is worth requesting. idb__cache_get tries the held block, then the end condition stored with it,
// then fetch_block; when it gives false, the plain request runs and idb__cache_after_get takes in
// the outcome. Both work on the set's access counters and its client and server positions, and a
// block is requested only while those positions agree. Writes and chain changes drop blocks around
// the ring of contexts, since another context may hold the same records.
constexpr int32_t kBlockArea = IDB_CACHE_BLOCK_BYTES;

// Gives null for a null context, a context without a cache and a set number outside 0 to size - 1;
// callers take null to mean that the set has no cache.
idb_set_ctx* set_ctx(const idb_context* ctx, int set) {
    if (ctx == nullptr || ctx->cache == nullptr || set < 0 ||
        set >= static_cast<int>(ctx->cache->set_ctx.size()))
        return nullptr;
    return &ctx->cache->set_ctx[set];
}

struct RecordTarget {
    const idb_context* ctx;
    int set;
};

int read_record(void* arg, Buffer* b, uint8_t* rec) {
    const auto* t = static_cast<const RecordTarget*>(arg);
    return idb__unpack_record(t->ctx, b, t->set, rec);
}

// The answer of a forward read past the end of a block that ended with the set or chain.
int end_of_block(idb_set_ctx& sc, int mode, int32_t condition, int32_t* status) {
    // Fills all ten words, because no request ran to fill them. Word 3 keeps the current record:
    // the position does not move past the end.
    status[0] = condition;
    status[1] = status[2] = 0;
    status[3] = static_cast<int32_t>(sc.client_pos);
    status[4] = 0;
    status[5] = IDB_GET_INTRINSIC;
    status[6] = status[7] = 0;
    status[8] = mode;
    status[9] = 0;
    idb__last_status = condition;
    return condition;
}

// Request 3/21 and the block it brings; then the block's first entry is served.
int fetch_block(idb_context* ctx, int set, idb_set_ctx& sc, int mode, int32_t count, int32_t* status,
                const char* list, void* buffer) {
    const idb_set& def = ctx->global->sets[set];
    const int32_t cap = ctx->cache->cap;
    // A cap of 0 sets no limit. A count of 10 asks for 10 entries then, but for 4 when the cap is
    // 4.
    const int32_t wanted = cap > 0 && count > cap ? cap : count;
    gdebug_printf('Z', 2, " GET_B: mode=%d, wanted=%d", mode, wanted);
    Buffer* b = ctx->client->buffer.get();
    idb__begin_set_request(ctx, IDB_REQ_BLOCK_GET, "idb_get_b()", set);
    Buffer_Put_ui8(b, static_cast<uint8_t>(mode));
    Buffer_Put_str(b, list != nullptr ? list : "@");
    Buffer_Put_i32(b, wanted);
    // idb__cache_get comes here only when client_pos equals server_pos, so the block starts from
    // where the caller stands.
    Buffer_Put_ui32(b, sc.server_pos);
    Buffer_Put_ui32(b, kBlockArea);
    if (!idb__exchange(ctx, status))
        return -1;
    gdebug_printf('Z', 2, " GET_B: status=%d, got=%d, stat2=%d", status[0], status[2], status[9]);
    if (status[0] != 0)
        return status[0];
    if (status[2] > 0)
        ctx->cache->to += static_cast<uint32_t>(status[2]);
    RecordTarget target{ctx, set};
    if (idb__cache_take_block(sc, def, mode, b, status, read_record, &target) != 0)
        return idb__set_status(-1, status);
    idb__cache_deliver(sc, def, mode, idb__cache_find(sc, mode, 0), static_cast<uint8_t*>(buffer), status);
    ++ctx->cache->from;
    return 0;
}

// Drops a chained block of the set in ctx and in every other context of its ring: the set's
// current chain moved, and such a block follows the chain it was read from.
void drop_chained(idb_context* ctx, int set) {
    // ring is null for a lone context or leads back to the start; ctx itself is handled first, and
    // the loop stops in either case.
    idb_context* c = ctx;
    do {
        idb_set_ctx* sc = set_ctx(c, set);
        if (sc != nullptr && sc->cache_mode == IDB_CACHE_CHAINED)
            idb__cache_reset(*sc);
        c = c->ring;
    } while (c != nullptr && c != ctx);
}

uint32_t record_argument(const void* argument) {
    uint32_t v = 0;
    if (argument != nullptr)
        std::memcpy(&v, argument, 4);
    return v;
}

} // namespace

void idb__cache_enable(idb_context* ctx) {
    int32_t cap = 0;
    if (!idb__cache_wanted(&cap))
        return;
    const int32_t sets = ctx->global->set_cnt;
    // When this fails, ctx->cache stays null and set_ctx gives null from then on, so the open goes
    // on and reads run without a cache.
    ctx->cache.reset(idb__cache_new(sets));
    if (ctx->cache == nullptr) {
        gdebug_printf('P', 0, "Unable to allocate cache memory (%u bytes)",
                      static_cast<unsigned>(sizeof(idb_set_ctx) * static_cast<size_t>(sets)));
        return;
    }
    ctx->cache->cap = cap;
    gdebug_printf('P', 2, " enable caching for connection (limit=%d)", cap);
}

bool idb__cache_get(idb_context* ctx, int set, int mode, int32_t* status, const char* list, void* buffer,
                    const void* argument, int* result) {
    idb_set_ctx* sc = set_ctx(ctx, set);
    if (sc == nullptr) {
        gdebug_printf('P', 2, " cache: cache is empty/invalid");
        return false;
    }
    const idb_set& def = ctx->global->sets[set];
    const int64_t now = idb__cache_now();
    bool answered = false;
    int32_t end = 0;
    if (sc->cache_mode != IDB_CACHE_NONE) {
        // The block may answer only if its generation is current, its age is below the limit and
        // its kind suits the mode. A failed test resets it, which also takes its entries off the
        // pending counter: a counter of 5 with 4 entries drops to 1, too low to fetch a new block
        // at once.
        if (sc->generation != idb__cache_generation()) {
            idb__cache_reset(*sc);
        } else if (now - sc->stamp >= IDB_CACHE_MAX_AGE_US) {
            gdebug_printf('Z', 2, "cache expired (timer) %lld", static_cast<long long>(now - sc->stamp));
            idb__cache_reset(*sc);
        } else if (!idb__cache_serves_mode(*sc, mode)) {
            idb__cache_reset(*sc);
        } else {
            answered = true;
            end = sc->end_condition;
            gdebug_printf('P', 2, " cache: cache is valid");
            const int idx = idb__cache_find(*sc, mode, record_argument(mode == 4 ? argument : nullptr));
            if (idx >= 0) {
                idb__cache_deliver(*sc, def, mode, idx, static_cast<uint8_t*>(buffer), status);
                ++ctx->cache->from;
                *result = 0;
                return true;
            }
            gdebug_printf('P', 2, " cache: record not in cache");
            sc->cache_mode = IDB_CACHE_NONE; // the pending count stays: the run goes on
        }
    }
    gdebug_printf('P', 2, " cache: cache is empty/invalid");
    // A forward read misses only after the last entry. If end is 0 the run may go on, and another
    // block is considered below; a miss in mode 1, 3, 4 or 6 leads to the plain request.
    if (answered && (mode == 2 || mode == 5) && end != 0) {
        *result = end_of_block(*sc, mode, end, status);
        return true;
    }
    if ((mode != 2 && mode != 5) || sc->access_ctx.empty())
        return false;
    // Counter 0 belongs to serial reads and 1 + path to a chain, so path 2 uses counter 3. A set
    // with one counter fails the range test for mode 5.
    const int idx = mode == 2 ? 0 : 1 + sc->chain_path;
    if (idx >= static_cast<int>(sc->access_ctx.size()))
        return false;
    const int32_t count = sc->access_ctx[idx];
    gdebug_printf('Z', 2, " cache: recno=%d/%d, idx=%d, cnt=%d", static_cast<int>(sc->client_pos),
                  static_cast<int>(sc->server_pos), idx, count);
    // A count below 2 is no run yet. If the positions differ, a block would start at the wrong
    // record, so the plain path has to bring them together first.
    if (count < 2 || !idb__cache_area(*sc) || sc->client_pos != sc->server_pos)
        return false;
    *result = fetch_block(ctx, set, *sc, mode, count, status, list, buffer);
    return true;
}

void idb__cache_after_get(idb_context* ctx, int set, int mode, const int32_t* status, const void* argument,
                          bool resynced) {
    idb_set_ctx* sc = set_ctx(ctx, set);
    if (sc == nullptr)
        return;
    const idb_set& def = ctx->global->sets[set];
    if (status[0] == 0) {
        // This is how a run starts: two plain mode-2 reads take counter 0 from 0 to 2, and the
        // third may then fetch a block.
        idb__cache_count_access(*sc, def, mode);
        sc->client_pos = sc->server_pos = static_cast<uint32_t>(status[3]);
        ++ctx->cache->no;
    } else if (mode == 4 && status[0] == IDB_NO_ENTRY) {
        sc->client_pos = sc->server_pos = record_argument(argument);
    }
    // The detail branch further down does not test status[0], so a read that found nothing can
    // drop chained blocks as well.
    if (status[0] == 0 && mode == 7 && def.type != 'D') {
        // A key read makes the entry's chains the current chains of its detail sets, before their
        // first record: no block of the old chains may answer, nor their positions be sent.
        for (const idb_path& p : def.path) {
            drop_chained(ctx, p.set);
            if (idb_set_ctx* dc = set_ctx(ctx, p.set)) {
                // drop_chained spares serial blocks, but the position restarts at 0 here, so this
                // context gives up any block. A second reset takes nothing more off the counter,
                // because the first left pending at -1.
                idb__cache_reset(*dc);
                dc->client_pos = dc->server_pos = 0;
            }
        }
    } else if (def.type == 'D' && (resynced || (mode != 1 && mode != 5 && mode != 6))) {
        // The read (or the resync before it) moved the set to the chain of the record it reached.
        drop_chained(ctx, set);
    }
}

bool idb__cache_in_sync(idb_context* ctx, int set, uint32_t* position) {
    idb_set_ctx* sc = set_ctx(ctx, set);
    // Without a cache *position keeps whatever the caller had in it.
    if (sc == nullptr)
        return true;
    *position = sc->client_pos;
    if (sc->client_pos == sc->server_pos)
        return true;
    gdebug_printf('P', 2, " cache: recno=%d/%d needs sync", static_cast<int>(sc->client_pos),
                  static_cast<int>(sc->server_pos));
    return false;
}

uint32_t idb__cache_recno(idb_context* ctx, int set) {
    idb_set_ctx* sc = set_ctx(ctx, set);
    return sc == nullptr ? 0 : sc->client_pos;
}

void idb__cache_set_recno(idb_context* ctx, int set, uint32_t record) {
    idb_set_ctx* sc = set_ctx(ctx, set);
    if (sc == nullptr || sc->cache_mode != IDB_CACHE_NONE)
        return;
    sc->client_pos = sc->server_pos = record;
}

int idb__cache_path(idb_context* ctx, int set) {
    idb_set_ctx* sc = set_ctx(ctx, set);
    return sc != nullptr && sc->cache_mode == IDB_CACHE_CHAINED ? sc->chain_path : -1;
}

void idb__cache_invalidate_set(idb_context* ctx, int set) {
    if (idb_set_ctx* sc = set_ctx(ctx, set))
        idb__cache_reset(*sc);
}

void idb__cache_invalidate(idb_context* ctx, int set) {
    idb__cache_invalidate_set(ctx, set);
    for (idb_context* other = ctx->ring; other != nullptr && other != ctx; other = other->ring)
        idb__cache_invalidate_set(other, set);
}

void idb__cache_invalidate_write(idb_context* ctx, int set) {
    const idb_set_ctx* sc = set_ctx(ctx, set);
    // Without a cache here path 0 is assumed and the work goes on, because other contexts of the
    // ring may still hold blocks.
    const int path = sc != nullptr ? sc->chain_path : 0;
    idb__cache_invalidate(ctx, set);
    const idb_set& def = ctx->global->sets[set];
    // Only a detail set has a master to look up, and the range test guards the index into
    // def.path.
    if (def.type != 'D' || path < 0 || path >= def.path_cnt)
        return;
    const int master = def.path[path].set;
    if (ctx->global->sets[master].type == 'A')
        idb__cache_invalidate(ctx, master);
}

void idb__cache_close_set(idb_context* ctx, int set) {
    idb_set_ctx* sc = set_ctx(ctx, set);
    if (sc == nullptr)
        return;
    // Leaves the block and the access counters as they are; dropping the block is left to
    // idb__cache_invalidate_set.
    sc->chain_path = 0;
    sc->client_pos = sc->server_pos = 0;
}

void idb__cache_trace_close(const idb_context* ctx) {
    if (ctx->cache == nullptr)
        return;
    gdebug_printf('Z', 2, " cache: records no=%u, to=%u, from=%u", ctx->cache->no, ctx->cache->to,
                  ctx->cache->from);
}
