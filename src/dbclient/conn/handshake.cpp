// Connecting a new connection: the TCP connect, the local/remote decision, the handshake that
// learns the server's revision, byte order, charset, capabilities, reply size and challenge,
// and the API compatibility request of clients running at level 9000.
#include <cstring>

#include "common/charset.h"
#include "common/gdebug.h"
#include "common/tcputil.h"
#include "dbclient/conn/remote_status.h"
#include "dbclient/conn/server.h"
#include "dbclient/control/client.h"
#include "dbclient/control/settings.h"
#include "platform/sysinfo.h"

namespace {

// Brings a server object from a host name to a connection ready for requests. idb__connect_server
// opens the socket and compares the addresses of both ends; a local connection may end there, with
// 1 telling the caller so. Otherwise the old server fields are cleared and establish_protocol
// sends the greeting, reads the reply and stores what later requests depend on: byte order,
// charset and reply limit. Failures after the connect close the socket and set it to -1.
constexpr char kMagic[8] = {'Z', 'V', '.', 'D', 'B', 'S', 'R', 'V'};
constexpr uint16_t kApiCompatRevision = 15;

void reset_server_fields(idb_server* s) {
    // The greeting carries no request id, yet idb__recv_reply compares the id of the reply with
    // this field, so it has to be 0 before the handshake.
    s->request_id = 0;
    s->protocol_revision = 0;
    s->byte_order = 0;
    s->capabilities = 0;
    s->max_reply = 0;
    s->platform.clear();
    s->charset_name.clear();
    s->challenge.clear();
    s->charset_id = -1;
}

void put_handshake(Buffer* b) {
    // The server's byte order and charset are not known yet, so the greeting goes out big-endian
    // with both charsets at -1. idb__new_request is not used, as it would apply the server's forms
    // and add a request header.
    Buffer_SetLocalCharset(b, -1);
    Buffer_SetLocalByteOrder(b, IDB_LITTLE_ENDIAN);
    Buffer_SetRemoteCharset(b, -1);
    Buffer_SetRemoteByteOrder(b, IDB_BIG_ENDIAN);
    Buffer_ResetSend(b);
    if (uint8_t* p = Buffer_Put_raw(b, sizeof kMagic))
        std::memcpy(p, kMagic, sizeof kMagic);
    Buffer_Put_ui16(b, idb__settings().api_compat == 9000 ? 8 : 24);
    Buffer_Put_ui16(b, IDB_LITTLE_ENDIAN);
    // Protocol values the server sees, kept as the server expects them.
    Buffer_Put_str(b, "WIN32");
    Buffer_Put_str(b, "ISO8859/1");
    char user[81] = "";
    // A user name that cannot be found is sent as an empty string and does not stop the connect.
    if (platform_user_name(user, sizeof user) != 0)
        user[0] = '\0';
    Buffer_Put_str(b, user);
}

struct HandshakeReply {
    uint16_t revision = 0, byte_order = 0;
    const char* platform = "";
    const char* charset = "";
    uint32_t capabilities = 0, suggested = 0, maximum = 0;
    const char* challenge = "";
};

int read_handshake(Buffer* b, HandshakeReply& r) {
    Buffer_Get_ui16(b, &r.revision);
    Buffer_Get_ui16(b, &r.byte_order);
    Buffer_Get_cstr(b, &r.platform);
    Buffer_Get_cstr(b, &r.charset);
    Buffer_Get_ui32(b, &r.capabilities);
    Buffer_Get_ui32(b, &r.suggested);
    Buffer_Get_ui32(b, &r.maximum);
    Buffer_Get_cstr(b, &r.challenge);
    // One test covers all the reads above, so no value is logged or used from a reply that was too
    // short.
    if (Buffer_RecvFailed(b))
        return -1;
    gdebug_printf('P', 2, "server protocol_revision = %x", r.revision);
    gdebug_printf('P', 2, "server byte_order = %d", r.byte_order);
    gdebug_printf('P', 2, "server platform = %s", r.platform);
    gdebug_printf('P', 2, "server charset = %s", r.charset);
    gdebug_printf('P', 2, "server capabilities = %x", r.capabilities);
    gdebug_printf('P', 2, "server suggested_bufsz = %d", static_cast<int>(r.suggested));
    gdebug_printf('P', 2, "server max_bufsz = %d", static_cast<int>(r.maximum));
    gdebug_printf('P', 2, "server challenge = %s", r.challenge);
    return 0;
}

int check_and_store(idb_server* server, const HandshakeReply& r) {
    if (r.revision >= 256) {
        gdebug_printf('P', 0, "incompatible server protocol_revision = %x", r.revision);
        return -1;
    }
    if (r.byte_order != IDB_BIG_ENDIAN && r.byte_order != IDB_LITTLE_ENDIAN) {
        gdebug_printf('P', 0, "incompatible server byte_order = %d", r.byte_order);
        return -1;
    }
    idb_settings& s = idb__settings();
    // A charset set by the client wins over the name the server sent, which is looked up only when
    // the setting is -1.
    int32_t charset = s.server_charset != -1 ? s.server_charset : zv__charset_lookup(r.charset);
    if (charset < 0) {
        gdebug_printf('P', 0, "Server uses unrecognized charset %s", r.charset);
        return -1;
    }
    // The strings are copied first because that can run out of memory; the numeric fields are
    // stored only once it has worked.
    try {
        server->platform = r.platform;
        server->charset_name = r.charset;
        server->challenge = r.challenge;
    } catch (const std::bad_alloc&) {
        gdebug_printf('P', 0, "establish_protocol: memory allocation failed");
        return -1;
    }
    server->protocol_revision = r.revision;
    server->byte_order = r.byte_order;
    server->capabilities = r.capabilities;
    server->charset_id = charset;
    // A maximum of 0 means that the server named none, and the default applies. The result is the
    // body limit idb__call_server hands to idb__recv_reply, so a longer reply ends the connection.
    uint32_t maximum = r.maximum == 0 ? IDB_DEFAULT_MAX_REPLY : r.maximum;
    server->max_reply = maximum > IDB_MAX_REPLY_CAP ? IDB_MAX_REPLY_CAP : maximum;
    // This changes the shared settings, so later connections use charset 1 too; requests after the
    // handshake pick it up when their wire forms are set.
    if (s.local_charset == -1)
        s.local_charset = 1;
    return 0;
}

// Request 10/3: u16 24, u16 9000; the reply holds a u16 result and, when it is 0, two u16 values.
int api_compat_request(idb_server* server) {
    Buffer* b = server->client->buffer.get();
    idb__new_request(server, IDB_CLASS_CONTROL, IDB_CTL_API_COMPAT);
    Buffer_SetContext(b, "idb__connect_server");
    Buffer_Put_ui16(b, 24);
    Buffer_Put_ui16(b, 9000);
    if (idb__call_server(server) != 0)
        return -1;
    uint16_t result = 0, v1 = 0, v2 = 0;
    if (Buffer_Get_ui16(b, &result) != 0)
        return -1;
    // A non-zero result is accepted as well: no values are read then, and the connect still
    // succeeds.
    if (result == 0) {
        Buffer_Get_ui16(b, &v1);
        Buffer_Get_ui16(b, &v2);
        if (Buffer_RecvFailed(b))
            return -1;
        gdebug_printf('P', 2, "idb__connect_server: compat = %x %x", v1, v2);
    }
    return 0;
}

int close_failed(idb_server* server, int32_t subcode, const char* file, int line) {
    idb__record_failure(S_REMOTE, subcode, file, line);
    net_disconnect(server->socket);
    server->socket = -1;
    return -1;
}
// A macro, so that the recorded file and line are those of the failing call.
#define CLOSE_FAILED(server, sub) close_failed((server), (sub), __FILE__, __LINE__)

} // namespace

int establish_protocol(idb_server* server) {
    Buffer* b = server->client->buffer.get();
    put_handshake(b);
    Buffer_SetContext(b, "establish_protocol");
    if (idb__send_request(server) != 0)
        return -1;
    // While this is set, idb__recv_reply leaves the forms chosen by put_handshake in place;
    // otherwise it would apply a byte order of 0 from the cleared fields. It is cleared before rc
    // is tested, so a failure does not leave it on.
    server->in_handshake = true;
    int rc = idb__recv_reply(server, IDB_HANDSHAKE_MAX_REPLY);
    server->in_handshake = false;
    if (rc != 0)
        return -1;
    HandshakeReply reply;
    if (read_handshake(b, reply) != 0)
        return -1;
    return check_and_store(server, reply);
}

int idb__connect_server(idb_server* server, bool local_candidate) {
    server->socket =
        net_connect(server->host.c_str(), server->service.c_str(), idb__settings().io_timeout_ms);
    if (server->socket < 0) {
        server->socket = -1;
        return IDB_REMOTE_FAIL(IDB_SUB_CONNECT);
    }
    char peer[128], local[128];
    uint16_t peer_port = 0, local_port = 0;
    if (!net_peer_addr(server->socket, NET_ADDR_NUMERICHOST | NET_ADDR_NOSERV, &peer_port, peer,
                       sizeof peer) ||
        !net_local_addr(server->socket, NET_ADDR_NUMERICHOST | NET_ADDR_NOSERV, &local_port, local,
                        sizeof local)) {
        return CLOSE_FAILED(server, IDB_SUB_MEMORY);
    }
    gdebug_printf('P', 2, "idb__connect_server: peer_addr=%s:%u local_addr=%s:%u", peer, peer_port, local,
                  local_port);
    // Equal numeric addresses at both ends mean that the server runs on this host.
    server->local = std::strcmp(peer, local) == 0;
    if (server->local) {
        gdebug_printf('P', 2, "idb__connect_server: connection is local");
        // The socket is closed before any greeting is sent, and the caller gets 1, neither success
        // nor failure, to choose another way.
        if (local_candidate) {
            net_disconnect(server->socket);
            server->socket = -1;
            return 1;
        }
    } else {
        gdebug_printf('P', 2, "idb__connect_server: connection is remote");
    }
    reset_server_fields(server);
    if (establish_protocol(server) != 0)
        return CLOSE_FAILED(server, IDB_SUB_MEMORY);
    // The revision is known only after establish_protocol, so this test cannot come earlier; older
    // servers are not sent the request.
    if (server->protocol_revision >= kApiCompatRevision && idb__settings().api_compat == 9000 &&
        api_compat_request(server) != 0) {
        return CLOSE_FAILED(server, IDB_SUB_MEMORY);
    }
    return 0;
}
