// Bringing a connection that joins while transactions are open up to the client's levels: one
// begin per open level, from the outermost in.
#include "common/gdebug.h"
#include "dbclient/conn/remote_status.h"
#include "dbclient/conn/server.h"
#include "dbclient/control/client.h"
#include "dbclient/open/context.h"
#include "dbclient/trans/trans.h"
#include "dbclient/trans/trans_request.h"

int idb__sync_transactions(idb_server* server, int32_t* status) {
    const idb_client* c = server->client;
    // With no level open, or a server without transactions, there is nothing to replay, and
    // joining counts as a success.
    if (!(server->capabilities & IDB_CAP_TRANSACTIONS) || c->tx_level == 0) {
        for (int i = 0; i < 10; ++i)
            status[i] = 0;
        // The cleared status still reports the client's current level in its third element.
        status[2] = c->tx_level;
        return 0;
    }
    if (idb__trace_call('P', 2, "idb__sync_transactions()")) {
        gdebug_printf('P', 2, " server_id = %d", static_cast<int>(server->server_id));
        gdebug_printf('P', 2, " tx_lvl = %d", c->tx_level);
    }
    // The count of open levels is the exclusive bound: with tx_level 2, level 0 goes out with
    // tx_ids[0], then level 1 with tx_ids[1].
    for (int level = 0; level < c->tx_level; ++level) {
        gdebug_printf('P', 2, "idb__sync_transactions() calling server ...");
        gdebug_printf('P', 2, " tx_id = %u", c->tx_ids[level]);
        gdebug_printf('P', 2, " tx_lvl = %d", level);
        if (idb__tx_send_begin(server, "idb__sync_transactions()", level, c->tx_ids[level], "", status) != 0)
            return idb__set_status(-1, status);
        // A refused begin ends the replay, since deeper levels need this one; no rollback is sent
        // here for levels already begun.
        if (status[0] != 0) {
            idb__last_status = status[0];
            return -1;
        }
    }
    return 0;
}
