// One request and its reply on a connection: request header, framing, reply id and status
// checks (status 1: a warning, then another frame; other statuses: a message, then the
// connection is finished) and the status block.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "common/gdebug.h"
#include "common/tcputil.h"
#include "dbclient/conn/remote_status.h"
#include "dbclient/conn/server.h"
#include "dbclient/control/client.h"
#include "dbclient/control/settings.h"
#include "dbproto/frame.h"
#include "dbproto/secrets.h"

namespace {

Buffer* buffer_of(const idb_server* server) {
    return server->client->buffer.get();
}

// Records the failure, marks the connection dead and gives -1.
int fail_dead(idb_server* server, int32_t subcode, const char* file, int line) {
    idb__record_failure(S_REMOTE, subcode, file, line);
    idb__connection_is_dead(server, false);
    return -1;
}
#define FAIL_DEAD(server, sub) fail_dead((server), (sub), __FILE__, __LINE__)

void set_wire_forms(Buffer* b, const idb_server* server) {
    Buffer_SetLocalCharset(b, idb__settings().local_charset);
    Buffer_SetLocalByteOrder(b, IDB_LITTLE_ENDIAN);
    Buffer_SetRemoteCharset(b, server->charset_id);
    Buffer_SetRemoteByteOrder(b, static_cast<int32_t>(server->byte_order));
}

// Sends a whole frame; the bytes of the request that carry a secret show masked in the dump of
// the TCP layer.
int send_frame(const idb_server* server, const uint8_t* frame, uint32_t n) {
    size_t from = 0, to = 0;
    if (n >= IDB_FRAME_PREFIX)
        idb_request_secret_span(frame + IDB_FRAME_PREFIX, n - IDB_FRAME_PREFIX, server->byte_order, from, to);
    return net_send_msg_hidden(server->socket, frame, static_cast<int>(n),
                               static_cast<int>(IDB_FRAME_PREFIX + from),
                               static_cast<int>(IDB_FRAME_PREFIX + to));
}

// The time a reply has left of the library's time-out (idb_ctl IDBCTL_SET_TIMEOUT): the prefix and
// the body of a reply, and warnings before it, share one budget.
class ReplyClock {
  public:
    ReplyClock() : timeout_ms_(idb__settings().io_timeout_ms) {
        if (timeout_ms_ > 0)
            until_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms_);
    }
    // Milliseconds left, at least 1 (a spent budget still fails the wait, not skips it); -1: none.
    int Left() const {
        if (timeout_ms_ <= 0)
            return -1;
        using namespace std::chrono;
        const long long left = ceil<milliseconds>(until_ - steady_clock::now()).count();
        return static_cast<int>(std::clamp(left, 1LL, static_cast<long long>(timeout_ms_)));
    }

  private:
    int32_t timeout_ms_;
    std::chrono::steady_clock::time_point until_;
};

} // namespace

void idb__new_request(idb_server* server, uint16_t request_class, uint16_t code) {
    Buffer* b = buffer_of(server);
    if (server->dead) {
        gdebug_printf('P', 0, "Connection was aborted by server");
        Buffer_MarkAborted(b);
        return;
    }
    set_wire_forms(b, server);
    Buffer_ResetSend(b);
    ++server->request_id; // wraps as a u16
    server->reply_secret_from = idb_reply_secret_from(request_class, code);
    Buffer_Put_ui16(b, server->request_id);
    Buffer_Put_ui16(b, request_class);
    Buffer_Put_ui16(b, code);
}

int idb__send_request(idb_server* server) {
    Buffer* b = buffer_of(server);
    int32_t sub = 0;
    if (Buffer_SendFailed(b) || Buffer_SetLengthPrefix(b) != 0) {
        gdebug_printf('P', 0, "Unable to allocate send buffer (%d bytes)",
                      static_cast<int>(Buffer_SendLength(b)));
        sub = IDB_SUB_SENDBUF;
    } else if (send_frame(server, Buffer_SendData(b), Buffer_SendLength(b)) != 0) {
        gdebug_printf('P', 2, "net_send(): failed");
        sub = IDB_SUB_DEAD;
    } else {
        return 0;
    }
    return FAIL_DEAD(server, sub);
}

int idb__recv_reply(idb_server* server, uint32_t max_body) {
    Buffer* b = buffer_of(server);
    if (!server->in_handshake)
        set_wire_forms(b, server);
    if (max_body == 0 || max_body > IDB_MAX_REPLY_CAP)
        max_body = IDB_MAX_REPLY_CAP;
    ReplyClock clock;
    for (;;) {
        Buffer_FreeRecv(b);
        uint8_t prefix[IDB_FRAME_PREFIX];
        int rc = net_recv_msg_within(server->socket, prefix, IDB_FRAME_PREFIX, 0, 0, clock.Left());
        if (rc != 0) {
            if (rc < 0)
                gdebug_printf('P', 2, "net_recv(): failed");
            return FAIL_DEAD(server, IDB_SUB_RECV);
        }
        uint32_t len = idb_frame_body_length(prefix);
        if (len > max_body) {
            gdebug_printf('P', 0, "server message size exceeds limit (%d bytes)", static_cast<int>(len));
            return FAIL_DEAD(server, IDB_SUB_RECV);
        }
        uint8_t* area = Buffer_AllocRecv(b, len);
        if (area == nullptr) {
            gdebug_printf('P', 0, "unable to allocate receive buffer (%d bytes)", static_cast<int>(len));
            return FAIL_DEAD(server, IDB_SUB_RECV);
        }
        // A reply carrying a secret shows it masked in the dump of the TCP layer.
        const size_t hide_from = server->reply_secret_from != 0 ? server->reply_secret_from : len;
        if (len > 0 &&
            net_recv_msg_within(server->socket, area, static_cast<int>(len), static_cast<int>(hide_from),
                                static_cast<int>(len), clock.Left()) != 0) {
            gdebug_printf('P', 2, "net_recv(): failed");
            return FAIL_DEAD(server, IDB_SUB_RECV);
        }
        uint16_t id = 0, status = 0;
        if (Buffer_Get_ui16(b, &id) != 0)
            return FAIL_DEAD(server, IDB_SUB_RECV);
        if (id != server->request_id) {
            gdebug_printf('P', 0, "unexpected reply id %u (expected %u)", id, server->request_id);
            return FAIL_DEAD(server, IDB_SUB_RECV);
        }
        if (Buffer_Get_ui16(b, &status) != 0)
            return FAIL_DEAD(server, IDB_SUB_RECV);
        if (status == 0)
            return 0;
        const char* message = nullptr;
        if (Buffer_Get_cstr(b, &message) != 0)
            return FAIL_DEAD(server, IDB_SUB_RECV);
        gdebug_printf('P', 0, "server: %s", message);
        if (status == 1)
            continue; // a warning; the reply proper follows
        FAIL_DEAD(server, IDB_SUB_RECV);
        return status;
    }
}

int idb__call_server(idb_server* server) {
    if (server->dead)
        return IDB_REMOTE_FAIL(IDB_SUB_DEAD);
    if (Buffer_SendFailed(buffer_of(server)))
        return IDB_REMOTE_FAIL(IDB_SUB_DECODE);
    if (idb__send_request(server) != 0)
        return -1;
    return idb__recv_reply(server, server->max_reply) == 0 ? 0 : -1;
}

int idb__get_status(Buffer* b, int32_t* status) {
    uint16_t mask = 0;
    uint32_t values[10] = {};
    Buffer_Get_ui16(b, &mask);
    for (uint32_t& v : values)
        Buffer_Get_ui32(b, &v);
    if (Buffer_RecvFailed(b))
        return IDB_REMOTE_FAIL(IDB_SUB_DECODE);
    // Stored only once the whole block was read, so a short block changes nothing.
    for (int i = 0; i < 10; ++i)
        if (mask & (1u << i))
            status[i] = static_cast<int32_t>(values[i]);
    return 0;
}
