// TCP layer: start-up count, service names, and the layer's own resolved-address lists.

#include <netdb.h>
#include <netinet/in.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/gdebug.h"
#include "common/tcputil.h"
#include "common/tcputil_internal.h"
#include "platform/services.h"

using namespace tcputil_detail;

namespace {

// Turns host and service names into address lists that this layer owns, and counts start-ups.
// net_getaddrinfo first passes its input through unbracket, resolver_host and resolve_service,
// then copies the IPv4 and IPv6 answers of getaddrinfo into its own nodes, so the system's list
// can be freed at once. The caller gives the copy back through net_free_addrlist. The atomic start
// counter is the only variable kept between calls.
std::atomic<int> g_startups{0};

// An empty text counts as all digits, so both callers test for it first.
bool all_digits(const char* s) {
    for (; *s; ++s)
        if (*s < '0' || *s > '9')
            return false;
    return true;
}

// Fields are compared one by one, so padding bytes in the structures cannot make equal addresses
// differ. The port counts too: one host on ports 80 and 443 gives false, as does any family other
// than IPv4 and IPv6.
bool same_address(const net_addrlist* a, const net_addrlist* b) {
    if (a->addr->sa_family != b->addr->sa_family)
        return false;
    if (a->addr->sa_family == AF_INET) {
        const auto* x = reinterpret_cast<const sockaddr_in*>(a->addr);
        const auto* y = reinterpret_cast<const sockaddr_in*>(b->addr);
        return x->sin_addr.s_addr == y->sin_addr.s_addr && x->sin_port == y->sin_port;
    }
    if (a->addr->sa_family == AF_INET6) {
        const auto* x = reinterpret_cast<const sockaddr_in6*>(a->addr);
        const auto* y = reinterpret_cast<const sockaddr_in6*>(b->addr);
        return std::memcmp(&x->sin6_addr, &y->sin6_addr, 16) == 0 && x->sin6_port == y->sin6_port &&
               x->sin6_flowinfo == y->sin6_flowinfo && x->sin6_scope_id == y->sin6_scope_id;
    }
    return false;
}

} // namespace

const char* tcputil_detail::resolve_service(const char* service, char* out, std::size_t size) {
    // The result is either the caller's own pointer or out, so out must live as long as the result
    // is used.
    if (service == nullptr || service[0] == '\0' || all_digits(service))
        return service;
    servent entry{};
    servent* found = nullptr;
    char area[1024];
    int port = -1;
    if (getservbyname_r(service, "tcp", &entry, area, sizeof area, &found) == 0 && found != nullptr) {
        port = ntohs(static_cast<uint16_t>(found->s_port));
    } else {
        port = platform_service_port(service);
    }
    if (port < 0)
        return service;
    std::snprintf(out, size, "%d", port);
    return out;
}

bool net_service_known(const char* service) {
    if (service == nullptr || service[0] == '\0')
        return false;
    char port[16];
    // A name without a known port comes back unchanged and still holds a non-digit, so an
    // all-digit result means a port was given or found.
    return all_digits(resolve_service(service, port, sizeof port));
}

// getaddrinfo answers a null host with the loopback addresses when AI_PASSIVE is not set, so
// "localhost" needs no name lookup. The match is exact, including case.
const char* tcputil_detail::resolver_host(const char* host) {
    return (host != nullptr && std::strcmp(host, "localhost") == 0) ? nullptr : host;
}

const char* tcputil_detail::unbracket(const char* text, char* out, std::size_t size) {
    // For "[::1]:80" out gets "::1" and the result points at the closing bracket. Without a
    // bracketed part the result is null and out stays unwritten.
    const char* close = text[0] == '[' ? std::strchr(text, ']') : nullptr;
    if (close != nullptr)
        copy_cut(out, size, text + 1, static_cast<std::size_t>(close - text - 1));
    return close;
}

int net_startup() {
    if (g_startups.fetch_add(1) > 0)
        return 0;
    // POSIX sockets need no start; the line keeps the shape of the trace that readers know.
    trace(2, "net_startup: %s version %d.%d (%d.%d) initialized", "POSIX sockets", 2, 2, 2, 2);
    return 0;
}

int net_cleanup(int force) {
    if (force)
        g_startups.store(1);
    int before = g_startups.load();
    // Never below 0: an unbalanced clean-up must not make the next start-up a no-op.
    while (before > 0 && !g_startups.compare_exchange_weak(before, before - 1)) {
    }
    // The result is the count before this release, except that the last release gives 0: with
    // three starts open, successive calls return 3, 2 and 0.
    if (before == 1)
        return 0; // the last start released; nothing to tear down on POSIX
    return before > 0 ? before : 0;
}

net_addrlist* net_getaddrinfo(const char* host, const char* service, int flags) {
    trace(2, "net_getaddrinfo(%s,%s)", nz(host), nz(service));
    char bracketed[kMaxHost + 1];
    if (host != nullptr && unbracket(host, bracketed, sizeof bracketed) != nullptr) {
        host = bracketed;
        flags |= NET_GAI_IPV6 | NET_GAI_NUMERICHOST;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // IPv6 wins when both family flags are set, which lets a bracketed host override a caller's
    // IPv4 flag.
    hints.ai_family = (flags & NET_GAI_IPV6) ? AF_INET6 : (flags & NET_GAI_IPV4) ? AF_INET : AF_UNSPEC;
    if (flags & NET_GAI_NUMERICHOST)
        hints.ai_flags |= AI_NUMERICHOST;
    if (flags & NET_GAI_NUMERICSERV)
        hints.ai_flags |= AI_NUMERICSERV;

    host = resolver_host(host);
    const char* shown_host = host ? host : "";
    // getaddrinfo fails when host and service are both null, so port "0" stands in and a local
    // host alone still yields addresses.
    if (host == nullptr && (service == nullptr || service[0] == '\0'))
        service = "0";
    char port[16];
    const char* serv = (flags & NET_GAI_NUMERICSERV) ? service : resolve_service(service, port, sizeof port);

    addrinfo* result = nullptr;
    int rc = getaddrinfo(host, serv, &hints, &result);
    if (rc != 0) {
        trace_gai_error(0, "net_getaddrinfo:", rc);
        trace(0, "net_getaddrinfo: unable to resolve host or service %s:%s", shown_host,
              service ? service : "");
        return nullptr;
    }
    net_addrlist* head = nullptr;
    // tail points at the link to fill next, which keeps the resolver's order without walking the
    // list.
    net_addrlist** tail = &head;
    for (addrinfo* ai = result; ai != nullptr; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET && ai->ai_family != AF_INET6)
            continue;
        net_log_addrinfo(ai);
        auto* node = new (std::nothrow) net_addrlist{static_cast<int32_t>(ai->ai_addrlen), nullptr, nullptr};
        if (node != nullptr)
            node->addr = static_cast<sockaddr*>(std::malloc(ai->ai_addrlen));
        // The new node is not linked yet, so it is deleted separately from the list built so far;
        // the resolver's list must be freed on this path too.
        if (node == nullptr || node->addr == nullptr) {
            int err = errno;
            trace(0, "net_getaddrinfo: memory allocation failed [%d] L%d", err, __LINE__);
            delete node;
            net_free_addrlist(head);
            freeaddrinfo(result);
            return nullptr;
        }
        std::memcpy(node->addr, ai->ai_addr, ai->ai_addrlen);
        *tail = node;
        tail = &node->next;
    }
    freeaddrinfo(result);
    return head;
}

void net_free_addrlist(net_addrlist* list) {
    while (list != nullptr) {
        net_addrlist* next = list->next;
        std::free(list->addr);
        delete list;
        list = next;
    }
}

void net_log_addrlist(int letter, int level, const net_addrlist* list, int flags) {
    if (!gdebug_enabled(letter, level))
        return;
    int number = 1;
    for (const net_addrlist* e = list; e != nullptr; e = e->next, ++number) {
        char text[128];
        const char* t =
            net_format_addr("addrinfo", e->addr, e->addrlen, flags | NET_ADDR_NUMERICHOST, text, sizeof text);
        gdebug_printf(letter, level, " [%d] %s", number, t ? t : "");
    }
}

int net_addrlist_match(const net_addrlist* a, const net_addrlist* b) {
    for (const net_addrlist* x = a; x != nullptr; x = x->next)
        for (const net_addrlist* y = b; y != nullptr; y = y->next)
            if (same_address(x, y))
                return 1;
    return 0;
}
