// Bounded connects of the TCP layer: a peer that never answers, the one budget shared by every
// address of a name, and the socket a bounded connect leaves behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <chrono>
#include <string>

#include "common/tcputil.h"
#include "support/full_listener.h"
#include "support/trace_capture.h"

namespace {

using Clock = std::chrono::steady_clock;

long long ms_since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(TcpTimeout, UnansweredConnectEndsWithTheBudget) {
    ASSERT_EQ(net_startup(), 0);
    vrex_test::FullListener peer;
    ASSERT_TRUE(peer.open("127.0.0.1"));
    const std::string server = "127.0.0.1:" + std::to_string(peer.port());
    vrex_test::TraceCapture capture("X0");
    const auto start = Clock::now();
    EXPECT_EQ(net_connect(server.c_str(), nullptr, 300), -1);
    const long long spent = ms_since(start);
    EXPECT_GE(spent, 300);
    // The system alone would retry the connection request for minutes.
    EXPECT_LT(spent, 5000);
    EXPECT_EQ(capture.text(), "X0: net_connect_remote: unable to connect [110] Connection timed out\n");
}

TEST(TcpTimeout, EveryAddressOfTheNameSharesOneBudget) {
    ASSERT_EQ(net_startup(), 0);
    vrex_test::FullListener v4;
    ASSERT_TRUE(v4.open("127.0.0.1"));
    vrex_test::FullListener v6;
    if (!v6.open("::1", v4.port()))
        GTEST_SKIP() << "no IPv6 loopback on the same port here";
    const std::string port = std::to_string(v4.port());
    net_addrlist* list = net_getaddrinfo("localhost", port.c_str(), 0);
    int addresses = 0;
    for (const net_addrlist* a = list; a != nullptr; a = a->next)
        ++addresses;
    net_free_addrlist(list);
    if (addresses < 2)
        GTEST_SKIP() << "localhost names one address here";

    // Both addresses never answer: one budget of 3 s for both, not 3 s each. The bound between the
    // two leaves a loaded machine two seconds past the budget.
    const auto start = Clock::now();
    int refused = -1;
    EXPECT_EQ(net_connect_remote("localhost", port.c_str(), NET_QUIET_SILENT, &refused, 3000), -1);
    const long long spent = ms_since(start);
    EXPECT_GE(spent, 3000);
    EXPECT_LT(spent, 5000);
    EXPECT_EQ(refused, 0);
}

TEST(TcpTimeout, BoundedConnectLeavesAnOrdinarySocket) {
    ASSERT_EQ(net_startup(), 0);
    const int listener = net_setup_listen("127.0.0.1", "0", NET_LISTEN_IPV4);
    ASSERT_GE(listener, 0);
    uint16_t port = 0;
    char text[64];
    ASSERT_NE(net_local_addr(listener, NET_ADDR_NUMERICHOST, &port, text, sizeof text), nullptr);
    const int client = net_connect(("127.0.0.1:" + std::to_string(port)).c_str(), nullptr, 2000);
    ASSERT_GE(client, 0);
    const int server = net_accept(listener);
    ASSERT_GE(server, 0);
    // Blocking again, so whole-message receives wait for their bytes.
    EXPECT_EQ(fcntl(client, F_GETFL) & O_NONBLOCK, 0);
    int nodelay = 0;
    socklen_t len = sizeof nodelay;
    ASSERT_EQ(getsockopt(client, IPPROTO_TCP, TCP_NODELAY, &nodelay, &len), 0);
    EXPECT_EQ(nodelay, 1);
    ASSERT_EQ(net_send_raw(server, "pong", 4), 0);
    char got[4];
    ASSERT_EQ(net_recv_raw(client, got, 4), 0);
    EXPECT_EQ(std::string(got, 4), "pong");
    net_disconnect(server);
    net_disconnect(client);
    net_disconnect(listener);
}

TEST(TcpTimeout, BoundedConnectStillTellsARefusal) {
    ASSERT_EQ(net_startup(), 0);
    const int listener = net_setup_listen("127.0.0.1", "0", NET_LISTEN_IPV4);
    uint16_t port = 0;
    char text[64];
    ASSERT_NE(net_local_addr(listener, NET_ADDR_NUMERICHOST, &port, text, sizeof text), nullptr);
    net_disconnect(listener);
    int refused = -1;
    EXPECT_EQ(net_connect_remote("127.0.0.1", std::to_string(port).c_str(), NET_QUIET_SILENT, &refused, 2000),
              -1);
    EXPECT_EQ(refused, 1);
}

} // namespace
