// One status-page connection: accept, the first-byte wait, TLS, the request, the access check and
// the dispatch of the path to its page.
#include <sys/socket.h>

#include <cstring>
#include <string>

#include "common/gdebug.h"
#include "common/tcputil.h"
#include "server/config/config.h"
#include "server/http/http_pages.h"
#include "server/http/http_state.h"

namespace {

constexpr int kMaxLine = 1023;
constexpr int kMaxHeaders = 19;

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
    {"/config", http_config_page},
    {"/user", http_user_page},
    {"/dsn", http_dsn_page},
    {"/session", http_session_page},
    {"/vrexodbcd.css", http_style_sheet},
    {"/bh-logo.gif", http_logo},
};

int dispatch(const std::string& path) {
    for (const Route& route : kRoutes)
        if (path == route.path)
            return route.handler();
    if (path.compare(0, 6, "/file/") == 0)
        return http_send_file(path.c_str() + 6);
    return http_index_page();
}

bool peer_allowed(int socket) {
    const Config* config = http_state().config;
    const CfgAccess* access = config != nullptr ? config->access() : nullptr;
    return access == nullptr || access->Allowed(socket) == 1;
}

void serve(int socket) {
    std::string path;
    int code = read_request(&path);
    if (code == 0 && !peer_allowed(socket))
        code = 403;
    if (code == 0)
        code = dispatch(path);
    if (code != 0)
        http_error(code);
    http_state().page.clear();
}

int drop(int socket, int level, const char* fmt, const char* a = "", const char* b = "") {
    gdebug_printf('H', level, fmt, a, b);
    net_disconnect(socket);
    return -1;
}

// TLS and the request under the connection's watchdog, which is gone before the caller closes the
// socket (its number could be reused at once). False when the TLS handshake failed.
bool serve_connection(int socket, bool https, const char* peer) {
    HttpState& st = http_state();
    const char* s = https ? "S" : "";
    // From the first byte on, handshake and request have a bounded time in all, so a peer that
    // stalls or sends a byte at a time cannot hold the listener.
    st.deadline_ms = http_now_ms() + st.limits.request_ms;
    HttpWatchdog watchdog(socket);
    watchdog.Arm(st.deadline_ms, SHUT_RD);
    TlsConnPtr conn;
    if (https && vrex_tls__connect(st.tls_ctx.get(), &conn, socket) != 0) {
        gdebug_printf('H', 0, "TLS handshake failed - dropping HTTPS connection");
        return false;
    }
    gdebug_printf('H', 1, "HTTP%s connection from %s", s, peer);
    st.socket = socket;
    st.tls = conn.get();
    st.watchdog = &watchdog;
    serve(socket);
    st.watchdog = nullptr;
    st.tls = nullptr;
    st.socket = -1;
    // Ending TLS may write too: the last send's limit still holds for it.
    vrex_tls__conn_free(&conn);
    return true;
}

} // namespace

int http_accept(int listen_socket, bool https) {
    HttpState& st = http_state();
    const char* s = https ? "S" : "";
    int socket = net_accept(listen_socket);
    if (socket < 0)
        return -1;
    char area[160];
    uint16_t port = 0;
    const char* local =
        net_local_addr(socket, NET_ADDR_NUMERICHOST | NET_ADDR_NOSERV, &port, area, sizeof area);
    if (local == nullptr)
        return drop(socket, 0, "http_accept: Unable to obtain local address - dropping connection");
    st.local_addr = local;
    st.local_port = port;
    bool numeric = st.config == nullptr || st.config->no_dns();
    const char* peer_text = net_peer_addr(socket, NET_ADDR_NOSERV | (numeric ? NET_ADDR_NUMERICHOST : 0),
                                          nullptr, area, sizeof area);
    if (peer_text == nullptr)
        return drop(socket, 0, "Unable to obtain peer address - dropping connection");
    const std::string peer = peer_text;
    int revents = 0;
    if (net_poll(1, &socket, st.limits.first_byte_ms, &revents) <= 0)
        return drop(socket, 2, "Dropping speculative HTTP%s connection from %s", s, peer.c_str());
    if (https && !st.tls_ctx)
        return drop(socket, 0, "TLS is not configured - dropping HTTPS connection");
    bool handshake = serve_connection(socket, https, peer.c_str());
    net_disconnect(socket);
    if (handshake)
        gdebug_printf('H', 2, "HTTP%s finished %s", s, peer.c_str());
    return 0;
}
