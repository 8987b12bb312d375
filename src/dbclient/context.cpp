// Lookup of open databases (see context.h).
#include "dbclient/context.h"

#include "dbclient/client.h"
#include "dbclient/server.h"

idb_context* idb__find_context(uint32_t dbid) {
    idb_client* client = idb__get_client(false);
    if (client == nullptr) return nullptr;
    // A context on a dead connection is passed over, so its caller gets the same null as for an
    // unknown number.
    for (idb_context* c = client->contexts; c != nullptr; c = c->next)
        if (c->dbid == dbid && c->server != nullptr && !c->server->dead) return c;
    return nullptr;
}
