// Connections of the client library to database servers: one idb_server per server, shared by
// every database opened on it (found again by name, by address, or through the local-alias
// table when a host name proves to reach the local server), the handshake, and the exchange of
// one request and its reply with the server's status block.
//
// Calling order of one request: idb__new_request, the Buffer Put operations (with
// Buffer_SetContext naming the intrinsic), idb__call_server, idb__get_status, then the Get
// operations for the reply data. Every failure records S_REMOTE with a sub-code
// (remote_status.h); transport failures and protocol violations mark the connection dead.
//
// Threads: one thread uses the library; nothing here is locked.
#pragma once

#include <cstdint>
#include <string>

#include "dbclient/schema/root_table.h"
#include "dbproto/buffer.h"
#include "dbproto/protocol.h"

struct idb_client;
struct net_addrlist;

// Largest reply body when the server announces 0.
inline constexpr uint32_t IDB_DEFAULT_MAX_REPLY = 1048576;
// Largest reply body accepted whatever the server announces: a hostile peer must not make the
// client allocate gigabytes.
inline constexpr uint32_t IDB_MAX_REPLY_CAP = 64u * 1024 * 1024;
// Largest handshake reply body.
inline constexpr uint32_t IDB_HANDSHAKE_MAX_REPLY = 256;

struct idb_server {
    idb_server* prev = nullptr; // in the client's list of connections, newest first
    idb_server* next = nullptr;
    idb_client* client = nullptr;
    int32_t references = 0; // open databases (and pending operations) using it
    std::string host;
    std::string service;
    uint32_t server_id = 0;            // sequence number, shown in trace lines
    bool in_handshake = false;         // the reply is read in the handshake's byte order, no charsets
    bool relogon = true;               // must log on before its next use
    bool dead = false;                 // failed; never used again
    bool local = false;                // peer address equals local address
    net_addrlist* addresses = nullptr; // owned
    int socket = -1;
    uint16_t request_id = 0; // id of the last request sent; 0 after connecting
    // Where the secret of the reply to the last request starts (dumps mask it to the end), 0 none.
    size_t reply_secret_from = 0;
    int32_t protocol_revision = 0;
    uint32_t byte_order = 0; // 1234 or 4321
    uint32_t capabilities = 0;
    uint32_t max_reply = 0; // largest reply body accepted
    std::string platform;
    std::string charset_name;
    std::string challenge; // logon challenge of this connection
    int32_t charset_id = -1;
    // Schema descriptions sent on this connection, for the server's later root references.
    idb_root_table roots;

    ~idb_server();
};

// A referenced connection to host/service (found or newly made, handshaken, logged on), or null
// with the failure recorded. status is the caller's status array (for the join steps).
idb_server* idb__open_connection(const char* host, const char* service, int32_t* status);

// Connects and handshakes a new connection: 0 connected, 1 the server is the local one already
// connected (socket closed again), -1 failed.
int idb__connect_server(idb_server* server, bool local_candidate);

// The handshake on a freshly connected socket: 0 or -1.
int establish_protocol(idb_server* server);

// Starts a request (header: id, class, code) in the client's buffer. On a dead connection the
// buffer is marked aborted so the call that follows fails.
void idb__new_request(idb_server* server, uint16_t request_class, uint16_t code);

// Sends the request and reads the reply: 0 when a reply with status 0 is in the buffer, else -1.
int idb__call_server(idb_server* server);
int idb__send_request(idb_server* server);
// Reads one reply (following status-1 warnings) with a largest body of max_body (0: the cap
// above). 0, -1, or the server's error status.
int idb__recv_reply(idb_server* server, uint32_t max_body);

// Reads the status block (u16 mask, ten u32) into status: 0, or -1 (S_REMOTE -8).
int idb__get_status(Buffer* b, int32_t* status);

// -1 when the connection is dead, else 0.
int idb__server_is_dead(const idb_server* server);
// Marks the connection dead and forgets its socket (closing it unless already closed).
void idb__connection_is_dead(idb_server* server, bool socket_closed);
// Forgets and closes the socket: 0, or -1 when closing failed (S_REMOTE 0 recorded).
int idb__disconnect_server(idb_server* server);
// Drops one reference; frees the connection when unused and no transaction is open.
void idb__server_release(idb_server* server);
// Closes, unlinks and frees the connection.
void idb__server_free(idb_server* server);
// Frees every connection without references, when no transaction level is open.
void idb__close_unused_servers(idb_client* client);
// Every connection must log on again before its next use.
void idb__mark_relogon(idb_client* client);
