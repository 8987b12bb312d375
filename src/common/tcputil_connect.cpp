// TCP layer: listening, accepting, connecting and closing sockets.

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/tcputil.h"
#include "common/tcputil_internal.h"

using namespace tcputil_detail;

namespace {

// Opens listening sockets, accepts clients and connects to servers, handing back plain descriptors
// that the caller owns, or -1. Listening and connecting both resolve the name first and then walk
// the resolver's list until one address works, closing each socket that failed. net_connect only
// splits its text into host and service and leaves the rest to net_connect_remote. There a time
// limit turns into one deadline shared by all attempts, which connect_by enforces with a
// non-blocking connect and poll. Failures are traced, and a connect can also describe them in the
// caller's NetConnectFailure.
constexpr int kListenBacklog = 200;

// Read on each accept, so a change affects connections accepted afterwards and not those already
// open. Outgoing connections do not consult it.
std::atomic<int> g_keepalive{0};

// Sets an int socket option to value; a failure is traced with the given text and not fatal.
void set_option(int sock, int level, int name, int value, const char* failure_text) {
    if (setsockopt(sock, level, name, &value, sizeof value) != 0)
        trace_errno(0, failure_text, errno);
}

using Clock = std::chrono::steady_clock;

// Whole milliseconds left before deadline, rounded up so that a wait never ends early.
int ms_left(Clock::time_point deadline) {
    // With 0.3 ms left this gives 1. Truncating would give 0, which the callers take as the
    // deadline having passed.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // poll takes an int, so a longer wait is clamped.
    return left <= 0 ? 0 : left > INT32_MAX ? INT32_MAX : static_cast<int>(left);
}

// Waits for a non-blocking connect in progress to finish before deadline: 0, or the errno value.
int wait_connected(int sock, Clock::time_point deadline) {
    for (;;) {
        // Worked out anew on each round, so a wait cut short by a signal resumes with the time
        // that remains and does not start over.
        const int left = ms_left(deadline);
        if (left == 0)
            return ETIMEDOUT;
        pollfd p{sock, POLLOUT, 0};
        const int n = poll(&p, 1, left);
        if (n < 0 && errno != EINTR)
            return errno;
        if (n <= 0)
            continue;
        int err = 0;
        socklen_t len = sizeof err;
        // poll reports a failed connect as ready too, so readiness alone does not mean success.
        // SO_ERROR holds the outcome: 0 when connected, else the reason.
        if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
            return errno;
        return err;
    }
}

// Connects sock to addr: 0, or the errno value. With a deadline the connect runs non-blocking
// and the socket is made blocking again once connected.
int connect_by(int sock, const sockaddr* addr, socklen_t addrlen, const Clock::time_point* deadline) {
    // Without a deadline the system's own connect timeout applies and the socket's flags are not
    // touched.
    if (deadline == nullptr)
        return connect(sock, addr, addrlen) == 0 ? 0 : errno;
    // An earlier address or the name look-up may have used up the time; then no attempt is
    // started.
    if (ms_left(*deadline) == 0)
        return ETIMEDOUT;
    // The original flags are kept so that restoring them removes O_NONBLOCK without disturbing the
    // others.
    const int flags = fcntl(sock, F_GETFL);
    if (flags < 0 || fcntl(sock, F_SETFL, flags | O_NONBLOCK) != 0)
        return errno;
    // A non-blocking connect may succeed or fail at once; only EINPROGRESS needs the wait.
    int err = connect(sock, addr, addrlen) == 0 ? 0 : errno;
    if (err == EINPROGRESS)
        err = wait_connected(sock, *deadline);
    // Readers and writers of the socket expect blocking calls, so failing to restore the flags
    // counts as a failed connect. After an error the socket stays non-blocking, and the caller has
    // to close it.
    if (err == 0 && fcntl(sock, F_SETFL, flags) != 0)
        err = errno;
    return err;
}

// "127.0.0.1 port 8471", "[::1] port 8471": a socket address as a person reads it, into out.
const char* address_text(const sockaddr* addr, socklen_t len, char* out, std::size_t size) {
    char host[NI_MAXHOST];
    char serv[NI_MAXSERV];
    // Numeric output needs no name server, so describing an address cannot stall. The 22 is the
    // length of the fallback text.
    if (getnameinfo(addr, len, host, sizeof host, serv, sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return copy_cut(out, size, "an unprintable address", 22);
    std::snprintf(out, size, addr->sa_family == AF_INET6 ? "[%s] port %s" : "%s port %s", host, serv);
    return out;
}

// Why the name of a server did not resolve: an unknown service, an unknown host, or the resolver's
// own words.
const char* resolve_failure_text(int code) {
    if (code == EAI_SERVICE)
        return "unknown service";
    if (code == EAI_NONAME)
        return "unknown host";
    // This text lies in a per-thread area, so it has to be used before the thread's next call of
    // gai_error_text.
    return gai_error_text(code, nullptr);
}

// Fills a connect's failure: "host:service", the address tried in parentheses when there was one,
// and the reason.
void describe_failure(NetConnectFailure* failure, const char* host, const char* service, const char* tried,
                      const char* reason) {
    if (failure == nullptr)
        return;
    // A null or empty host is shown as "localhost", the place such a connect goes to.
    const char* shown = host != nullptr && *host != '\0' ? host : "localhost";
    const bool v6 = std::strchr(shown, ':') != nullptr;
    // Host "::1", service "8471" and a refused attempt give "[::1]:8471 ([::1] port 8471):
    // Connection refused". An empty tried, which must not be null, drops the parentheses.
    const int n = std::snprintf(failure->text, sizeof failure->text, "%s%s%s:%s%s%s%s: %s", v6 ? "[" : "",
                                shown, v6 ? "]" : "", service != nullptr ? service : "",
                                *tried != '\0' ? " (" : "", tried, *tried != '\0' ? ")" : "", reason);
    // A text longer than the field (a long host name or reason) is cut, which is fine for a message;
    // an output error leaves the field's contents unspecified.
    if (n < 0)
        failure->text[0] = '\0';
}

} // namespace

void net_set_keepalive(int flag) {
    g_keepalive.store(flag);
}

// Returns one listening socket, bound to the first address that accepts a bind, or -1. Further
// addresses from the resolver are not listened on.
int net_setup_listen(const char* host, const char* service, int flags) {
    trace(2, "net_setup_listen(%s,%s,%d)", nz(host), nz(service), flags);
    addrinfo hints{};
    hints.ai_flags = AI_PASSIVE;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // NET_LISTEN_IPV6 wins when both family flags are set. With neither, the resolver's order
    // decides which family is tried first.
    hints.ai_family = (flags & NET_LISTEN_IPV6) ? AF_INET6 : (flags & NET_LISTEN_IPV4) ? AF_INET : AF_UNSPEC;

    // resolver_host turns "localhost" into null, so the original is kept for the failure message.
    const char* given_host = host;
    char bracketed[kMaxHost + 1];
    host = resolver_host(host);
    // The resolver wants an IPv6 address without brackets: "[::1]" has length 5, and the 3
    // characters after the first are copied.
    if (host != nullptr && host[0] == '[') {
        std::size_t len = std::strlen(host);
        if (len >= 2 && host[len - 1] == ']')
            host = copy_cut(bracketed, sizeof bracketed, host + 1, len - 2);
    }
    char port[16];
    addrinfo* result = nullptr;
    // A null host together with AI_PASSIVE resolves to the wildcard address, so the listener takes
    // connections on every local interface.
    int rc = getaddrinfo(host, resolve_service(service, port, sizeof port), &hints, &result);
    if (rc != 0) {
        trace_gai_error(0, "net_setup_listen:", rc);
        if (given_host != nullptr) {
            trace(0, "net_setup_listen: unable to resolve host or service %s:%s", given_host, nz(service));
        } else {
            trace(0, "net_setup_listen: unable to resolve service %s", nz(service));
        }
        return -1;
    }
    int sock = -1;
    int last_error = 0;
    // The address of the last failure, which the final line names.
    char failed_at[NI_MAXHOST + 32] = "";
    for (addrinfo* ai = result; ai != nullptr && sock < 0; ai = ai->ai_next) {
        int s = socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
        if (s < 0) {
            last_error = errno;
            address_text(ai->ai_addr, ai->ai_addrlen, failed_at, sizeof failed_at);
            trace_errno(2, "net_setup_listen: socket() failed", last_error);
            continue;
        }
        // Linux's SO_REUSEADDR lets a restarted listener bind past TIME_WAIT while a second live
        // listener on the port is still refused, which is what the exclusive-address option gave.
        set_option(s, SOL_SOCKET, SO_REUSEADDR, 1, "net_setup_listen: unable to set SO_EXCLUSIVEADDRUSE");
        // Set either way, so the result does not depend on the system's default, and before bind,
        // when it still can be changed. With 0 the socket also serves IPv4 clients, whose
        // addresses then appear in mapped form.
        if (ai->ai_family == AF_INET6) {
            set_option(s, IPPROTO_IPV6, IPV6_V6ONLY, (flags & NET_LISTEN_V6ONLY) ? 1 : 0,
                       "net_setup_listen: unable to set IPV6_V6ONLY");
        }
        if (bind(s, ai->ai_addr, ai->ai_addrlen) != 0) {
            // errno is saved first because the calls that follow may overwrite it.
            last_error = errno;
            address_text(ai->ai_addr, ai->ai_addrlen, failed_at, sizeof failed_at);
            trace_errno(2, "net_setup_listen: bind failed", last_error);
            close(s);
            continue;
        }
        sock = s;
    }
    freeaddrinfo(result);
    if (sock < 0) {
        if (last_error != 0) {
            // The address and port it failed on: with several services the text alone would not
            // say which one is taken.
            int level = (last_error == EPROTONOSUPPORT || last_error == EAFNOSUPPORT) ? 2 : 0;
            // A missing protocol or address family, as on a machine without IPv6, is traced only
            // at level 2; anything else, such as a port in use, goes out at level 0.
            trace(level, "net_setup_listen: unable to setup listen socket [%d] %s (%s)", last_error,
                  net_syserr_text(last_error), failed_at);
        } else {
            // last_error is still 0 only when the loop had no address to try.
            trace(0, "net_setup_listen: unable to setup listen socket, no suitable address available");
        }
        return -1;
    }
    if (listen(sock, kListenBacklog) != 0) {
        trace_errno(0, "net_setup_listen: unable to setup listen queue", errno);
        close(sock);
        return -1;
    }
    return sock;
}

// Returns the connected socket, which the caller must close, or -1. Failing to set an option does
// not reject the client.
int net_accept(int listen_socket) {
    sockaddr_storage peer{};
    socklen_t len = sizeof peer;
    int s = accept(listen_socket, reinterpret_cast<sockaddr*>(&peer), &len);
    if (s < 0) {
        int err = errno;
        // An interrupting signal or an already closed listening socket returns -1 without a trace
        // line; the caller sees no difference from other failures.
        if (err != EINTR && err != EBADF)
            trace_errno(0, "net_accept: accept failed", err);
        return -1;
    }
    // The peer's address is needed only for the trace, so formatting is skipped at lower levels.
    // The numeric flags keep accept from waiting on a name server.
    if (trace_enabled(2)) {
        const auto* sa = reinterpret_cast<const sockaddr*>(&peer);
        trace_addr_bytes("accept", sa, static_cast<int>(len));
        char host[NI_MAXHOST];
        char serv[NI_MAXSERV];
        int rc = getnameinfo(sa, len, host, sizeof host, serv, sizeof serv,
                             NI_NUMERICHOST | NI_NUMERICSERV | NI_NOFQDN);
        if (rc != 0) {
            trace_gai_error(0, "accept: getnameinfo failed", rc);
        } else {
            char text[64];
            const char* fmt = std::strchr(host, ':') ? "[%s]:%s" : "%s:%s";
            std::snprintf(text, sizeof text, fmt, host, serv);
            trace(2, "net_accept: %s", text);
        }
    }
    // Turns off Nagle's algorithm, which could hold back a small message until earlier data is
    // acknowledged.
    set_option(s, IPPROTO_TCP, TCP_NODELAY, 1, "net_accept: unable to set TCP_NODELAY");
    if (g_keepalive.load())
        set_option(s, SOL_SOCKET, SO_KEEPALIVE, 1, "net_accept: unable to set SO_KEEPALIVE");
    return s;
}

// Accepts "host", "host:service" and "[address]:service"; default_service applies when the text
// names none. An IPv6 address has to be in brackets, because other text is split at its first
// colon.
int net_connect(const char* server, const char* default_service, int timeout_ms, NetConnectFailure* failure) {
    trace(2, "net_connect(%s,%s)", nz(server), nz(default_service));
    char host[kMaxHost + 1];
    const char* service = default_service;
    if (server == nullptr)
        return net_connect_remote(nullptr, service, NET_QUIET_NONE, nullptr, timeout_ms, failure);
    // unbracket has already put the inner text into host. The service is taken only when a colon
    // follows the bracket: "[::1]:8471" gives "::1" and "8471", while "[::1]" keeps the default.
    if (const char* close_bracket = unbracket(server, host, sizeof host)) {
        if (close_bracket[1] == ':')
            service = close_bracket + 2;
    } else if (const char* colon = std::strchr(server, ':')) {
        copy_cut(host, sizeof host, server, static_cast<std::size_t>(colon - server));
        service = colon + 1;
    } else {
        copy_cut(host, sizeof host, server, std::strlen(server));
    }
    return net_connect_remote(host, service, NET_QUIET_NONE, nullptr, timeout_ms, failure);
}

// Returns a connected blocking socket that the caller owns, or -1. refused and failure may be
// null; a timeout_ms of 0 or less means no limit of its own.
int net_connect_remote(const char* host, const char* service, int quiet, int* refused, int timeout_ms,
                       NetConnectFailure* failure) {
    // Cleared before anything can fail, so a name that does not resolve is not reported as
    // refused.
    if (refused != nullptr)
        *refused = 0;
    trace(2, "net_connect_remote(%s,%s)", nz(host), nz(service));
    // The budget starts before the name is resolved and covers every address tried.
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(timeout_ms > 0 ? timeout_ms : 0);
    // The deadline cannot interrupt getaddrinfo, but time spent there counts. With 3000 ms and a
    // look-up of 1000 ms, 2000 ms remain for all addresses together.
    const Clock::time_point* bound = timeout_ms > 0 ? &deadline : nullptr;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    const char* shown_host = (resolver_host(host) == nullptr) ? "" : host;
    char port[16];
    addrinfo* result = nullptr;
    int rc = getaddrinfo(resolver_host(host), resolve_service(service, port, sizeof port), &hints, &result);
    if (rc != 0) {
        trace_gai_error(0, "net_connect_remote:", rc);
        trace(0, "net_connect_remote: unable to resolve host or service %s:%s", shown_host,
              service ? service : "");
        describe_failure(failure, host, service, "", resolve_failure_text(rc));
        return -1;
    }
    int sock = -1;
    int last_error = 0;
    char tried[NI_MAXHOST + 32] = "";
    for (addrinfo* ai = result; ai != nullptr && sock < 0; ai = ai->ai_next) {
        net_log_addrinfo(ai);
        // Written before the socket is created, so a failed socket() is also reported with its
        // address. It is a copy and stays valid after freeaddrinfo.
        address_text(ai->ai_addr, ai->ai_addrlen, tried, sizeof tried);
        int s = socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
        if (s < 0) {
            last_error = errno;
            trace_errno(2, "net_connect_remote: socket() failed", last_error);
            continue;
        }
        // connect_by returns the error as a value, so the trace call and close cannot disturb it.
        // Each address gets a fresh socket, since one whose connect failed is not reliably
        // reusable.
        if (int err = connect_by(s, ai->ai_addr, ai->ai_addrlen, bound); err != 0) {
            last_error = err;
            trace_errno(2, "net_connect_remote: connect() failed", last_error);
            close(s);
            // ETIMEDOUT may also come from the system giving up on a single address. The loop ends
            // only when the shared time is gone; otherwise the next address gets its turn.
            if (err == ETIMEDOUT && bound != nullptr && ms_left(deadline) == 0)
                break;
            continue;
        }
        sock = s;
    }
    freeaddrinfo(result);
    if (sock < 0) {
        if (last_error == 0) {
            trace(0, "net_connect_remote: unable to connect, no suitable address available");
        } else if (quiet != NET_QUIET_SILENT) {
            // NET_QUIET_LOW moves the line to level 1 and NET_QUIET_SILENT drops it. The
            // per-address lines at level 2 appear regardless.
            trace_errno(quiet == NET_QUIET_LOW ? 1 : 0, "net_connect_remote: unable to connect", last_error);
        }
        // Reflects the last address tried: a refusal followed by a timeout on the next address
        // gives 0.
        if (refused != nullptr)
            *refused = (last_error == ECONNREFUSED);
        describe_failure(failure, host, service, tried,
                         last_error != 0 ? net_syserr_text(last_error) : "no suitable address available");
        return -1;
    }
    set_option(sock, IPPROTO_TCP, TCP_NODELAY, 1, "net_connect_remote: unable to set TCP_NODELAY");
    return sock;
}

// A negative descriptor counts as already closed, so callers may pass the -1 of a failed open.
int net_disconnect(int socket) {
    if (socket < 0)
        return 0;
    // On Linux the descriptor is released even when close reports an error, so a caller must not
    // retry on -1: the number may already belong to another thread's file.
    if (close(socket) != 0) {
        trace_errno(0, "net_disconnect: unable to close socket", errno);
        return -1;
    }
    return 0;
}
