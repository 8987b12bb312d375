// Life of a connection after it is made: dead marking, closing, reference release and freeing,
// and the re-logon mark.
#include "common/gdebug.h"
#include "common/tcputil.h"
#include "dbclient/conn/remote_status.h"
#include "dbclient/conn/server.h"
#include "dbclient/control/client.h"

idb_server::~idb_server() {
    net_free_addrlist(addresses);
}

int idb__server_is_dead(const idb_server* server) {
    return server->dead ? -1 : 0;
}

void idb__connection_is_dead(idb_server* server, bool socket_closed) {
    gdebug_printf('P', 2, "idb__connection_is_dead()");
    // The one line of a lost database that reaches the default log level: the program goes on
    // with a connection that every later request refuses.
    if (!server->dead)
        gdebug_printf(GDEBUG_DBSTATUS, 0, "Database connection lost: server %s:%s (connection %u)",
                      server->host.c_str(), server->service.c_str(), server->server_id);
    server->dead = true;
    if (!socket_closed)
        net_disconnect(server->socket);
    server->socket = -1;
}

int idb__disconnect_server(idb_server* server) {
    int sock = server->socket;
    server->socket = -1;
    if (net_disconnect(sock) != 0)
        return IDB_REMOTE_FAIL(IDB_SUB_CLOSE);
    return 0;
}

void idb__server_free(idb_server* server) {
    idb__disconnect_server(server);
    if (idb_client* c = server->client) {
        if (server->prev)
            server->prev->next = server->next;
        else if (c->servers == server)
            c->servers = server->next;
        if (server->next)
            server->next->prev = server->prev;
    }
    delete server;
}

void idb__server_release(idb_server* server) {
    if (server->references > 0)
        --server->references;
    if (server->references > 0)
        return;
    if (server->client && server->client->tx_level > 0)
        return; // kept until commit or rollback
    idb__server_free(server);
}

void idb__close_unused_servers(idb_client* client) {
    if (client->tx_level > 0)
        return;
    for (idb_server* s = client->servers; s != nullptr;) {
        idb_server* next = s->next;
        if (s->references == 0)
            idb__server_free(s);
        s = next;
    }
}

void idb__mark_relogon(idb_client* client) {
    for (idb_server* s = client->servers; s != nullptr; s = s->next)
        s->relogon = true;
}
