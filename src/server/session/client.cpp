// The session run of one driver connection, its socket operations and its startup line (see
// client.h).
#include "server/session/client.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>

#include "common/gdebug.h"
#include "common/tcputil.h"
#include "dbclient/idb.h"
#include "engine/vrex.h"
#include "platform/threads.h"
#include "server/config/config.h"
#include "server/process/child_link.h"
#include "server/process/panic.h"
#include "server/session/client_session.h"
#include "server/session/vrex_binding.h"

Client::Client(int socket_fd, const char* peer_address, const char* peer_name, uint32_t peer_port)
    : peerPort(peer_port), socket(socket_fd) {
    Run(peer_address, peer_name);
}

Client::Client(int socket_fd, const char* peer_address, const char* peer_name, uint32_t peer_port,
               ClientStepsOnly)
    : peerName(peer_name ? peer_name : ""), peerAddress(peer_address ? peer_address : ""),
      peerPort(peer_port), socket(socket_fd) {}

Client::~Client() = default;

void Client::Run(const char* peer_address, const char* peer_name) {
    result_ = -1;
    vrex_tx_autocommit(1);
    if (vrex_init() != 0)
        return;
    vrex_hdlr(srv_engine_fatal);
    if (peer_address == nullptr || peer_name == nullptr) {
        gdebug_printf(GDEBUG_DBCALL, 0, "Client::Client: memory allocation failed");
    } else {
        peerName = peer_name;
        peerAddress = peer_address;
        server.peerAddress = peerAddress;
        server.clientSocket = socket;
        StartLoginLimits();
        if (gdebug_enabled(GDEBUG_DBCALL, 2))
            LogStartup();
        vrex_clear_audit();
        Handshake();
    }
    if (initialising) {
        gdebug_printf(GDEBUG_DBCALL, 0, "Unable to initialize client connection");
    } else {
        if (a03)
            server.flags |= SqlServer::FLAG_A03;
        if (secure)
            server.flags |= SqlServer::FLAG_SECURE;
        LogStartup();
        result_ = ClientServe(*this);
    }
    End();
}

int Client::Handshake() {
    uint8_t opening[2];
    if (Recv(opening, 2, 1) != 1) {
        LogStartup();
        gdebug_printf(GDEBUG_DBCALL, 0, "Client::Client: Read failed");
        return -1;
    }
    if ((opening[0] == 'H' || opening[0] == 'L') && static_cast<int8_t>(opening[1]) >= 30)
        return Initialize_A03(opening[0], opening[1]);
    int status = Initialize_A02(opening[0], opening[1]);
    uint8_t reply[2];
    uint8_t* cur = reply;
    WirePut16(cur, reply + 2, codec, static_cast<uint16_t>(status));
    if (Send(reply, 2) != 1 || status != 0)
        return -1;
    initialising = 0;
    return 0;
}

void Client::StartLoginLimits() {
    const Config* cfg = Vrex::GetConfig();
    if (cfg == nullptr)
        return;
    loginLimits_ = true;
    // A client handler serves this connection alone: at the deadline its process may end, whatever
    // the login waits on. A session served inside another process only has its connection closed.
    if (cfg->login_timeout() > 0)
        loginDeadline_ = std::make_unique<LoginDeadline>(
            socket, cfg->login_timeout(), peerName,
            child_segment_mapped() ? LoginDeadline::Ends::Process : LoginDeadline::Ends::Connection);
    // A login may name any database host (a temporary data source): one that never answers must
    // not hold the login, nor the process that serves it, for longer than this.
    idb_ctl(IDBCTL_SET_TIMEOUT, static_cast<uint32_t>(cfg->login_db_timeout()) * 1000u);
}

void Client::EndLoginLimits() {
    loginDeadline_.reset();
    // A client handler's session kept to the CPU it started on until now: it may run anywhere.
    platform_thread_unpin();
    idb_ctl(IDBCTL_SET_TIMEOUT, 0);
    loginLimits_ = false;
}

void Client::End() {
    if (Config* cfg = Vrex::GetConfig())
        cfg->ReleaseDsn();
    vrex_exit();
    vrex_enc__blob_free(&privateKey);
    vrex_enc__blob_free(&encRsaPublicKey);
    encSessionKey.reset();
    peerName.clear();
    peerName.shrink_to_fit();
    peerAddress.clear();
    peerAddress.shrink_to_fit();
    server.statements.Clear();
    server.errors.Clear();
}

int Client::Recv(void* buffer, int n, int dump) {
    // Once the handshake is done (it reads exactly its own bytes), requests are read ahead: a
    // frame's header and body, or frames a client sent together, arrive in one system call.
    if (!inbox_ && !initialising)
        inbox_.reset(new (std::nothrow) NetInbox);
    // Replies held back go out before the session waits for more input: a client may wait for them.
    if (!outbox_.Empty() && (!inbox_ || inbox_->end - inbox_->begin < n) && !FlushReplies())
        return 0;
    int rc = inbox_ ? net_recv_ahead(socket, *inbox_, buffer, n, dump)
             : dump ? net_recv_msg(socket, buffer, n)
                    : net_recv_raw(socket, buffer, n);
    if (rc == 0)
        return 1;
    return rc == 1 ? 4 : 0;
}

int Client::Send(const void* buffer, int n) {
    // While further requests are already here, a reply waits to go out with theirs in one call;
    // the reply to the last of them joins those held, so a run of requests costs one send.
    if (uint8_t* place = HeldReplySpace(n)) {
        std::memcpy(place, buffer, static_cast<size_t>(n));
        return KeepHeldReply(n);
    }
    if (!FlushReplies())
        return 0;
    return net_send_msg(socket, buffer, n) == 0 ? 1 : 0;
}

uint8_t* Client::HeldReplySpace(int n) {
    // Without the outbox's buffer a reply simply goes out on its own.
    return MoreRequestsHere() || !outbox_.Empty() ? outbox_.Space(n) : nullptr;
}

int Client::KeepHeldReply(int n) {
    outbox_.Keep(n);
    return MoreRequestsHere() || FlushReplies() ? 1 : 0;
}

bool Client::FlushReplies() {
    return net_send_held(socket, outbox_, 1) == 0;
}

void Client::LogStartup() {
    Config* cfg = Vrex::GetConfig();
    if (cfg != nullptr) {
        if (DsnEntry* dsn = cfg->CurrentDsn(nullptr))
            cfg->SwitchLog(dsn->name.c_str(), startupLogged != 0);
    }
    if (startupLogged)
        return;
    char when[40];
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    if (strftime(when, sizeof when, "%c", &local) == 0)
        when[0] = '\0';
    gdebug_printf(GDEBUG_PROCESS, 1, "%s from %s:%u at %s", secure ? "Secure startup" : "Startup",
                  peerName.c_str(), peerPort, when);
    startupLogged = 1;
}
