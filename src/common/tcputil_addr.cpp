// TCP layer: socket addresses as text, and matching peers against access lists by prefix.

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/tcputil.h"
#include "common/tcputil_internal.h"

using namespace tcputil_detail;

namespace {

// Reads the local or peer address of a socket, renders it through getnameinfo as host, port or
// both, and compares addresses by leading bits. Both socket look-ups share one helper that ends in
// net_format_addr, whose result lies in the caller's area or in a per-thread one. net_addr_allowed
// walks a linked list and leaves each IP comparison to hostaddr_cmp, which picks the IPv4 or IPv6
// routine by family. Ports take no part in any comparison.
constexpr std::size_t kAddrTextSize = 1057;

// Ports are stored in network byte order, hence ntohs. A family without ports, such as AF_UNIX,
// gives 0.
uint16_t port_of(const sockaddr* sa) {
    if (sa->sa_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(sa)->sin_port);
    if (sa->sa_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(sa)->sin6_port);
    return 0;
}

const unsigned char* v6_bytes(const sockaddr* sa) {
    return reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr.s6_addr;
}

// Host order puts the first address byte in the top bits, so a prefix mask covers the leading
// bytes and < orders addresses numerically.
uint32_t v4_host_order(const sockaddr* sa) {
    return ntohl(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr);
}

// Each snprintf writes two digits and a terminator that the next pair overwrites; the last one
// lands on out[32], which is why 33 bytes are needed.
void hex16(const unsigned char* b, char out[33]) {
    for (int i = 0; i < 16; ++i)
        std::snprintf(out + 2 * i, 3, "%02x", b[i]);
}

int compare_v4(const sockaddr* x, const sockaddr* y, int prefix, uint32_t mask) {
    // A non-zero mask wins over the prefix. Prefix 24 gives ~0u << 8, which is 0xFFFFFF00. Values
    // outside 1 to 31 compare the whole address, which also avoids a shift by 32, undefined for a
    // 32-bit value.
    if (mask == 0)
        mask = (prefix >= 1 && prefix <= 31) ? ~0u << (32 - prefix) : ~0u;
    uint32_t a = v4_host_order(x) & mask;
    uint32_t b = v4_host_order(y) & mask;
    trace(2, "hostaddr_cmp(ipv4/%x)", mask);
    trace(2, "x = %08x", v4_host_order(x));
    trace(2, "y = %08x", v4_host_order(y));
    return a < b ? -1 : a > b ? 1 : 0;
}

int compare_v6(const sockaddr* x, const sockaddr* y, int prefix) {
    // A prefix outside 1 to 128, 0 included, means the whole address.
    int bits = (prefix >= 1 && prefix <= 128) ? prefix : 128;
    const unsigned char* a = v6_bytes(x);
    const unsigned char* b = v6_bytes(y);
    if (trace_enabled(2)) {
        char ha[33], hb[33];
        hex16(a, ha);
        hex16(b, hb);
        trace(2, "hostaddr_cmp(ipv6/%d)", prefix);
        trace(2, "x = %s", ha);
        trace(2, "y = %s", hb);
    }
    int o = 0;
    // Whole bytes first, then the leftover bits. Prefix 20 compares bytes 0 and 1 and leaves o = 2
    // and bits = 4, so the mask below becomes 0xF0 and only the upper half of byte 2 counts.
    for (; bits >= 8; ++o, bits -= 8) {
        if (a[o] != b[o])
            return a[o] < b[o] ? -1 : 1;
    }
    // After a full 128-bit match o is 16, one past the last byte, so a[o] must not be read.
    if (o < 16) {
        trace(2, "o = %d (m=%d)", o, bits);
        if (bits > 0) {
            unsigned m = (0xFFu << (8 - bits)) & 0xFFu;
            unsigned ma = a[o] & m;
            unsigned mb = b[o] & m;
            if (ma != mb)
                return ma < mb ? -1 : 1;
        }
    }
    return 0;
}

bool is_v4_mapped(const sockaddr* sa) {
    if (sa->sa_family != AF_INET6)
        return false;
    // Ten zero bytes and two 0xFF bytes mark an IPv4 address carried in IPv6 form; the IPv4
    // address is the remaining four bytes.
    static const unsigned char kPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    return std::memcmp(v6_bytes(sa), kPrefix, sizeof kPrefix) == 0;
}

bool is_v4_loopback(const sockaddr* sa) {
    return v4_host_order(sa) == INADDR_LOOPBACK;
}

bool is_v6_loopback(const sockaddr* sa) {
    return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr);
}

// Address of a socket from getsockname or getpeername, then as text.
const char* socket_addr_text(bool peer, int sock, int flags, uint16_t* port, char* area, int size) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    auto* sa = reinterpret_cast<sockaddr*>(&ss);
    int rc = peer ? getpeername(sock, sa, &len) : getsockname(sock, sa, &len);
    if (rc != 0) {
        int err = errno;
        // With NET_ADDR_NOTCONN_OK an unconnected socket is an expected case: nothing is traced
        // and the port is set to 1. On other failures the port is left untouched.
        if (peer && err == ENOTCONN && (flags & NET_ADDR_NOTCONN_OK)) {
            if (port != nullptr)
                *port = 1;
            return nullptr;
        }
        trace_errno(0, peer ? "net_peer_addr: getpeername failed" : "net_local_addr: getsockname failed",
                    err);
        return nullptr;
    }
    if (port != nullptr)
        *port = port_of(sa);
    return net_format_addr(peer ? "net_peer_addr" : "net_local_addr", sa, static_cast<int>(len), flags, area,
                           size);
}

} // namespace

// Returns area, the per-thread area, or null when there is no address, the look-up fails or size
// is not positive. A size too small for the text cuts it.
const char* net_format_addr(const char* name, const sockaddr* addr, int addrlen, int flags, char* area,
                            int size) {
    if (addr == nullptr || addrlen <= 0)
        return nullptr;
    trace_addr_bytes(name, addr, addrlen);
    int ni = NI_NUMERICSERV;
    if (flags & NET_ADDR_NUMERICHOST)
        ni |= NI_NUMERICHOST;
    if (!(flags & NET_ADDR_FQDN))
        ni |= NI_NOFQDN;
    char host[NI_MAXHOST] = "";
    char serv[NI_MAXSERV] = "";
    bool want_host = !(flags & NET_ADDR_NOHOST);
    bool want_serv = !(flags & NET_ADDR_NOSERV);
    // A part that is not wanted is passed as null with length 0, so getnameinfo skips it. Unless
    // NET_ADDR_NUMERICHOST is set, asking for the host may wait on a name server.
    int rc =
        getnameinfo(addr, static_cast<socklen_t>(addrlen), want_host ? host : nullptr,
                    want_host ? sizeof host : 0, want_serv ? serv : nullptr, want_serv ? sizeof serv : 0, ni);
    if (rc != 0) {
        char what[128];
        std::snprintf(what, sizeof what, "%s: getnameinfo failed", name ? name : "");
        trace_gai_error(0, what, rc);
        return nullptr;
    }
    // Without an area of the caller's the text lies in the calling thread's own area.
    thread_local char own_area[kAddrTextSize];
    // The size passed along with a null area is ignored. The per-thread text is overwritten by the
    // same thread's next call without an area, so a caller that needs two texts must copy the
    // first.
    if (area == nullptr) {
        area = own_area;
        size = static_cast<int>(sizeof own_area);
    }
    if (size <= 0)
        return nullptr;
    // Large enough for the longest parts: 1024 host characters, two brackets, a colon and 31
    // service characters make 1058 plus the terminator, so len is the true length and the later
    // appends stay in bounds.
    char text[NI_MAXHOST + NI_MAXSERV + 4];
    // Only a numeric IPv6 host contains a colon; the brackets keep it apart from the port, as in
    // "[::1]:8471".
    const char* fmt_host = std::strchr(host, ':') ? "[%s]" : "%s";
    int len = want_host ? std::snprintf(text, sizeof text, fmt_host, host) : 0;
    if (want_host && want_serv)
        len += std::snprintf(text + len, sizeof text - len, ":");
    if (want_serv)
        len += std::snprintf(text + len, sizeof text - len, "%s", serv);
    return copy_cut(area, static_cast<std::size_t>(size), text, static_cast<std::size_t>(len));
}

const char* net_local_addr(int socket, int flags, uint16_t* port, char* area, int size) {
    return socket_addr_text(false, socket, flags, port, area, size);
}

const char* net_peer_addr(int socket, int flags, uint16_t* port, char* area, int size) {
    return socket_addr_text(true, socket, flags, port, area, size);
}

// Returns the address family, or -1. The length is stored before dest is checked, so a caller
// whose buffer is too small still learns the size needed.
int net_peer_sockaddr(int socket, void* dest, int size, int* out_len) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&ss), &len) != 0) {
        trace_errno(0, "net_peer_sockaddr: getpeername failed", errno);
        return -1;
    }
    if (out_len != nullptr)
        *out_len = static_cast<int>(len);
    if (dest == nullptr || size < 0 || static_cast<socklen_t>(size) < len)
        return -1;
    std::memcpy(dest, &ss, len);
    return ss.ss_family;
}

// Neither address may be null. Different families are ordered by family number, and ipv4_mask has
// no effect on an IPv6 pair.
int hostaddr_cmp(const sockaddr* x, const sockaddr* y, int prefix, uint32_t ipv4_mask) {
    if (x->sa_family != y->sa_family)
        return x->sa_family < y->sa_family ? -1 : 1;
    if (x->sa_family == AF_INET)
        return compare_v4(x, y, prefix, ipv4_mask);
    if (x->sa_family == AF_INET6)
        return compare_v6(x, y, prefix);
    return 1; // other families never compare equal
}

// Returns 1 at the first matching entry, else 0, so an empty list or a null peer admits nobody.
// The same prefix serves both families: 64 covers half of an IPv6 address but is out of range for
// IPv4 and demands an exact match there.
int net_addr_allowed(const net_addrlist* list, const sockaddr* peer, int prefix, uint32_t ipv4_mask) {
    if (peer == nullptr)
        return 0;
    for (const net_addrlist* e = list; e != nullptr; e = e->next) {
        const sockaddr* entry = e->addr;
        // A listener that takes both families reports IPv4 clients in mapped form. The embedded
        // address is unpacked so that it can match an IPv4 entry, with the prefix counted from the
        // start of its 32 bits.
        if (entry->sa_family == AF_INET && is_v4_mapped(peer)) {
            sockaddr_in v4{};
            v4.sin_family = AF_INET;
            v4.sin_port = reinterpret_cast<const sockaddr_in6*>(peer)->sin6_port;
            std::memcpy(&v4.sin_addr, v6_bytes(peer) + 12, 4);
            if (hostaddr_cmp(entry, reinterpret_cast<const sockaddr*>(&v4), prefix, ipv4_mask) == 0)
                return 1;
            continue;
        }
        // A Unix-domain peer has no IP address and counts as local: it matches only an entry that
        // is exactly a loopback address, whatever the prefix or mask.
        if (peer->sa_family == AF_UNIX) {
            if (entry->sa_family == AF_INET && is_v4_loopback(entry))
                return 1;
            if (entry->sa_family == AF_INET6 && is_v6_loopback(entry))
                return 1;
            continue;
        }
        if (hostaddr_cmp(entry, peer, prefix, ipv4_mask) == 0)
            return 1;
    }
    return 0;
}
