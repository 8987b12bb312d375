// TCP layer: resolution into address lists, service names, address texts, server texts of
// net_connect, trace redirection and the start-up count.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/gdebug.h"
#include "common/tcputil.h"
#include "support/trace_capture.h"
#include "tcputil_pair.h"

namespace {

// The numeric texts of every address in a list.
std::vector<std::string> texts(const net_addrlist* list) {
    std::vector<std::string> out;
    for (const net_addrlist* e = list; e; e = e->next) {
        char buf[128];
        // A failed format becomes "(null)" below, because a std::string must not be built from a
        // null pointer.
        const char* t = net_format_addr("test", e->addr, e->addrlen, NET_ADDR_NUMERICHOST, buf, sizeof buf);
        out.push_back(t ? t : "(null)");
    }
    return out;
}

TEST(TcpNames, ResolveIntoAddressLists) {
    struct Case {
        const char* host;
        const char* service;
        int flags;
        std::vector<std::string> expected;
    };
    // Numeric hosts keep the cases independent of a name server, and a null service yields port 0.
    // Comparing whole vectors also fixes the number of entries, here one per case.
    const Case cases[] = {
        {"127.0.0.1", "80", NET_GAI_NUMERICHOST, {"127.0.0.1:80"}},
        {"[::1]", "99", 0, {"[::1]:99"}},                               // brackets: IPv6, numeric host
        {"10.2.3.4", "zelvdb", NET_GAI_NUMERICHOST, {"10.2.3.4:8470"}}, // product table
        {"10.2.3.4", "vrexodbc", NET_GAI_NUMERICHOST, {"10.2.3.4:8471"}},
        {"10.2.3.4", "http", NET_GAI_NUMERICHOST, {"10.2.3.4:80"}}, // system services database
        {"10.2.3.4", nullptr, NET_GAI_NUMERICHOST, {"10.2.3.4:0"}},
        {"::ffff:10.1.2.3", "1", NET_GAI_NUMERICHOST, {"[::ffff:10.1.2.3]:1"}},
    };
    for (const auto& c : cases) {
        net_addrlist* list = net_getaddrinfo(c.host, c.service, c.flags);
        EXPECT_EQ(texts(list), c.expected) << c.host << " " << (c.service ? c.service : "(null)");
        net_free_addrlist(list);
    }
}

TEST(TcpNames, LocalhostMeansTheLoopbackAddresses) {
    // With no flags the machine may offer IPv4, IPv6 or both, so each entry is checked on its own;
    // NET_GAI_IPV4 below narrows the list to exactly one address.
    net_addrlist* list = net_getaddrinfo("localhost", nullptr, 0);
    ASSERT_NE(list, nullptr);
    for (const auto& t : texts(list))
        EXPECT_TRUE(t == "127.0.0.1:0" || t == "[::1]:0") << t;
    net_free_addrlist(list);
    net_addrlist* v4 = net_getaddrinfo("localhost", "7", NET_GAI_IPV4);
    EXPECT_EQ(texts(v4), std::vector<std::string>{"127.0.0.1:7"});
    net_free_addrlist(v4);
}

TEST(TcpNames, LocalhostListensOnEveryAddress) {
    int s = net_setup_listen("localhost", "0", NET_LISTEN_IPV4);
    ASSERT_GE(s, 0);
    char text[64];
    uint16_t port = 0;
    ASSERT_NE(net_local_addr(s, NET_ADDR_NUMERICHOST, &port, text, sizeof text), nullptr);
    EXPECT_EQ(std::string(text), "0.0.0.0:" + std::to_string(port));
    net_disconnect(s);
}

TEST(TcpNames, ResolverFailureIsTraced) {
    vrex_test::TraceCapture capture("X0");
    // NET_GAI_NUMERICHOST rules out a name lookup, so this text fails without asking a name
    // server.
    EXPECT_EQ(net_getaddrinfo("not an address", "1", NET_GAI_NUMERICHOST), nullptr);
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 2u) << capture.text();
    // The bracket opens the resolver's own error details, which may differ between systems, so the
    // comparison ends there.
    EXPECT_EQ(lines[0].rfind("X0: net_getaddrinfo: [", 0), 0u);
    EXPECT_EQ(lines[1], "X0: net_getaddrinfo: unable to resolve host or service not an address:1");
}

TEST(TcpNames, AddrlistMatch) {
    net_addrlist* a = net_getaddrinfo("10.0.0.1", "80", NET_GAI_NUMERICHOST);
    net_addrlist* b = net_getaddrinfo("10.0.0.2", "80", NET_GAI_NUMERICHOST);
    net_addrlist* c = net_getaddrinfo("10.0.0.1", "81", NET_GAI_NUMERICHOST);
    net_addrlist* d = net_getaddrinfo("10.0.0.1", "80", NET_GAI_NUMERICHOST);
    ASSERT_TRUE(a && b && c && d);
    // Each numeric lookup gives a one-entry list, so overwriting next loses no old tail. Ownership
    // of d passes to b.
    b->next = d; // b = {10.0.0.2:80, 10.0.0.1:80}
    // One shared address and port is enough: b's first entry differs from a and its second equals
    // it.
    EXPECT_EQ(net_addrlist_match(a, b), 1);
    EXPECT_EQ(net_addrlist_match(a, c), 0); // same host, other port
    EXPECT_EQ(net_addrlist_match(a, nullptr), 0);
    net_free_addrlist(a);
    net_free_addrlist(b); // frees d too
    net_free_addrlist(c);
}

TEST(TcpNames, LogAddrlist) {
    net_addrlist* list = net_getaddrinfo("10.0.0.1", "80", NET_GAI_NUMERICHOST);
    list->next = net_getaddrinfo("[::1]", "81", 0);
    vrex_test::TraceCapture capture("C2");
    // The capture enables letter C up to level 2, so the same call at level 3 adds nothing.
    // Entries are numbered from 1.
    net_log_addrlist('C', 2, list, 0);
    net_log_addrlist('C', 3, list, 0); // not enabled: nothing
    EXPECT_EQ(capture.text(), "C2:  [1] 10.0.0.1:80\nC2:  [2] [::1]:81\n");
    net_free_addrlist(list);
}

TEST(TcpNames, FormatFlagsAndCutting) {
    net_addrlist* v6 = net_getaddrinfo("[2001:db8::7]", "443", 0);
    ASSERT_NE(v6, nullptr);
    struct Case {
        int flags;
        int size;
        const char* expected;
    };
    const Case cases[] = {
        {NET_ADDR_NUMERICHOST, 64, "[2001:db8::7]:443"},
        {NET_ADDR_NUMERICHOST | NET_ADDR_NOSERV, 64, "[2001:db8::7]"},
        {NET_ADDR_NUMERICHOST | NET_ADDR_NOHOST, 64, "443"},
        {NET_ADDR_NUMERICHOST, 6, "[2001"}, // cut to the area size minus one
    };
    for (const auto& c : cases) {
        char area[64];
        const char* t = net_format_addr("f", v6->addr, v6->addrlen, c.flags, area, c.size);
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(t, c.expected);
        EXPECT_EQ(t, area);
    }
    // Without an area the text lies in the layer's own area.
    const char* own = net_format_addr("f", v6->addr, v6->addrlen, NET_ADDR_NUMERICHOST, nullptr, 0);
    ASSERT_NE(own, nullptr);
    EXPECT_STREQ(own, "[2001:db8::7]:443");
    net_free_addrlist(v6);
}

TEST(TcpNames, PeerSockaddrReportsNeededLength) {
    vrex_test::LoopbackPair p;
    ASSERT_TRUE(p.open());
    sockaddr_storage ss{};
    int len = 0;
    // Four bytes are too few, but the call still reports the full length through len, so a caller
    // can size its buffer and ask again.
    EXPECT_EQ(net_peer_sockaddr(p.server, &ss, 4, &len), -1);
    EXPECT_EQ(len, static_cast<int>(sizeof(sockaddr_in)));
    EXPECT_EQ(net_peer_sockaddr(p.server, &ss, sizeof ss, &len), AF_INET);
    EXPECT_EQ(len, static_cast<int>(sizeof(sockaddr_in)));
    uint16_t client_port = 0;
    char text[64];
    ASSERT_NE(net_local_addr(p.client, NET_ADDR_NUMERICHOST, &client_port, text, sizeof text), nullptr);
    // The peer that the server end sees must be the client's own local end; sin_port is in network
    // order, hence ntohs.
    EXPECT_EQ(ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port), client_port);
    EXPECT_EQ(std::string(text), "127.0.0.1:" + std::to_string(client_port));
}

TEST(TcpNames, PeerOfUnconnectedSocket) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    char text[64];
    {
        vrex_test::TraceCapture capture("X0");
        uint16_t port = 0;
        // With NET_ADDR_NOTCONN_OK a missing peer is an expected answer: the result is still null,
        // but port is set to 1 and no error line is written. Without the flag, the second block
        // gets a level 0 line with error 107, ENOTCONN.
        EXPECT_EQ(net_peer_addr(s, NET_ADDR_NUMERICHOST | NET_ADDR_NOTCONN_OK, &port, text, sizeof text),
                  nullptr);
        EXPECT_EQ(port, 1);
        EXPECT_EQ(capture.text(), "");
    }
    {
        vrex_test::TraceCapture capture("X0");
        EXPECT_EQ(net_peer_addr(s, NET_ADDR_NUMERICHOST, nullptr, text, sizeof text), nullptr);
        EXPECT_EQ(capture.text(),
                  "X0: net_peer_addr: getpeername failed [107] Transport endpoint is not connected\n");
    }
    close(s);
}

TEST(TcpNames, ServerTextsOfConnect) {
    // The trace line of net_connect_remote shows how the server text was split. Numeric or empty
    // hosts only, so no test waits for a name server.
    struct Case {
        const char* server;
        const char* default_service;
        const char* remote_line;
    };
    // Brackets are removed from the host, and text after the closing bracket counts as a service
    // when a colon leads it, so [::1]x falls back to the default 9. A trailing colon gives an
    // empty service instead of the default.
    const Case cases[] = {
        {"[::1]:8102", "9", "X2: net_connect_remote(::1,8102)"},
        {"[::1]", "9", "X2: net_connect_remote(::1,9)"},
        {"[::1]x", "9", "X2: net_connect_remote(::1,9)"},
        {"127.0.0.1:", "9", "X2: net_connect_remote(127.0.0.1,)"},
        {"127.0.0.1:zelvdb", "9", "X2: net_connect_remote(127.0.0.1,zelvdb)"},
        {"127.0.0.1", "vrexodbc", "X2: net_connect_remote(127.0.0.1,vrexodbc)"},
        {"::1", "9", "X2: net_connect_remote(,:1)"}, // unbracketed IPv6: split at the first colon
    };
    ASSERT_EQ(net_startup(), 0);
    for (const auto& c : cases) {
        vrex_test::TraceCapture capture("X2");
        int s = net_connect(c.server, c.default_service);
        // Whether a connection was made does not matter here: s is an open socket or -1, and
        // net_disconnect takes both.
        net_disconnect(s);
        auto lines = capture.lines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], std::string("X2: net_connect(") + c.server + "," + c.default_service + ")");
        EXPECT_EQ(lines[1], c.remote_line);
    }
}

TEST(TcpNames, ConnectToProductServiceName) {
    // Whether or not anything listens there, the name must resolve to the product's port.
    vrex_test::TraceCapture capture("X2");
    int s = net_connect_remote("127.0.0.1", "zelvdb", NET_QUIET_SILENT);
    net_disconnect(s);
    // The bytes searched for begin with family 2 in little-endian order, 0200, so a match fixes
    // both the family and the port.
    bool saw_port = false;
    for (const auto& l : capture.lines()) {
        // sockaddr_in bytes: family (2 bytes), then the port 8470 = 0x2116 in network order.
        saw_port |= l.find(" addr = (16) 02002116") != std::string::npos;
    }
    EXPECT_TRUE(saw_port) << capture.text();
}

int g_sink_enabled_calls = 0;
// Counts the questions and passes them on to gdebug_enabled, so tracing works as usual while the
// test can prove that the layer asked its sink.
int sink_enabled(int letter, int level) {
    ++g_sink_enabled_calls;
    return gdebug_enabled(letter, level);
}

TEST(TcpNames, TraceSinkChoosesTheLetter) {
    vrex_test::LoopbackPair p;
    ASSERT_TRUE(p.open());
    // Static storage keeps the table valid for as long as the layer may hold the pointer.
    static const NetTraceSink driver_sink = {'N', sink_enabled, gdebug_emit, gdebug_dump};
    net_set_trace_sink(&driver_sink);
    vrex_test::TraceCapture capture("N2X2");
    net_send_raw(p.client, "ab", 2);
    // Null brings back the letter X, so the second send is traced as X2. The sink is not tied to
    // the pair, so leaving it set would carry over into later tests.
    net_set_trace_sink(nullptr);
    net_send_raw(p.client, "cd", 2);
    EXPECT_EQ(capture.text(), "N2: net_send\nX2: net_send\n");
    EXPECT_GT(g_sink_enabled_calls, 0);
}

TEST(TcpNames, DumpOnlyForMessagesAtLevelThree) {
    vrex_test::LoopbackPair p;
    ASSERT_TRUE(p.open());
    // Started after open(), whose own lines would otherwise appear in the exact text compared
    // below.
    vrex_test::TraceCapture capture("X3");
    ASSERT_EQ(net_send_msg(p.client, "AB", 2), 0);
    char buf[2];
    ASSERT_EQ(net_recv_msg(p.server, buf, 2), 0);
    ASSERT_EQ(net_send_raw(p.client, "CD", 2), 0);
    ASSERT_EQ(net_recv_raw(p.server, buf, 2), 0);
    // The message calls dump their bytes, 41 42 for "AB", while the raw calls that move "CD" leave
    // one line each and no dump.
    EXPECT_EQ(capture.text(), "net_send: buffer contains 2 bytes of data\n"
                              "000: 41 42                                           |AB              |\n"
                              "X2: net_recv, expected 2 bytes\n"
                              "net_recv: buffer contains 2 bytes of data\n"
                              "000: 41 42                                           |AB              |\n"
                              "X2: net_send\n"
                              "X2: net_recv\n");
}

TEST(TcpNames, StartupCount) {
    vrex_test::TraceCapture capture("X2");
    // Tests and pairs that call net_startup do not undo it, so the count is unknown here until
    // force clears it.
    EXPECT_EQ(net_cleanup(1), 0); // force: count back to 0
    EXPECT_EQ(net_startup(), 0);  // first start: traced
    EXPECT_EQ(net_startup(), 0);  // already started: silent
    // While starts remain, the result is the count before this release: 2, with 1 left. Releasing
    // the last one returns 0.
    EXPECT_EQ(net_cleanup(0), 2); // count was 2
    EXPECT_EQ(net_cleanup(0), 0); // last start released
    EXPECT_EQ(net_cleanup(0), 0); // unbalanced: stays at 0
    EXPECT_EQ(net_startup(), 0);  // so this is a first start again
    // Three starts follow the forced cleanup but leave two lines, because the second found the
    // count at 1 and stayed silent.
    EXPECT_EQ(capture.text(), "X2: net_startup: POSIX sockets version 2.2 (2.2) initialized\n"
                              "X2: net_startup: POSIX sockets version 2.2 (2.2) initialized\n");
}

} // namespace
