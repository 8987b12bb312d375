// One status-page connection: the access check, the first-byte wait, TLS, the request and the
// dispatch of the path to its page.
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "common/gdebug.h"
#include "common/tcputil.h"
#include "server/config/config.h"
#include "server/http/http_pages.h"
#include "server/http/http_state.h"
#include "server/process/handler_limit.h"
#include "server/process/rate_limited_log.h"

namespace {

constexpr int kMaxLine = 1023;
constexpr int kMaxHeaders = 19;
// What a refused peer's unread request may still send before its connection is closed.
constexpr int kDrainMs = 1000;
constexpr int kDrainBytes = 64 * 1024;

// Reads up to a line feed (at most kMaxLine bytes), cut at the first carriage return or line feed.
int read_line(std::string* line) {
    line->clear();
    bool cut = false;
    for (int n = 0; n < kMaxLine; ++n) {
        char c;
        if (http_read_byte(&c) != 0)
            return -1;
        if (c == '\n')
            break;
        if (c == '\r')
            cut = true;
        if (!cut)
            line->push_back(c);
    }
    return 0;
}

// The request line and the header lines: 0 and the path, or 400.
int read_request(std::string* path) {
    std::string line;
    if (read_line(&line) != 0)
        return 400;
    std::size_t blank = line.find(' ');
    std::string method = line.substr(0, blank);
    if (method != "GET" && method != "POST")
        return 400;
    if (blank != std::string::npos) {
        std::size_t end = line.find(' ', blank + 1);
        *path = line.substr(blank + 1, end == std::string::npos ? std::string::npos : end - blank - 1);
    }
    // Headers are read so the peer's request is consumed, but not used; a body is not read.
    for (int i = 0; i < kMaxHeaders; ++i) {
        std::string header;
        if (read_line(&header) != 0)
            return 400;
        if (header.empty())
            break;
    }
    return 0;
}

struct Route {
    const char* path;
    int (*handler)();
};

constexpr Route kRoutes[] = {
    {"", http_index_page},           {"/", http_index_page},
    {"/index", http_index_page},     {"/config", http_config_page},
    {"/user", http_user_page},       {"/dsn", http_dsn_page},
    {"/session", http_session_page}, {"/vrexodbcd.css", http_style_sheet},
    {"/bh-logo.gif", http_logo},
};

// A path no page has is not found: answering the index for any name would tell a scanner that
// every name it tries exists.
int dispatch(const std::string& path) {
    for (const Route& route : kRoutes)
        if (path == route.path)
            return route.handler();
    if (path.compare(0, 6, "/file/") == 0)
        return http_send_file(path.c_str() + 6);
    return 404;
}

// Refused peers are logged as ODBC ones are, but at most a line a minute with a count, so a peer
// that keeps knocking cannot fill the log.
RateLimitedLog& refusal_log() {
    static RateLimitedLog log('H', 0, REFUSAL_LOG_INTERVAL_MS);
    return log;
}

// The configuration in force (http_set_access_config), guarded so that the listener can swap it
// while connections are judged.
std::mutex g_access_lock;
const Config* g_access_config = nullptr;

bool peer_allowed(int socket) {
    std::lock_guard<std::mutex> hold(g_access_lock);
    const Config* config = g_access_config != nullptr ? g_access_config : http_settings().config;
    const CfgAccess* access = config != nullptr ? config->access() : nullptr;
    return access == nullptr || access->Allowed(socket) == 1;
}

// Sends what the pages gathered, piece by piece, under the send limit.
void send_answer() {
    HttpState& st = http_state();
    std::vector<std::string> pieces;
    pieces.swap(st.answer);
    for (const std::string& piece : pieces)
        if (http_send(piece.data(), piece.size()) != 0)
            break;
}

void serve(const std::string& path, int code) {
    HttpState& st = http_state();
    st.gathering = true;
    {
        // Pages are built one at a time; their sending waits for no other connection.
        std::lock_guard<std::mutex> hold(http_page_lock());
        if (code == 0)
            code = dispatch(path);
        if (code != 0)
            http_error(code);
        st.page.clear();
    }
    st.gathering = false;
    send_answer();
}

int drop(int level, const char* fmt, const char* a = "", const char* b = "") {
    gdebug_printf('H', level, fmt, a, b);
    return -1;
}

// The answer to a refused HTTP peer, then its request (unread) is let run out briefly, so that
// closing does not reset the connection before the answer is read.
void refuse(int socket) {
    HttpState& st = http_state();
    HttpWatchdog watchdog(socket);
    st.socket = socket;
    st.watchdog = &watchdog;
    http_error(403);
    shutdown(socket, SHUT_WR);
    st.deadline_ms = http_now_ms() + std::min(http_settings().limits.first_byte_ms, kDrainMs);
    watchdog.Arm(st.deadline_ms, SHUT_RDWR);
    char c;
    for (int n = 0; n < kDrainBytes && http_read_byte(&c) == 0; ++n) {
    }
    st.watchdog = nullptr;
    st.socket = -1;
}

// TLS and the request under the connection's watchdog, which is gone before the caller closes the
// socket (its number could be reused at once). False when the TLS handshake failed.
bool serve_connection(int socket, bool https, const char* peer) {
    HttpState& st = http_state();
    const char* s = https ? "S" : "";
    // From the first byte on, handshake and request have a bounded time in all, so a peer that
    // stalls or sends a byte at a time cannot hold its connection's thread.
    st.deadline_ms = http_now_ms() + http_settings().limits.request_ms;
    HttpWatchdog watchdog(socket);
    watchdog.Arm(st.deadline_ms, SHUT_RD);
    TlsConnPtr conn;
    if (https && vrex_tls__connect(http_settings().tls_ctx.get(), &conn, socket) != 0) {
        gdebug_printf('H', 0, "TLS handshake failed - dropping HTTPS connection");
        return false;
    }
    gdebug_printf('H', 1, "HTTP%s connection from %s", s, peer);
    st.socket = socket;
    st.tls = conn.get();
    st.watchdog = &watchdog;
    std::string path;
    const int code = read_request(&path);
    serve(path, code);
    st.watchdog = nullptr;
    st.tls = nullptr;
    st.socket = -1;
    // Ending TLS may write too: the last send's limit still holds for it.
    vrex_tls__conn_free(&conn);
    return true;
}

} // namespace

void http_set_access_config(const Config* config) {
    std::lock_guard<std::mutex> hold(g_access_lock);
    g_access_config = config;
}

void http_refusals_flush(int64_t now_ms, bool force) {
    refusal_log().Flush(now_ms, force);
}

void http_refusals_reset() {
    refusal_log().Reset();
}

int http_accept(int listen_socket, bool https) {
    int socket = net_accept(listen_socket);
    if (socket < 0)
        return -1;
    return http_serve(socket, https);
}

int http_serve(int socket, bool https) {
    const int rc = http_serve_open(socket, https);
    net_disconnect(socket);
    return rc;
}

int http_serve_open(int socket, bool https) {
    HttpState& st = http_state();
    const HttpSettings& settings = http_settings();
    const char* s = https ? "S" : "";
    char area[160];
    uint16_t port = 0;
    const char* local =
        net_local_addr(socket, NET_ADDR_NUMERICHOST | NET_ADDR_NOSERV, &port, area, sizeof area);
    if (local == nullptr)
        return drop(0, "http_accept: Unable to obtain local address - dropping connection");
    st.local_addr = local;
    st.local_port = port;
    const char* numeric =
        net_peer_addr(socket, NET_ADDR_NUMERICHOST | NET_ADDR_NOSERV, nullptr, area, sizeof area);
    if (numeric == nullptr)
        return drop(0, "Unable to obtain peer address - dropping connection");
    std::string peer = numeric;
    // [Access] decides before a byte of the peer's is read or a TLS handshake is made.
    if (!peer_allowed(socket)) {
        refusal_log().Event(http_now_ms(),
                            std::string("Access denied - dropping HTTP") + s + " connection from " + peer);
        if (!https)
            refuse(socket);
        return 0;
    }
    if (settings.config != nullptr && !settings.config->no_dns())
        if (const char* name = net_peer_addr(socket, NET_ADDR_NOSERV, nullptr, area, sizeof area))
            peer = name;
    int revents = 0;
    if (net_poll(1, &socket, settings.limits.first_byte_ms, &revents) <= 0)
        return drop(2, "Dropping speculative HTTP%s connection from %s", s, peer.c_str());
    if (https && !settings.tls_ctx)
        return drop(0, "TLS is not configured - dropping HTTPS connection");
    if (serve_connection(socket, https, peer.c_str()))
        gdebug_printf('H', 2, "HTTP%s finished %s", s, peer.c_str());
    return 0;
}
