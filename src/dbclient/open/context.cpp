// Open databases of the client library: lookup, creation with the ring of contexts that share a
// base on one connection, release, and the intrinsics' failure convention (see context.h).
#include "dbclient/open/context.h"

#include <memory>
#include <strings.h>

#include "common/alloc_seam.h"
#include "dbclient/conn/itemcodec.h"
#include "dbclient/conn/remote_status.h"
#include "dbclient/conn/server.h"
#include "dbclient/control/client.h"
#include "dbclient/schema/root_global.h"

namespace {

uint32_t g_next_dbid = 1; // process-wide, never reused

} // namespace

idb_context* idb__find_context(uint32_t dbid) {
    idb_context* c = idb__find_context_any(dbid); // dbids are never reused: one match at most
    return c != nullptr && c->server != nullptr && !c->server->dead ? c : nullptr;
}

idb_context* idb__find_context_any(uint32_t dbid) {
    idb_client* client = idb__get_client(false);
    if (client == nullptr)
        return nullptr;
    for (idb_context* c = client->contexts; c != nullptr; c = c->next)
        if (c->dbid == dbid)
            return c;
    return nullptr;
}

int idb__set_status(int32_t code, int32_t* status) {
    status[0] = code;
    status[4] = status[6] = status[7] = 0;
    if (code == -1) {
        status[0] = idb__last_status;
        status[9] = idb__last_subcode;
    } else {
        status[9] = 0;
        idb__last_status = code;
    }
    return -1;
}

idb_context* idb__new_context(const char* host, const char* service, const char* name, int32_t* status) {
    std::unique_ptr<idb_context> owned = alloc_new<idb_context>();
    if (!owned || !alloc_try([&] { owned->base = name; })) {
        IDB_REMOTE_FAIL(IDB_SUB_MEMORY);
        return nullptr;
    }
    idb_client* client = idb__get_client(true);
    if (client == nullptr)
        return nullptr;
    owned->client = client;
    owned->server = idb__open_connection(host, service, status);
    if (owned->server == nullptr)
        return nullptr;
    idb_context* ctx = owned.release(); // from here on owned by the client's list
    ctx->server_dbid = -1;
    ctx->dbid = g_next_dbid++;
    idb__set_item_codec(ctx);
    for (idb_context* o = client->contexts; o != nullptr; o = o->next) {
        if (o->server != ctx->server || strcasecmp(o->base.c_str(), name) != 0)
            continue;
        ctx->ring = o->ring != nullptr ? o->ring : o;
        o->ring = ctx;
        break;
    }
    ctx->next = client->contexts;
    if (client->contexts != nullptr)
        client->contexts->prev = ctx;
    client->contexts = ctx;
    return ctx;
}

void idb__free_context(idb_context* ctx) {
    if (ctx == nullptr)
        return;
    idb__release_root(&ctx->global);
    if (ctx->server != nullptr)
        idb__server_release(ctx->server);
    ctx->server = nullptr;
    idb_client* client = ctx->client;
    if (ctx->prev != nullptr)
        ctx->prev->next = ctx->next;
    else if (client != nullptr && client->contexts == ctx)
        client->contexts = ctx->next;
    if (ctx->next != nullptr)
        ctx->next->prev = ctx->prev;
    if (ctx->ring != nullptr) {
        // Find the member that links to this context; with two members the survivor's link goes.
        idb_context* e = ctx->ring;
        while (e->ring != ctx)
            e = e->ring;
        e->ring = e == ctx->ring ? nullptr : ctx->ring;
    }
    delete ctx;
}
