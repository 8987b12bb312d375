// Rolling a transaction back on the connections a refused begin or pre-commit had already
// reached: those before the refusing one in the client's list. A connection that fails the
// rollback is marked dead, so its server drops the transaction with the connection.
#include "common/gdebug.h"
#include "dbclient/conn/remote_status.h"
#include "dbclient/conn/server.h"
#include "dbclient/control/client.h"
#include "dbclient/trans/trans.h"
#include "dbclient/trans/trans_failure.h"
#include "dbclient/trans/trans_request.h"

void emergency_rollback(idb_client* client, idb_server* server, uint32_t id, int level) {
    if (idb__trace_call('P', 2, "emergency_rollback()")) {
        gdebug_printf('P', 2, " tx_id = %u", id);
        gdebug_printf('P', 2, " tx_lvl = %d", level);
    }
    IdbTxFailure caller;
    caller.save();
    (void)client; // the list is reached through the connection's own links
    for (idb_server* s = server ? server->prev : nullptr; s != nullptr; s = s->prev) {
        if (!idb__tx_takes_part(s))
            continue;
        idb__tx_trace_call("emergency_rollback() calling server ...", s);
        int32_t status[10] = {};
        if (idb__tx_send_rollback(s, "emergency_rollback()", 1, level, id, status) != 0 || status[0] != 0) {
            if (!s->dead)
                idb__connection_is_dead(s, false);
        }
    }
    caller.restore();
}
