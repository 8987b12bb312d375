// idb_close: closing a database (also on a dead connection), one set, or the server-defined
// mode 4 (see open.h).
#include "common/gdebug.h"
#include "dbclient/cache/cache_get.h"
#include "dbclient/conn/remote_status.h"
#include "dbclient/conn/server.h"
#include "dbclient/control/client.h"
#include "dbclient/idb.h"
#include "dbclient/open/context.h"
#include "dbclient/schema/global_lookup.h"
#include "dbclient/status/intrinsics.h"

// Closes a database or a set by checking the arguments locally, sending one close request and then
// bringing the local state in line with the reply. The context is found even when its connection
// is dead, so that a full close can still release it without contacting the server. Status
// elements 5 and 8 are filled first, so early failures carry them too.
int idb_close(uint32_t dbid, const void* set, int mode, int32_t* status) {
    status[5] = IDB_CLOSE_INTRINSIC;
    status[8] = mode;
    idb_context* ctx = idb__find_context_any(dbid);
    if (ctx == nullptr)
        return idb__set_status(S_BADID, status);
    int setno = 0; // 1-based, 0 for none
    if (mode != 1) {
        if (ctx->open_mode == IDB_OPEN_INFO_ONLY)
            return idb__set_status(IDB_BAD_MODE, status);
        if (mode == 3) {
            const int pos = set == nullptr ? -1 : idb__lookup_set(ctx->global, set);
            if (pos < 0)
                return idb__set_status(S_BAD, status);
            // Zero means no set in the request, so the position found is shifted by one: position
            // 0 travels as 1. The cache calls below shift it back.
            setno = pos + 1;
        } else if (mode != 4) {
            return idb__set_status(IDB_BAD_MODE, status);
        }
    }
    const bool dead = ctx->server == nullptr || ctx->server->dead;
    if (idb__trace_call('P', 2, idb__intrinsic_call(IDB_CLOSE_INTRINSIC))) {
        gdebug_printf('P', 2, " dbid = %d%s", static_cast<int>(dbid), dead ? " (dead)" : "");
        gdebug_printf('P', 2, " setno = %d", setno);
        gdebug_printf('P', 2, " mode = %d", mode);
    }
    if (mode == 1 && dead) {
        // Saved because the context is deleted before the status is filled in.
        const int32_t open_mode = ctx->open_mode;
        idb__free_context(ctx);
        status[0] = status[4] = status[6] = status[7] = status[9] = 0;
        // The open mode sits above the low 12 bits: mode 3 adds 3 << 12 = 0x3000 to the
        // intrinsic's number.
        status[5] = IDB_CLOSE_INTRINSIC | (open_mode << 12);
        idb__last_status = 0;
        return 0;
    }
    idb_server* s = ctx->server;
    Buffer* b = ctx->client->buffer.get();
    if (mode == 3)
        idb__cache_invalidate_set(ctx, setno - 1);
    idb__new_request(s, IDB_CLASS_DATABASE, IDB_REQ_CLOSE);
    Buffer_SetContext(b, idb__intrinsic_call(IDB_CLOSE_INTRINSIC));
    Buffer_Put_i16(b, static_cast<int16_t>(ctx->server_dbid));
    Buffer_Put_ui8(b, static_cast<uint8_t>(mode));
    Buffer_Put_i16(b, static_cast<int16_t>(setno));
    if (idb__call_server(s) != 0 || idb__get_status(b, status) != 0) {
        // A failed exchange still ends a mode 1 close locally: the dbid is gone although the
        // caller gets -1. If the server answers with a nonzero condition instead, the context
        // stays and the dbid remains usable.
        if (mode == 1)
            idb__free_context(ctx);
        return idb__set_status(-1, status);
    }
    idb__last_status = status[0];
    if (status[0] == 0 && mode == 3)
        idb__cache_close_set(ctx, setno - 1);
    if (status[0] == 0 && mode == 1) {
        // The trace takes the context, so it has to come before the release.
        idb__cache_trace_close(ctx);
        idb__free_context(ctx);
    }
    return status[0];
}
