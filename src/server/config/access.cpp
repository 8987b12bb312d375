// Address rules: entry parsing with name resolution, and judging a connected peer.
#include "server/config/access.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/gdebug.h"

namespace {

// A whole decimal number from lo to hi (digits only).
bool parse_number(const char* text, int lo, int hi, int& out) {
    if (text[0] == '\0' || std::strlen(text) > 3)
        return false;
    int n = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        n = n * 10 + (*p - '0');
    }
    if (n < lo || n > hi)
        return false;
    out = n;
    return true;
}

// Four decimal numbers 0..255 separated by dots, without leading zeros (which some readers take
// for octal), as a value in host order.
bool parse_dotted(const char* text, uint32_t& mask) {
    uint32_t value = 0;
    const char* p = text;
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && *p++ != '.')
            return false;
        char digits[4] = {};
        int n = 0;
        while (*p >= '0' && *p <= '9' && n < 3)
            digits[n++] = *p++;
        int byte;
        if (n == 0 || (n > 1 && digits[0] == '0') || !parse_number(digits, 0, 255, byte))
            return false;
        value = (value << 8) | static_cast<uint32_t>(byte);
    }
    if (*p != '\0')
        return false;
    mask = value;
    return true;
}

// A mask of 1 to 32 one bits from the top and zero bits after them: what a prefix length of 1
// to 32 means. 0.0.0.0 is refused as /0 is, and a mask with a gap has no prefix length.
bool contiguous_mask(uint32_t mask) {
    uint32_t low = ~mask;
    return mask != 0 && (low & (low + 1)) == 0;
}

// Text that is no dotted-decimal address but that the name look-up would still read as an IPv4
// address: digits and dots alone (127.000.000.010 in octal, 127.1, 2130706433) or any other
// numeric spelling it takes (0x7f.1, 017.1).
bool other_ipv4_spelling(const char* text) {
    if (text[0] != '\0' && std::strspn(text, "0123456789.") == std::strlen(text))
        return true;
    in_addr a4;
    return inet_aton(text, &a4) != 0;
}

// ":<digits>" and nothing after: the port of an entry written as "address:port", which names a
// service, never a set of hosts.
bool port_after(const char* colon) {
    return colon[0] == ':' && colon[1] != '\0' &&
           std::strspn(colon + 1, "0123456789") == std::strlen(colon + 1);
}

int leading_ones(uint32_t mask) {
    int n = 0;
    while (n < 32 && (mask & (0x80000000u >> n)) != 0)
        ++n;
    return n;
}

// Traces the message of a malformed entry (text, and what to write instead where it says): -1.
int malformed(const char* format, const char* text, const char* instead = "") {
    gdebug_printf('C', 0, format, text, instead);
    return -1;
}

std::string dotted(const unsigned char* bytes) {
    char text[INET_ADDRSTRLEN];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

// An IPv6 literal that stands for IPv4 hosts. A mapped one (::ffff:a.b.c.d) becomes the IPv4 rule
// it names, so that it matches the same peers on an IPv4 socket as on an IPv6 one; a compatible
// one (::a.b.c.d), which no peer ever has, and a mapped prefix that reaches beyond the mapped
// addresses are refused with the IPv4 spelling to write. 0 when the literal is plain IPv6 or was
// made IPv4, -1 when refused (traced).
int ipv4_in_ipv6(const in6_addr& a6, const std::string& whole, CfgAccessRule& rule) {
    const bool mapped = IN6_IS_ADDR_V4MAPPED(&a6);
    // ::2 to ::ff:ffff lie in 0.0.0.0/8, which holds no IPv4 host: they stay plain IPv6.
    const bool compatible = IN6_IS_ADDR_V4COMPAT(&a6) && a6.s6_addr[12] != 0;
    if (!mapped && !(compatible && (rule.order == 0 || rule.order > 96)))
        return 0;
    const std::string host = dotted(a6.s6_addr + 12);
    const std::string ipv4 =
        rule.order > 96 && rule.order < 128 ? host + "/" + std::to_string(rule.order - 96) : host;
    if (!mapped)
        return malformed("Bad ipv6 address specification: %s (the IPv4-compatible form is obsolete and no "
                         "peer has it: write %s)",
                         whole.c_str(), ipv4.c_str());
    if (rule.order != 0 && rule.order <= 96)
        return malformed("Bad ipv6 subnet specification: %s (an IPv4-mapped address names IPv4 hosts: its "
                         "prefix length is 97 to 128)",
                         whole.c_str());
    rule.af = 4;
    rule.order = rule.order == 0 ? 0 : rule.order - 96;
    rule.ipv4_mask = rule.order == 0 ? 0 : 0xFFFFFFFFu << (32 - rule.order);
    rule.host = host;
    return 0;
}

// The unspecified address (0.0.0.0, ::) as a single host: no peer ever has it, so an entry
// naming it would guard nothing.
bool unspecified_host(const CfgAccessRule& rule) {
    if (rule.af == 4) {
        in_addr a4;
        return inet_pton(AF_INET, rule.host.c_str(), &a4) == 1 && a4.s_addr == 0 &&
               (rule.order == 0 || rule.order == 32);
    }
    in6_addr a6;
    return rule.af == 6 && inet_pton(AF_INET6, rule.host.c_str(), &a6) == 1 && IN6_IS_ADDR_UNSPECIFIED(&a6) &&
           (rule.order == 0 || rule.order == 128);
}

// The first bits bits of a and b equal.
bool same_prefix(const unsigned char* a, const unsigned char* b, int bits) {
    for (int i = 0; bits > 0; ++i, bits -= 8) {
        const unsigned mask = bits >= 8 ? 0xFFu : (0xFFu << (8 - bits)) & 0xFFu;
        if ((a[i] & mask) != (b[i] & mask))
            return false;
    }
    return true;
}

// Whether a rule's addresses are IPv4 ones: a literal's own family, a name's by its prefix length
// (1 to 32 asks for IPv4 addresses only); a name without one may have either.
bool ipv4_rule(const CfgAccessRule& rule) {
    return rule.af == 4 || (rule.af == 0 && rule.order >= 1 && rule.order <= 32);
}

} // namespace

std::string cfg_access_ipv4_hosts(const CfgAccessRule& rule) {
    // ::ffff:0:0, the start of the IPv4-mapped addresses ::ffff:0:0/96.
    static const unsigned char kMapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0};
    if (!rule.has_host || ipv4_rule(rule))
        return "";
    const int bits = rule.order == 0 ? 128 : rule.order;
    for (const net_addrlist* e = rule.addresses.get(); e != nullptr; e = e->next) {
        if (e->addr == nullptr || e->addr->sa_family != AF_INET6)
            continue;
        const unsigned char* a = reinterpret_cast<const sockaddr_in6*>(e->addr)->sin6_addr.s6_addr;
        if (bits <= 96 && same_prefix(a, kMapped, bits))
            return "0.0.0.0/0, every IPv4 host";
        if (bits > 96 && same_prefix(a, kMapped, 96)) {
            unsigned char net[4];
            const uint32_t mask = bits == 128 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> (bits - 96));
            for (int i = 0; i < 4; ++i)
                net[i] = static_cast<unsigned char>(a[12 + i] & (mask >> (24 - 8 * i)));
            return dotted(net) + "/" + std::to_string(bits - 96);
        }
    }
    return "";
}

int CfgAccess::Add(char* text, bool allow) {
    if (text == nullptr || text[0] == '\0')
        return 0;
    // The parse cuts the text; a message shows the entry as written.
    const std::string whole = text;
    CfgAccessRule rule;
    rule.type = allow ? CFG_ACCESS_ALLOW : CFG_ACCESS_DENY;
    int gai_flags = 0;
    char* close = text[0] == '[' ? std::strchr(text + 1, ']') : nullptr;
    if (strcasecmp(text, "ALL") == 0) {
        // Matches every peer.
    } else if (close != nullptr) {
        *close = '\0';
        char* host = text + 1;
        in6_addr a6;
        if (inet_pton(AF_INET6, host, &a6) != 1)
            return malformed("Bad ipv6 address specification: %s", whole.c_str());
        char* p = close + 1;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (port_after(p))
            return malformed("Bad ipv6 address specification: %s (an address with a port: an entry names "
                             "hosts only, write [%s])",
                             whole.c_str(), host);
        if (*p != '\0' && (*p != '/' || !parse_number(p + 1, 1, 128, rule.order)))
            return malformed("Bad ipv6 subnet specification: %s", whole.c_str());
        rule.af = 6;
        rule.has_host = true;
        rule.host = host;
        if (ipv4_in_ipv6(a6, whole, rule) != 0)
            return -1;
    } else {
        char* slash = std::strchr(text, '/');
        const char* suffix = nullptr;
        if (slash != nullptr) {
            *slash = '\0';
            suffix = slash + 1;
        }
        in_addr a4;
        if (inet_pton(AF_INET, text, &a4) == 1) {
            rule.af = 4;
            if (suffix != nullptr) {
                if (parse_dotted(suffix, rule.ipv4_mask)) {
                    if (!contiguous_mask(rule.ipv4_mask))
                        return malformed("Bad ipv4 subnet specification: %s (a mask is 1 to 32 one bits from "
                                         "the top, as a prefix length is 1 to 32)",
                                         whole.c_str());
                    rule.order = leading_ones(rule.ipv4_mask);
                } else if (parse_number(suffix, 1, 32, rule.order)) {
                    rule.ipv4_mask = 0xFFFFFFFFu << (32 - rule.order);
                } else {
                    return malformed("Bad ipv4 subnet specification: %s", whole.c_str());
                }
            }
        } else if (const char* colon = std::strchr(text, ':');
                   colon != nullptr && colon != text && port_after(colon)) {
            const std::string host(text, static_cast<std::size_t>(colon - text));
            return malformed("Bad address specification: %s (an address with a port: an entry names hosts "
                             "only, write %s)",
                             whole.c_str(), host.c_str());
        } else if (other_ipv4_spelling(text)) {
            return malformed("Bad ipv4 address specification: %s (an address is four decimal numbers 0 to "
                             "255 without leading zeros)",
                             whole.c_str());
        } else if (text[0] != '[' && std::strchr(text, ':') != nullptr) {
            // An IPv6 address without brackets: read as exactly as one in brackets, never looked up.
            in6_addr a6;
            if (inet_pton(AF_INET6, text, &a6) != 1)
                return malformed("Bad ipv6 address specification: %s", whole.c_str());
            if (suffix != nullptr && !parse_number(suffix, 1, 128, rule.order))
                return malformed("Bad ipv6 subnet specification: %s", whole.c_str());
            rule.af = 6;
            rule.host = text;
            if (ipv4_in_ipv6(a6, whole, rule) != 0)
                return -1;
        } else {
            bool alnum = (text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z') ||
                         (text[0] >= '0' && text[0] <= '9');
            if (!alnum)
                return malformed("Bad address specification: %s", whole.c_str());
            if (suffix != nullptr &&
                !(parse_number(suffix, 1, 32, rule.order) || parse_number(suffix, 64, 128, rule.order)))
                return malformed("Bad subnet specification: %s", whole.c_str());
            gai_flags = rule.order == 0 ? 0 : rule.order <= 32 ? NET_GAI_IPV4 : NET_GAI_IPV6;
        }
        rule.has_host = true;
        if (rule.host.empty())
            rule.host = text;
    }
    // A literal is never looked up, and keeps its own family.
    if (rule.af != 0)
        gai_flags = (rule.af == 4 ? NET_GAI_IPV4 : NET_GAI_IPV6) | NET_GAI_NUMERICHOST;
    if (rule.has_host && unspecified_host(rule))
        return malformed("Bad address specification: %s (the unspecified address is no host: no peer has it, "
                         "so the entry would match none)",
                         whole.c_str());
    gdebug_printf('C', 2, "CfgAccess: type=%d, af=%d, order=%d, ipv4mask=%x, name=%s", rule.type, rule.af,
                  rule.order, rule.ipv4_mask, rule.has_host ? rule.host.c_str() : "<NULL>");
    if (rule.has_host) {
        gdebug_printf('D', 2, "CfgAccess::Add: host = %s, order = %d", rule.host.c_str(), rule.order);
        rule.addresses.reset(net_getaddrinfo(rule.host.c_str(), nullptr, gai_flags));
        if (!rule.addresses)
            return 1; // the caller says where the entry stands

        net_log_addrlist('D', 2, rule.addresses.get(), NET_ADDR_NUMERICHOST);
    }
    rules_.push_back(std::move(rule));
    return 0;
}

int CfgAccess::Allowed(int socket) const {
    if (rules_.empty())
        return 1;
    sockaddr_storage peer{};
    int len = 0;
    int family = net_peer_sockaddr(socket, &peer, sizeof peer, &len);
    if (family < 0)
        return -1;
    if (gdebug_enabled('D', 3)) {
        std::string hex;
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&peer);
        char two[3];
        for (int i = 0; i < len && i < static_cast<int>(sizeof peer); ++i) {
            std::snprintf(two, sizeof two, "%02x", bytes[i]);
            hex += two;
        }
        gdebug_printf('D', 2, "CfgAccess::Allowed: af=%d, len=%d", family, len);
        gdebug_printf('D', 2, "%s", hex.c_str());
    }
    // An IPv4 peer is judged by its IPv4-mapped form (::ffff:a.b.c.d) on every socket, as a peer
    // on an IPv6 socket that takes IPv4 too has it: an IPv6 prefix that covers the mapped addresses
    // then names it whatever the sockets, and an IPv4 rule weighs as its mapped form (127.0.0.0/8
    // as ::ffff:127.0.0.0/104), so the more exact entry decides across the two families.
    if (family == AF_INET) {
        const sockaddr_in v4 = *reinterpret_cast<const sockaddr_in*>(&peer);
        sockaddr_in6 mapped{};
        mapped.sin6_family = AF_INET6;
        mapped.sin6_port = v4.sin_port;
        mapped.sin6_addr.s6_addr[10] = 0xFF;
        mapped.sin6_addr.s6_addr[11] = 0xFF;
        std::memcpy(mapped.sin6_addr.s6_addr + 12, &v4.sin_addr, 4);
        peer = sockaddr_storage{};
        std::memcpy(&peer, &mapped, sizeof mapped);
        family = AF_INET6;
    }
    const sockaddr* addr = reinterpret_cast<const sockaddr*>(&peer);
    const bool ipv4_peer =
        family == AF_INET6 && IN6_IS_ADDR_V4MAPPED(&reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_addr);
    int allow = -1, deny = -1;
    for (const CfgAccessRule& rule : rules_) {
        gdebug_printf('D', 2, "testing entry: type=%d, af=%d, order=%d", rule.type, rule.af, rule.order);
        int weight = 0;
        if (rule.has_host) {
            if (!net_addr_allowed(rule.addresses.get(), addr, rule.order, rule.ipv4_mask))
                continue;
            weight = rule.order == 0 ? 128 : ipv4_peer && ipv4_rule(rule) ? 96 + rule.order : rule.order;
        }
        gdebug_printf('D', 2, "matching entry: type=%d, af=%d, order=%d (%s)", rule.type, rule.af, rule.order,
                      rule.has_host ? rule.host.c_str() : "ALL");
        int& side = rule.type == CFG_ACCESS_ALLOW ? allow : deny;
        if (weight > side)
            side = weight;
        gdebug_printf('D', 2, "allow = %d, deny = %d", allow, deny);
    }
    return deny < allow ? 1 : 0;
}

const CfgAccessRule* CfgAccess::Item(int index) const {
    if (index < 0 || index >= Count())
        return nullptr;
    return &rules_[static_cast<std::size_t>(index)];
}
