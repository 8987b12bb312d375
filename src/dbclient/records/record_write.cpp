// idb_put, idb_update and idb_delete: their checks in fixed order and the requests 3/6, 3/9 and
// 3/10 (see record.h).
#include "dbclient/cache/cache_get.h"
#include "dbclient/control/client.h"
#include "dbclient/control/settings.h"
#include "dbclient/idb.h"
#include "dbclient/open/context.h"
#include "dbclient/records/record.h"
#include "dbclient/records/record_pack.h"
#include "dbclient/schema/root_global.h"
#include "dbclient/status/intrinsics.h"

namespace {

// The checks that put and update share, from the context on. The set's position, or -1.
int check_put_update(uint32_t dbid, const void* set, int mode, int32_t* status, const char* name,
                     int max_mode, idb_context*& ctx) {
    // ctx is handed back through the reference; callers use it only when the returned position is
    // not negative.
    ctx = idb__context_or_fail(dbid, status);
    if (ctx == nullptr)
        return -1;
    const int s = idb__set_or_fail(ctx, set, status);
    if (s < 0)
        return -1;
    // Traced before the mode checks, so a call refused for its mode still shows up, while one with
    // an unknown set does not.
    idb__trace_record_call(name, dbid, s, mode);
    if (ctx->open_mode == IDB_OPEN_INFO_ONLY)
        return idb__set_status(IDB_BAD_MODE, status);
    // Put passes 3 as max_mode and accepts 1 and 3 but not 2; update passes 2 and accepts 1 and 2.
    if (mode != 1 && mode != max_mode)
        return idb__set_status(IDB_BAD_MODE, status);
    if (idb__check_write(ctx, s, status) != 0)
        return -1;
    return s;
}

} // namespace

// Adds a record by sending mode, list, a length word and the packed items, then takes the new
// record's number from status[3]. Unlike update and delete, it has no resync form, since it does
// not depend on a current record.
int idb_put(uint32_t dbid, const void* set, int mode, int32_t* status, const char* list, const void* buffer) {
    idb__enter(status, IDB_PUT_INTRINSIC, mode);
    idb_context* ctx = nullptr;
    const int s = check_put_update(dbid, set, mode, status, idb__intrinsic_call(IDB_PUT_INTRINSIC), 3, ctx);
    if (s < 0)
        return -1;
    const uint32_t rec_len = static_cast<uint32_t>(ctx->global->sets[s].rec_len);
    const uint8_t* rec = static_cast<const uint8_t*>(buffer);
    Buffer* b = ctx->client->buffer.get();
    // Done before the request is sent, so the invalidation stands even if the server then refuses
    // the put.
    idb__cache_invalidate(ctx, s);
    idb__begin_set_request(ctx, IDB_REQ_PUT, idb__intrinsic_call(IDB_PUT_INTRINSIC), s);
    Buffer_Put_ui8(b, static_cast<uint8_t>(mode));
    Buffer_Put_str(b, list != nullptr ? list : "@");
    Buffer_Put_align(b, 4);
    // In mode 3 the length word covers the record number too: a rec_len of 100 is sent as 104.
    // Advancing rec by 4 is needed because the item offsets count from the start of the record
    // proper.
    if (mode == 3) {
        Buffer_Put_ui32(b, rec_len + 4);
        ctx->pack_number(b, rec, 4, idb__settings().int_byteorder);
        rec += 4;
    } else {
        Buffer_Put_ui32(b, rec_len);
    }
    idb__pack_record(ctx, b, s, rec);
    if (!idb__exchange(ctx, status))
        return -1;
    // The cache takes the new record number only on condition 0; otherwise status[3] is not used.
    if (status[0] == 0)
        idb__cache_set_recno(ctx, s, static_cast<uint32_t>(status[3]));
    return status[0];
}

// Replaces the current record, which the caller does not name by number. If client and server
// disagree on the position, the client's own position is sent along to say which record is meant.
int idb_update(uint32_t dbid, const void* set, int mode, int32_t* status, const char* list,
               const void* buffer) {
    idb__enter(status, IDB_UPDATE_INTRINSIC, mode);
    idb_context* ctx = nullptr;
    const int s =
        check_put_update(dbid, set, mode, status, idb__intrinsic_call(IDB_UPDATE_INTRINSIC), 2, ctx);
    if (s < 0)
        return -1;
    Buffer* b = ctx->client->buffer.get();
    // Invalidation comes before the sync question, so the answer reflects the cache's state after
    // it.
    idb__cache_invalidate_write(ctx, s);
    uint32_t client_pos = 0;
    const bool in_sync = idb__cache_in_sync(ctx, s, &client_pos);
    idb__begin_set_request(ctx, in_sync ? IDB_REQ_UPDATE : IDB_REQ_UPDATE_RESYNC,
                           idb__intrinsic_call(IDB_UPDATE_INTRINSIC), s);
    Buffer_Put_ui8(b, static_cast<uint8_t>(mode));
    Buffer_Put_str(b, list != nullptr ? list : "@");
    // This field belongs to the resync code chosen above; sending one without the other would
    // shift every field after it.
    if (!in_sync)
        Buffer_Put_i32(b, static_cast<int32_t>(client_pos));
    // The list string has a variable length, so padding brings the length word to a 4-byte
    // boundary.
    Buffer_Put_align(b, 4);
    Buffer_Put_ui32(b, static_cast<uint32_t>(ctx->global->sets[s].rec_len));
    idb__pack_record(ctx, b, s, static_cast<const uint8_t*>(buffer));
    if (!idb__exchange(ctx, status))
        return -1;
    // After a resync that succeeded, client_pos is recorded as the set's record number; on a
    // server condition this step is skipped.
    if (status[0] == 0 && !in_sync)
        idb__cache_set_recno(ctx, s, client_pos);
    return status[0];
}

// Deletes the current record, using the same resync scheme as idb_update. Here the mode is checked
// before the set, so a wrong mode with an unknown set gives IDB_BAD_MODE, where idb_update gives
// S_BAD. The trace follows all the checks, so refused deletes are not traced by it.
int idb_delete(uint32_t dbid, const void* set, int mode, int32_t* status) {
    idb__enter(status, IDB_DELETE_INTRINSIC, mode);
    idb_context* ctx = idb__context_or_fail(dbid, status);
    if (ctx == nullptr)
        return -1;
    if (ctx->open_mode == IDB_OPEN_INFO_ONLY || mode != 1)
        return idb__set_status(IDB_BAD_MODE, status);
    const int s = idb__set_or_fail(ctx, set, status);
    if (s < 0)
        return -1;
    if (idb__check_write(ctx, s, status) != 0)
        return -1;
    idb__trace_record_call(idb__intrinsic_call(IDB_DELETE_INTRINSIC), dbid, s, mode);
    Buffer* b = ctx->client->buffer.get();
    idb__cache_invalidate_write(ctx, s);
    uint32_t client_pos = 0;
    const bool in_sync = idb__cache_in_sync(ctx, s, &client_pos);
    idb__begin_set_request(ctx, in_sync ? IDB_REQ_DELETE : IDB_REQ_DELETE_RESYNC,
                           idb__intrinsic_call(IDB_DELETE_INTRINSIC), s);
    // The body is just the mode, plus the position in the resync form; no list or record follows.
    Buffer_Put_ui8(b, static_cast<uint8_t>(mode));
    if (!in_sync)
        Buffer_Put_i32(b, static_cast<int32_t>(client_pos));
    if (!idb__exchange(ctx, status))
        return -1;
    if (status[0] == 0 && !in_sync)
        idb__cache_set_recno(ctx, s, client_pos);
    return status[0];
}
