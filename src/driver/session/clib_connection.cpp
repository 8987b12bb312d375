// The session transport: socket, exact sends and receives, the message buffer and the keys.
#include "driver/session/clib_connection.h"

#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <atomic>
#include <cassert>
#include <new>

#include "common/tcputil.h"
#include "driver/base/settings_file.h"
#include "driver/base/trace.h"
#include "driver/session/enc_layer.h"

namespace vrexdrv {
namespace {

// -1 until the first ClibConnection of the process has read [Config] UseKeepAlive.
std::atomic<int32_t> g_keep_alive{-1};

// Puts the session back to having no keys, both before a new connection and at destruction, so
// keys agreed in one session are not carried into the next.
void ReleaseKeys(ClibConnection& c) {
    enc::vrex_enc__cleanup_key_data(c.encRsaPublicKey);
    c.encSessionKey.reset();
    c.gotNewRsaPublicKey = 0;
}

} // namespace

int32_t ClibConnection::KeepAliveSetting() {
    return g_keep_alive.load(std::memory_order_relaxed);
}

ClibConnection::ClibConnection() {
    dbg_printf('N', 2, "ClibConnection::ClibConnection");
    // The first object reads the setting for the whole process and passes it to net_set_keepalive;
    // later ones find a value other than -1 and skip the look-up. Relaxed order is enough because
    // no other data is published through this number.
    if (g_keep_alive.load(std::memory_order_relaxed) == -1) {
        const int value = SettingInt("Config", "UseKeepAlive", 1);
        g_keep_alive.store(value, std::memory_order_relaxed);
        dbg_printf('N', 2, " UseKeepAlive = %d", value);
        net_set_keepalive(value);
    }
}

ClibConnection::~ClibConnection() {
    dbg_printf('N', 2, "ClibConnection::~ClibConnection");
    // The owner may still read its reply here, so this must come before the socket is closed and
    // before the keys that could decrypt the reply are released.
    SettleOwedReply();
    if (socketDescriptor != kInvalidSocket)
        net_disconnect(socketDescriptor);
    // So_Failed counts too: a state other than So_None means net_startup succeeded, and this is
    // the net_cleanup that pairs with it.
    if (state != So_None)
        net_cleanup(0);
    ReleaseKeys(*this);
}

int ClibConnection::InitiateConnection(const char* server, const char* service, uint32_t timeout_seconds,
                                       NetConnectFailure* failure) {
    dbg_printf('N', 2, "ClibConnection::InitiateConnection: server=\"%s\", service=\"%s\"", server, service);
    SettleOwedReply();
    if (socketDescriptor != kInvalidSocket) {
        net_disconnect(socketDescriptor);
        socketDescriptor = kInvalidSocket;
    }
    ReleaseKeys(*this);
    // The network layer is started once per object. A failed connect leaves So_Started behind, so
    // a retry goes straight to net_connect.
    if (state == So_None) {
        if (net_startup() != 0) {
            dbg_printf('N', 0, "Network initialization failed.\n");
            return 0;
        }
        state = So_Started;
    }
    // The limit is clamped so that the product fits an int: 2147483 seconds still gives 2147483000
    // ms, while 2147484 would pass INT32_MAX and becomes INT32_MAX. Zero stays zero, which means
    // no bound.
    const uint32_t timeout_ms = timeout_seconds > INT32_MAX / 1000 ? INT32_MAX : timeout_seconds * 1000;
    const int socket = net_connect(server, service, static_cast<int>(timeout_ms), failure);
    if (socket < 0) {
        dbg_printf('N', 0, "Connection to %s:%s failed.\n", server, service);
        return 0;
    }
    if (g_keep_alive.load(std::memory_order_relaxed) != 0) {
        const int on = 1;
        setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    }
    if (dbg_enabled('N', 2)) {
        // A failed look-up only costs the trace line; the connection is good.
        char address[64];
        uint16_t port = 0;
        if (net_peer_addr(socket, NET_ADDR_NUMERICHOST | NET_ADDR_NOSERV, &port, address, sizeof address) ==
            nullptr)
            dbg_printf('N', 0, "Name resolution failed (%s:%s).\n", server, service);
        else
            dbg_printf('N', 2, "Connected to %s:%u", address, static_cast<unsigned>(port));
    }
    socketDescriptor = socket;
    if (!inbox)
        inbox.reset(new (std::nothrow) NetInbox);
    // Bytes read ahead from an earlier socket must not be taken as the start of this session's
    // replies; for the same reason the outbox is emptied below.
    if (inbox)
        inbox->begin = inbox->end = 0;
    outbox.Clear();
    return 1;
}

int ClibConnection::ReleaseConnection() {
    dbg_printf('N', 2, "ClibConnection::ReleaseConnection");
    // The reply owed is read first, so its owner learns how its request ended.
    SettleOwedReply();
    // Cleared only after the settling above, because a Receive made there first pushes out the
    // requests still held.
    outbox.Clear();
    if (socketDescriptor != kInvalidSocket) {
        net_disconnect(socketDescriptor);
        socketDescriptor = kInvalidSocket;
    }
    return 1;
}

int ClibConnection::SetReceiveTimeout(int32_t seconds) {
    if (socketDescriptor == kInvalidSocket)
        return 0;
    // A negative count is treated as 0, which SO_RCVTIMEO takes as waiting without limit.
    timeval limit{seconds > 0 ? seconds : 0, 0};
    return setsockopt(socketDescriptor, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0 ? 1 : 0;
}

int ClibConnection::Send(const void* data, int32_t n, bool dump) {
    assert(state != So_None);
    // Once something is held, later bytes must join it or wait behind it to keep their order. With
    // A and B sent under sendMore and C sent after it is cleared, C is added to the outbox and
    // PushSends sends all three. While sendMore is set, 1 means accepted, not yet sent.
    if ((sendMore || !outbox.Empty()) && net_hold(outbox, data, n, dump ? 1 : 0))
        return sendMore ? 1 : PushSends();
    // Reached when nothing is held or net_hold did not take the bytes; what is already held must
    // leave before the direct send below.
    if (PushSends() == 0)
        return 0;
    const int rc = dump ? net_send_msg(socketDescriptor, data, n) : net_send_raw(socketDescriptor, data, n);
    if (rc == 0)
        return 1;
    dbg_printf('N', 0, "Send failed.");
    state = So_Failed;
    return 0;
}

int ClibConnection::PushSends() {
    if (outbox.Empty())
        return 1;
    if (net_send_held(socketDescriptor, outbox, 0) == 0)
        return 1;
    dbg_printf('N', 0, "Send failed.");
    state = So_Failed;
    return 0;
}

// Fills destination with exactly n bytes, taking them through the inbox when there is one. End of
// stream and errors both return 0, but only an error sets So_Failed.
int ClibConnection::Receive(void* destination, int32_t n, bool dump) {
    assert(state != So_None);
    if (PushSends() == 0)
        return 0;
    const int rc = inbox  ? net_recv_ahead(socketDescriptor, *inbox, destination, n, dump ? 1 : 0)
                   : dump ? net_recv_msg(socketDescriptor, destination, n)
                          : net_recv_raw(socketDescriptor, destination, n);
    if (rc == 0)
        return 1;
    if (rc == 1) {
        dbg_printf('N', 1, "Receive: EOF.");
        return 0;
    }
    dbg_printf('N', 0, "Receive failed.");
    state = So_Failed;
    return 0;
}

// Grows the message buffer but never shrinks it. Growing replaces the allocation, so pointers into
// the old buffer become invalid and a request must be built after this call, not before.
int ClibConnection::ReserveBuffer(int32_t n) {
    if (n <= bufferSize)
        return 1;
    // The old bytes may hold a secret of an earlier request.
    if (buffer)
        explicit_bzero(buffer.get(), static_cast<size_t>(bufferSize));
    buffer.reset();
    bufferSize = 0;
    // The upper limit keeps n + 1024 within int32_t. The spare 1024 bytes save reallocations:
    // asking for 5000 allocates 6024, and a later request for 6000 reuses it.
    if (n < 0 || n > INT32_MAX - 1024)
        return 0;
    buffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(n) + 1024]);
    if (!buffer)
        return 0;
    bufferSize = n + 1024;
    return 1;
}

} // namespace vrexdrv
