// idb_get: the checks, the get request 3/8 with its argument by mode, and the record of the
// reply (see record.h). Modes 28 and 29 are full-text word reads through idb_ftcgetw.
#include "common/gdebug.h"
#include "dbclient/cache/cache_get.h"
#include "dbclient/conn/itemcodec.h"
#include "dbclient/conn/remote_status.h"
#include "dbclient/control/client.h"
#include "dbclient/idb.h"
#include "dbclient/open/context.h"
#include "dbclient/records/record.h"
#include "dbclient/records/record_pack.h"
#include "dbclient/schema/global_lookup.h"
#include "dbclient/schema/root_global.h"
#include "dbclient/status/intrinsics.h"

namespace {

// Reads a record by trying the client's cache first and asking the server only when the cache does
// not answer. The checks come before both, and the full-text modes branch off to idb_ftcgetw. The
// cache also says whether client and server agree on the position, which selects the request code.
// After a completed exchange and a successful unpack the cache is told the outcome, including a
// nonzero server condition.
constexpr int kKeyMode = 7;

} // namespace

int idb_get(uint32_t dbid, const void* set, int mode, int32_t* status, const char* list, void* buffer,
            const void* argument) {
    idb__enter(status, IDB_GET_INTRINSIC, mode);
    idb_context* ctx = idb__context_or_fail(dbid, status);
    if (ctx == nullptr)
        return -1;
    const int s = idb__set_or_fail(ctx, set, status);
    if (s < 0)
        return -1;
    idb__trace_record_call(idb__intrinsic_call(IDB_GET_INTRINSIC), dbid, s, mode);
    // Mode 28 becomes 1 and mode 29 becomes 2. The set must have been found by now, but its access
    // is not tested. idb_ftcgetw enters its own number and mode, so status[5] and status[8]
    // describe that call afterwards.
    if (mode == 28 || mode == 29)
        return idb_ftcgetw(dbid, mode - 27, status, buffer, 32);
    if (ctx->open_mode == IDB_OPEN_INFO_ONLY)
        return idb__set_status(IDB_BAD_MODE, status);
    if (idb__set_access(ctx->global, s) == 0)
        return idb__set_status(S_BAD, status);
    const idb_set& def = ctx->global->sets[s];
    // This keeps sets of type 'D' away from the key item lookup further down.
    if (mode == kKeyMode && def.type == 'D')
        return idb__set_status(IDB_BAD_MODE, status);
    int cached = 0;
    // When the cache answers, its result is returned and no request is built.
    if (idb__cache_get(ctx, s, mode, status, list, buffer, argument, &cached))
        return cached;
    uint32_t client_pos = 0;
    const bool in_sync = idb__cache_in_sync(ctx, s, &client_pos);
    const bool positions_only = idb_get_mode_positions_only(mode);
    Buffer* b = ctx->client->buffer.get();
    // The code and the body must agree: client_pos is added below only for IDB_REQ_GET_RESYNC.
    idb__begin_set_request(ctx, in_sync ? IDB_REQ_GET : IDB_REQ_GET_RESYNC,
                           idb__intrinsic_call(IDB_GET_INTRINSIC), s);
    Buffer_Put_ui8(b, static_cast<uint8_t>(mode));
    Buffer_Put_str(b, list != nullptr ? list : "@");
    if (!in_sync)
        Buffer_Put_i32(b, static_cast<int32_t>(client_pos));
    // This is the record length expected back; 0 goes with the modes for which no record is
    // unpacked below.
    Buffer_Put_ui32(b, positions_only ? 0u : static_cast<uint32_t>(def.rec_len));
    if (idb_get_mode_takes_recno(mode)) {
        ctx->pack_item(b, argument, 4, 'I', 0);
    } else if (mode == kKeyMode) {
        // The whole key item, each element by itself as the item codec packs it: aligned, its
        // length, its value.
        const idb_item& key = ctx->global->items[def.items[def.key_item]];
        const auto* element = static_cast<const uint8_t*>(argument);
        // A key with count 3 and size 4 goes out as three elements, taken from argument offsets 0,
        // 4 and 8.
        for (int e = 0; e < key.count; ++e, element += key.size)
            ctx->pack_item(b, element, static_cast<uint32_t>(key.size), static_cast<char>(key.type),
                           IDB_ITEM_LENGTH | IDB_ITEM_ALIGN);
    }
    if (!idb__exchange(ctx, status))
        return -1;
    if (status[0] == 0 && !positions_only) {
        // The record starts on a 4-byte boundary of the reply, so the padding is skipped first. A
        // failure partway can leave the caller's buffer partly filled.
        if (Buffer_Get_align(b, 4) < 0 || idb__unpack_record(ctx, b, s, static_cast<uint8_t*>(buffer)) != 0) {
            IDB_REMOTE_FAIL(IDB_SUB_DECODE);
            return idb__set_status(-1, status);
        }
    }
    idb__cache_after_get(ctx, s, mode, status, argument, !in_sync);
    return status[0];
}
