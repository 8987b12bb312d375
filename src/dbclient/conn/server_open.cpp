// Finding or opening the one connection per server: reuse by name (case-insensitive), by
// address, or through the local-alias table (host names that proved to reach the local server
// already connected through "localhost"); then the join steps of a new connection.
#include <memory>
#include <strings.h>
#include <vector>

#include "common/alloc_seam.h"
#include "common/gdebug.h"
#include "common/tcputil.h"
#include "dbclient/audit/audit.h"
#include "dbclient/conn/remote_status.h"
#include "dbclient/conn/server.h"
#include "dbclient/control/client.h"
#include "dbclient/logon/logon.h"
#include "dbclient/trans/trans.h"

namespace {

// Address lists of host names that proved to reach the local server; owned, process-wide.
struct AliasTable {
    std::vector<net_addrlist*> lists;
    ~AliasTable() {
        for (net_addrlist* l : lists)
            net_free_addrlist(l);
    }
};

// The table is built on first use and its lists are freed when the process ends.
std::vector<net_addrlist*>& local_aliases() {
    static AliasTable table;
    return table.lists;
}

// Frees the list on each early return of idb__open_connection; release() hands it on and leaves
// null behind, so it is not freed twice.
struct AddrList {
    net_addrlist* list = nullptr;
    ~AddrList() { net_free_addrlist(list); }
    net_addrlist* release() {
        net_addrlist* l = list;
        list = nullptr;
        return l;
    }
};

bool is_local_alias(const net_addrlist* addrs) {
    for (const net_addrlist* a : local_aliases())
        if (net_addrlist_match(a, addrs))
            return true;
    return false;
}

// any_local is complete only when null is returned, since a match ends the walk early. Dead
// connections are skipped, so a lost server gets a new connection under the same name.
idb_server* find_by_name(idb_client* c, const char* host, const char* service, bool& any_local) {
    any_local = false;
    for (idb_server* s = c->servers; s != nullptr; s = s->next) {
        if (s->dead)
            continue;
        if (strcasecmp(s->host.c_str(), host) == 0 && strcasecmp(s->service.c_str(), service) == 0)
            return s;
        any_local = any_local || s->local;
    }
    return nullptr;
}

idb_server* find_by_address(idb_client* c, const net_addrlist* addrs, const net_addrlist* localhost,
                            bool alias, idb_server*& local_candidate) {
    local_candidate = nullptr;
    for (idb_server* s = c->servers; s != nullptr; s = s->next) {
        if (s->dead)
            continue;
        bool is_localhost = s->local && localhost && net_addrlist_match(s->addresses, localhost);
        // A known alias name may resolve to addresses that differ from those of the "localhost"
        // connection, so the table's answer is accepted in place of an address match.
        if (alias && is_localhost)
            return s;
        if (net_addrlist_match(s->addresses, addrs))
            return s;
        // Not a match yet, just a connection the new one may turn out to duplicate;
        // idb__connect_server decides that once connected. A later address match in the walk still
        // wins.
        if (is_localhost)
            local_candidate = s;
    }
    return nullptr;
}

void link_first(idb_client* c, idb_server* s) {
    s->next = c->servers;
    if (c->servers)
        c->servers->prev = s;
    c->servers = s;
}

// Runs the join steps on a referenced connection; on failure the reference is dropped.
idb_server* join(idb_server* s, bool is_new, int32_t* status) {
    // The reference is taken before the steps run, so each failure path gives back exactly this
    // one. For a new connection the count drops from 1 to 0, and it is freed unless a transaction
    // level is open.
    ++s->references;
    if (is_new && (s->capabilities & IDB_CAP_AUDIT) && idb__replay_audit(s, status) != 0) {
        idb__server_release(s);
        return nullptr;
    }
    // A reused connection also logs on here when idb__mark_relogon has flagged it. The flag is
    // cleared after success only, so a failed logon is tried again at the next join.
    if (s->relogon) {
        if (idb__logon(s, status) != 0) {
            idb__server_release(s);
            return nullptr;
        }
        s->relogon = false;
    }
    if (is_new && s->client->tx_sync_on_join && idb__sync_transactions(s, status) != 0) {
        idb__server_release(s);
        return nullptr;
    }
    return s;
}

} // namespace

idb_server* idb__open_connection(const char* host, const char* service, int32_t* status) {
    idb_client* c = idb__get_client(true);
    if (c == nullptr)
        return nullptr;
    bool any_local = false;
    // Trying the name first lets a repeated open skip address resolution.
    if (idb_server* s = find_by_name(c, host, service, any_local))
        return join(s, false, status);

    AddrList addrs{net_getaddrinfo(host, service, 0)};
    if (addrs.list == nullptr) {
        IDB_REMOTE_FAIL(IDB_SUB_CONNECT);
        return nullptr;
    }
    if (gdebug_enabled('P', 2)) {
        gdebug_printf('P', 2, "idb__open_connection: server address...");
        net_log_addrlist('P', 2, addrs.list, NET_ADDR_NUMERICHOST);
    }
    AddrList localhost;
    bool alias = false;
    // The "localhost" addresses and the alias table matter only while a live local connection
    // exists to be reused.
    if (any_local) {
        localhost.list = net_getaddrinfo("localhost", service, 0);
        if (localhost.list == nullptr) {
            IDB_REMOTE_FAIL(IDB_SUB_CONNECT);
            return nullptr;
        }
        alias = is_local_alias(addrs.list);
    }
    idb_server* local_candidate = nullptr;
    if (idb_server* s = find_by_address(c, addrs.list, localhost.list, alias, local_candidate))
        return join(s, false, status);

    std::unique_ptr<idb_server> s = alloc_new<idb_server>();
    // Everything that can run out of memory is done before connecting. The reserved slot lets the
    // push_back below succeed without allocating once the server has proved to be the local one.
    if (!s || !alloc_try([&] {
            s->host = host;
            s->service = service;
            local_aliases().reserve(local_aliases().size() + 1);
        })) {
        IDB_REMOTE_FAIL(IDB_SUB_MEMORY);
        return nullptr;
    }
    s->client = c;
    s->server_id = c->next_server_id++;
    s->relogon = true;
    int rc = idb__connect_server(s.get(), local_candidate != nullptr);
    // Say "localhost" is connected and "myhost" proves to be the same server. The new object is
    // dropped, the addresses of "myhost" go into the alias table, and the caller joins the
    // existing connection. The next open of "myhost" misses by name, but is_local_alias matches
    // and find_by_address returns that connection without connecting again.
    if (rc == 1) {
        s.reset();
        gdebug_printf('P', 1, "idb__open_connection: add local alias");
        net_log_addrlist('P', 1, addrs.list, NET_ADDR_NUMERICHOST);
        local_aliases().push_back(addrs.release()); // room reserved above
        return join(local_candidate, false, status);
    }
    if (rc != 0)
        return nullptr;
    s->addresses = addrs.release();
    // Ownership must leave the unique_ptr before join, because a failed join may free the
    // connection through idb__server_release, which also unlinks it.
    idb_server* linked = s.release(); // from here on owned by the client's list
    link_first(c, linked);
    return join(linked, true, status);
}
