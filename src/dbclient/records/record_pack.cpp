// Shared steps of the record intrinsics (see record_pack.h).
#include "dbclient/records/record_pack.h"

#include "common/gdebug.h"
#include "dbclient/conn/remote_status.h"
#include "dbclient/conn/server.h"
#include "dbclient/control/client.h"
#include "dbclient/idb.h"
#include "dbclient/open/context.h"
#include "dbclient/schema/global_lookup.h"
#include "dbclient/schema/root_global.h"

// Holds the steps that the record calls run in a fixed order. The intrinsic is entered in the
// status array, the context and set are resolved, and a request is started in the client's buffer.
// The caller then appends its own fields and perhaps a packed record. idb__exchange sends that
// buffer, after which the same object is read for the status block and any record, so data still
// needed from a reply must be taken before the next request starts.
void idb__enter(int32_t* status, int intrinsic, int mode) {
    status[5] = intrinsic;
    status[8] = mode;
}

idb_context* idb__context_or_fail(uint32_t dbid, int32_t* status) {
    idb_context* ctx = idb__find_context(dbid);
    if (ctx == nullptr)
        idb__set_status(S_BADID, status);
    return ctx;
}

int idb__set_or_fail(const idb_context* ctx, const void* set, int32_t* status) {
    // A null set or a context without a global counts as an unknown set, and the lookup is not
    // called.
    const int pos = set == nullptr || ctx->global == nullptr ? -1 : idb__lookup_set(ctx->global, set);
    if (pos < 0)
        idb__set_status(S_BAD, status);
    return pos;
}

int idb__check_write(const idb_context* ctx, int set, int32_t* status) {
    const int access = idb__set_access(ctx->global, set);
    if (access == 0)
        return idb__set_status(S_BAD, status);
    // This stands before the open mode test, so a type 'A' set gives IDB_AUTOMATIC_MASTER even in
    // a database opened without writing.
    if (ctx->global->sets[set].type == 'A')
        return idb__set_status(IDB_AUTOMATIC_MASTER, status);
    if (!idb_open_mode_writes(ctx->open_mode))
        return idb__set_status(IDB_NOT_WRITABLE, status);
    // Of the nonzero access values, only -1 permits writing.
    if (access != -1)
        return idb__set_status(IDB_READ_ONLY_SET, status);
    return 0;
}

// Walks the items in set order and packs each element separately. An item at offset 8 with count 2
// and size 4 is read from rec + 8 and rec + 12.
void idb__pack_record(const idb_context* ctx, Buffer* b, int set, const uint8_t* rec) {
    const idb_global* g = ctx->global;
    const idb_set& s = g->sets[set];
    for (size_t i = 0; i < s.items.size(); ++i) {
        const idb_item& it = g->items[s.items[i]];
        const uint8_t* p = rec + s.offsets[i];
        for (int e = 0; e < it.count; ++e, p += it.size)
            ctx->pack_item(b, p, static_cast<uint32_t>(it.size), static_cast<char>(it.type), 0);
    }
}

// Mirrors idb__pack_record, so both must keep the same item and element order. It stops at the
// first element that fails, with the earlier ones already written to rec.
int idb__unpack_record(const idb_context* ctx, Buffer* b, int set, uint8_t* rec) {
    const idb_global* g = ctx->global;
    const idb_set& s = g->sets[set];
    for (size_t i = 0; i < s.items.size(); ++i) {
        const idb_item& it = g->items[s.items[i]];
        uint8_t* p = rec + s.offsets[i];
        for (int e = 0; e < it.count; ++e, p += it.size)
            if (ctx->unpack_item(b, p, static_cast<uint32_t>(it.size), static_cast<char>(it.type), 0) != 0)
                return -1;
    }
    return 0;
}

void idb__begin_set_request(idb_context* ctx, uint16_t code, const char* op, int set) {
    Buffer* b = ctx->client->buffer.get();
    idb__new_request(ctx->server, IDB_CLASS_DATABASE, code);
    Buffer_SetContext(b, op);
    Buffer_Put_i16(b, static_cast<int16_t>(ctx->server_dbid));
    // Positions count from 0 in the client and from 1 in the request: position 0 is sent as 1.
    Buffer_Put_i16(b, static_cast<int16_t>(set + 1));
}

bool idb__exchange(idb_context* ctx, int32_t* status) {
    Buffer* b = ctx->client->buffer.get();
    // The status block is read only if the call itself succeeded. Either failure is reported as
    // -1, whereas a condition sent by the server counts as a completed exchange.
    if (idb__call_server(ctx->server) != 0 || idb__get_status(b, status) != 0) {
        idb__set_status(-1, status);
        return false;
    }
    idb__last_status = status[0];
    return true;
}

void idb__trace_record_call(const char* name, uint32_t dbid, int set, int mode) {
    if (!idb__trace_call('P', 2, name))
        return;
    gdebug_printf('P', 2, " dbid = %d", static_cast<int>(dbid));
    gdebug_printf('P', 2, " setno = %d", set + 1);
    gdebug_printf('P', 2, " mode = %d", mode);
}
