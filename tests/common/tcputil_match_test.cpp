// TCP layer: prefix comparison of addresses and the access test against address lists,
// including IPv4 peers that arrive as IPv4-mapped IPv6 addresses.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/un.h>

#include <cstring>
#include <string>

#include "common/tcputil.h"
#include "support/trace_capture.h"

namespace {

// A socket address from text: an IPv6 text when it holds ':', else IPv4.
struct Addr {
    sockaddr_storage ss{};
    explicit Addr(const char* text, uint16_t port = 0) {
        if (std::strchr(text, ':')) {
            auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
            a->sin6_family = AF_INET6;
            a->sin6_port = htons(port);
            EXPECT_EQ(inet_pton(AF_INET6, text, &a->sin6_addr), 1) << text;
        } else {
            auto* a = reinterpret_cast<sockaddr_in*>(&ss);
            a->sin_family = AF_INET;
            a->sin_port = htons(port);
            EXPECT_EQ(inet_pton(AF_INET, text, &a->sin_addr), 1) << text;
        }
    }
    const sockaddr* sa() const { return reinterpret_cast<const sockaddr*>(&ss); }
    int len() const { return ss.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in); }
};

struct CmpCase {
    const char* x;
    const char* y;
    int prefix;
    uint32_t mask;
    int expected;
};

const CmpCase kCmpCases[] = {
    // IPv4: prefix 0 and 32 (and anything outside 1-31) compare the whole address.
    {"10.1.2.3", "10.1.2.4", 0, 0, -1},
    {"10.1.2.3", "10.1.2.4", 32, 0, -1},
    {"10.1.2.4", "10.1.2.3", 32, 0, 1},
    {"10.1.2.3", "10.1.2.3", 0, 0, 0},
    {"10.1.2.3", "10.1.2.4", 99, 0, -1},
    // 24 ignores the last byte, 16 the last two, 31 only the lowest bit.
    {"10.1.2.3", "10.1.2.200", 24, 0, 0},
    {"10.1.2.3", "10.1.3.3", 24, 0, -1},
    {"10.1.9.9", "10.1.2.3", 16, 0, 0},
    {"10.1.2.2", "10.1.2.3", 31, 0, 0},
    {"10.1.2.1", "10.1.2.2", 31, 0, -1},
    {"128.0.0.0", "1.2.3.4", 1, 0, 1},
    // An explicit mask wins over the prefix.
    {"10.1.9.9", "10.1.2.3", 32, 0xFFFF0000u, 0},
    {"10.1.9.9", "10.1.2.3", 32, 0xFFFFFF00u, 1},
    // Compared in host order: 9.255.0.0 sorts before 10.0.0.0.
    {"9.255.0.0", "10.0.0.0", 0, 0, -1},
    // IPv6: 60 compares seven bytes and the top four bits of the eighth.
    {"2001:db8:1:20f::1", "2001:db8:1:200::2", 60, 0, 0},
    {"2001:db8:1:21f::1", "2001:db8:1:200::2", 60, 0, 1},
    {"2001:db8:1:100::", "2001:db8:1:200::", 60, 0, -1},
    {"2001:db8::1", "2001:db8::2", 0, 0, -1},
    {"2001:db8::1", "2001:db8::2", 128, 0, -1},
    {"2001:db8::1", "2001:db8::2", 200, 0, -1},
    {"2001:db8::1", "2001:db8::1", 0, 0, 0},
    {"2001:db8::1", "2001:db8::ffff", 112, 0, 0},
    {"2001:db9::", "2001:db8::", 32, 0, 1},
    {"fe00::", "fe80::", 8, 0, 0},
    {"fe00::", "fe80::", 9, 0, -1},
    {"fe80::", "fec0::", 9, 0, 0},
    {"fe80::", "fec0::", 10, 0, -1},
    // Different families: the lower family number sorts first.
    {"10.0.0.1", "::1", 0, 0, -1},
    {"::1", "10.0.0.1", 0, 0, 1},
};

TEST(TcpMatch, HostaddrCmpTable) {
    for (const auto& c : kCmpCases) {
        Addr x(c.x), y(c.y);
        EXPECT_EQ(hostaddr_cmp(x.sa(), y.sa(), c.prefix, c.mask), c.expected)
            << c.x << " vs " << c.y << " /" << c.prefix << " mask " << std::hex << c.mask;
    }
}

TEST(TcpMatch, PortsAreNotCompared) {
    Addr a("10.1.2.3", 80), b("10.1.2.3", 8080), c("::1", 1), d("::1", 2);
    EXPECT_EQ(hostaddr_cmp(a.sa(), b.sa(), 0, 0), 0);
    EXPECT_EQ(hostaddr_cmp(c.sa(), d.sa(), 0, 0), 0);
}

TEST(TcpMatch, CompareTraces) {
    vrex_test::TraceCapture capture("X2");
    Addr a("10.1.2.3"), b("10.1.2.4");
    hostaddr_cmp(a.sa(), b.sa(), 24, 0);
    EXPECT_EQ(capture.text(), "X2: hostaddr_cmp(ipv4/ffffff00)\nX2: x = 0a010203\nX2: y = 0a010204\n");
    vrex_test::TraceCapture v6("X2");
    Addr c("2001:db8:1:20f::1"), d("2001:db8:1:200::2");
    hostaddr_cmp(c.sa(), d.sa(), 60, 0);
    EXPECT_EQ(v6.text(), "X2: hostaddr_cmp(ipv6/60)\n"
                         "X2: x = 20010db80001020f0000000000000001\n"
                         "X2: y = 20010db8000102000000000000000002\n"
                         "X2: o = 7 (m=4)\n");
}

// An access list built the way the server builds it: resolved numeric texts.
struct AccessList {
    net_addrlist* head = nullptr;
    explicit AccessList(std::initializer_list<const char*> hosts) {
        net_addrlist** tail = &head;
        for (const char* h : hosts) {
            *tail = net_getaddrinfo(h, nullptr, NET_GAI_NUMERICHOST);
            EXPECT_NE(*tail, nullptr) << h;
            while (*tail)
                tail = &(*tail)->next;
        }
    }
    ~AccessList() { net_free_addrlist(head); }
};

TEST(TcpMatch, AddrAllowedTable) {
    struct Case {
        const char* peer;
        int prefix;
        int expected;
    };
    AccessList list({"10.1.0.0", "2001:db8::"});
    const Case cases[] = {
        {"10.1.2.3", 16, 1},
        {"10.2.2.3", 16, 0},
        {"::ffff:10.1.2.3", 16, 1}, // IPv4 peer arriving on an IPv6 socket
        {"::ffff:10.2.2.3", 16, 0},
        {"::ffff:10.1.0.0", 0, 1}, // prefix 0: the whole address
        {"::ffff:10.1.0.1", 0, 0},
        {"2001:db8:5::1", 32, 1},
        {"2001:db9::1", 32, 0},
        {"::10.1.2.3", 16, 0}, // IPv4-compatible, not mapped: no IPv4 match
        {"::1", 128, 0},
    };
    for (const auto& c : cases) {
        Addr peer(c.peer, 4321);
        EXPECT_EQ(net_addr_allowed(list.head, peer.sa(), c.prefix, 0), c.expected)
            << c.peer << "/" << c.prefix;
    }
    Addr any("10.1.2.3");
    EXPECT_EQ(net_addr_allowed(nullptr, any.sa(), 0, 0), 0);
    EXPECT_EQ(net_addr_allowed(list.head, nullptr, 0, 0), 0);
}

TEST(TcpMatch, LocalSocketPeerMatchesLoopbackEntries) {
    sockaddr_un un{};
    un.sun_family = AF_UNIX;
    const auto* peer = reinterpret_cast<const sockaddr*>(&un);
    AccessList v4({"127.0.0.1"}), v6({"::1"}), other({"10.0.0.1", "::2"});
    EXPECT_EQ(net_addr_allowed(v4.head, peer, 0, 0), 1);
    EXPECT_EQ(net_addr_allowed(v6.head, peer, 0, 0), 1);
    EXPECT_EQ(net_addr_allowed(other.head, peer, 0, 0), 0);
}

} // namespace
