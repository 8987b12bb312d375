// TCP layer over loopback: listen, connect, accept, whole-message send and receive, poll, end of
// stream, refused connections, and the failures of closing and polling.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "common/tcputil.h"
#include "support/trace_capture.h"
#include "tcputil_pair.h"

namespace {

// The value is preset to -1, so a getsockopt that fails yields -1 rather than a plausible 0 or 1.
int int_option(int sock, int level, int name) {
    int value = -1;
    socklen_t len = sizeof value;
    getsockopt(sock, level, name, &value, &len);
    return value;
}

// A port on which nobody listens: bound by us, then released.
std::string free_port() {
    // Service "0" lets the kernel pick a free port, which net_local_addr then reads back from the
    // bound socket. Closing the listener before returning is what makes a later connect to that
    // port meet a refusal.
    int s = net_setup_listen("127.0.0.1", "0", NET_LISTEN_IPV4);
    uint16_t port = 0;
    char text[64];
    net_local_addr(s, NET_ADDR_NUMERICHOST, &port, text, sizeof text);
    net_disconnect(s);
    return std::to_string(port);
}

TEST(TcpLoopback, ConnectAcceptSendReceive) {
    vrex_test::LoopbackPair p;
    ASSERT_TRUE(p.open());
    EXPECT_EQ(int_option(p.client, IPPROTO_TCP, TCP_NODELAY), 1);
    EXPECT_EQ(int_option(p.server, IPPROTO_TCP, TCP_NODELAY), 1);

    const char msg[] = "hello, server";
    // sizeof counts the terminating zero, so 14 bytes travel and the received array can be
    // compared as a C string.
    ASSERT_EQ(net_send_msg(p.client, msg, sizeof msg), 0);
    char got[sizeof msg] = {};
    ASSERT_EQ(net_recv_msg(p.server, got, sizeof got), 0);
    EXPECT_STREQ(got, msg);

    ASSERT_EQ(net_send_raw(p.server, "ok", 2), 0);
    char reply[2];
    ASSERT_EQ(net_recv_raw(p.client, reply, 2), 0);
    EXPECT_EQ(std::string(reply, 2), "ok");
}

TEST(TcpLoopback, ReceiveWaitsForTheWholeMessage) {
    vrex_test::LoopbackPair p;
    ASSERT_TRUE(p.open());
    // A large message moves in many partial sends and receives; both sides loop until all is moved.
    std::vector<unsigned char> out(3 * 1024 * 1024);
    // The pattern is i * 7 modulo 256, so byte 37 holds 259 - 256 = 3. Neighbouring bytes differ,
    // so a piece shifted by one byte shows up in the final comparison.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<unsigned char>(i * 7);
    // Sending needs its own thread: three megabytes can exceed what the socket buffers hold, and a
    // blocking send would then wait for a reader that the same thread had not reached yet.
    std::thread sender(
        [&] { EXPECT_EQ(net_send_raw(p.client, out.data(), static_cast<int>(out.size())), 0); });
    std::vector<unsigned char> in(out.size());
    EXPECT_EQ(net_recv_raw(p.server, in.data(), static_cast<int>(in.size())), 0);
    // Joined before the scope ends, because the thread uses p and out by reference and destroying
    // a joinable std::thread terminates the process.
    sender.join();
    EXPECT_EQ(in, out);
}

TEST(TcpLoopback, EndOfStreamIsOne) {
    struct Case {
        int sent;     // bytes the peer sends before closing
        int expected; // bytes asked for
    };
    // The stream ends before the first byte, after 2 of 4 bytes and after 4 of 8. Each must give
    // 1, so the return value does not tell a clean end from a cut-off message.
    const Case cases[] = {{0, 4}, {2, 4}, {4, 8}};
    for (const auto& c : cases) {
        vrex_test::LoopbackPair p;
        ASSERT_TRUE(p.open());
        if (c.sent > 0) {
            ASSERT_EQ(net_send_raw(p.client, "abcd", c.sent), 0);
        }
        ASSERT_EQ(net_disconnect(p.client), 0);
        // Cleared so that the pair's destructor does not close the same descriptor number a second
        // time; net_disconnect accepts -1.
        p.client = -1;
        char buf[8];
        vrex_test::TraceCapture capture("X2");
        EXPECT_EQ(net_recv_raw(p.server, buf, c.expected), 1) << "sent " << c.sent;
        EXPECT_TRUE(capture.has_line("X2: net_recv: EOF"));
    }
}

TEST(TcpLoopback, SendToClosedPeerFailsWithoutSignal) {
    vrex_test::LoopbackPair p;
    ASSERT_TRUE(p.open());
    net_disconnect(p.server);
    p.server = -1;
    vrex_test::TraceCapture capture("X1");
    std::vector<char> block(64 * 1024, 'x');
    int rc = 0;
    // The first sends may still be accepted by the kernel; a later one fails with EPIPE or a reset.
    for (int i = 0; i < 200 && rc == 0; ++i)
        rc = net_send_raw(p.client, block.data(), static_cast<int>(block.size()));
    // SIGPIPE ends a process by default, so a send that raised it would stop the run before this
    // check.
    EXPECT_EQ(rc, -1);
    // rfind with position 0 tests for a prefix. The comparison stops at the opening bracket
    // because the error after it may be either a broken pipe or a reset.
    bool traced = false;
    for (const auto& l : capture.lines())
        traced |= l.rfind("X1: net_send: send failed: writecount -1, [", 0) == 0;
    EXPECT_TRUE(traced) << capture.text();
}

TEST(TcpLoopback, PollReportsInput) {
    vrex_test::LoopbackPair p;
    ASSERT_TRUE(p.open());
    int socks[2] = {p.server, p.listener};
    int events[2] = {-1, -1};
    EXPECT_EQ(net_poll(2, socks, 0, events), 0); // nothing yet: time-out
    ASSERT_EQ(net_send_raw(p.client, "z", 1), 0);
    EXPECT_EQ(net_poll(2, socks, -1, events), 1);
    EXPECT_TRUE(events[0] & POLLIN);
    EXPECT_EQ(events[1], 0);

    // A waiting connection makes the listener readable.
    int second = net_connect(("127.0.0.1:" + std::to_string(p.port)).c_str(), nullptr);
    ASSERT_GE(second, 0);
    // Two sockets are ready because the byte "z" was never read: the server end is still readable
    // when the listener joins it.
    EXPECT_EQ(net_poll(2, socks, -1, events), 2);
    EXPECT_TRUE(events[1] & POLLIN);
    int accepted = net_accept(p.listener);
    EXPECT_GE(accepted, 0);
    net_disconnect(accepted);
    net_disconnect(second);
}

// A signal that cuts an unlimited wait short is no failure: 0, nothing ready, no error line.
TEST(TcpLoopback, PollInterruptedBySignalIsNoFailure) {
    vrex_test::LoopbackPair p;
    ASSERT_TRUE(p.open());
    struct sigaction action {
    }, saved{};
    // The handler does nothing but must exist, since the default action of SIGUSR1 ends the
    // process.
    action.sa_handler = [](int) {}; // no SA_RESTART: poll returns EINTR
    ASSERT_EQ(sigaction(SIGUSR1, &action, &saved), 0);
    std::atomic<bool> done{false};
    // Taken on the thread that will wait; inside the lambda pthread_self would name the signaller
    // instead.
    pthread_t waiter = pthread_self();
    // Keeps signalling until the wait has ended, whenever the wait begins.
    std::thread signaller([&] {
        while (!done.load())
            pthread_kill(waiter, SIGUSR1);
    });
    vrex_test::TraceCapture capture("X0");
    int events = -1;
    int rc = net_poll(1, &p.server, -1, &events);
    // The order matters: stop the signaller, join it, then restore the old handler. Restoring
    // first would let a late SIGUSR1 meet the previous disposition.
    done = true;
    signaller.join();
    sigaction(SIGUSR1, &saved, nullptr);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(events, 0);
    EXPECT_EQ(capture.text(), "");
}

TEST(TcpLoopback, PollRefusesMoreThanNineSockets) {
    vrex_test::LoopbackPair p;
    ASSERT_TRUE(p.open());
    // Ten slots hold one idle socket, so the count is the sole difference between the refused call
    // and the accepted one. Nine is the largest accepted count and times out with 0.
    int socks[10];
    int events[10];
    for (int& s : socks)
        s = p.server;
    vrex_test::TraceCapture capture("X0");
    EXPECT_EQ(net_poll(10, socks, 0, events), -1);
    EXPECT_EQ(capture.text(), "X0: net_poll: invalid socket count 10 (at most 9)\n");
    EXPECT_EQ(net_poll(9, socks, 0, events), 0);
}

TEST(TcpLoopback, SecondLiveListenerIsRefused) {
    vrex_test::LoopbackPair p;
    ASSERT_TRUE(p.open());
    vrex_test::TraceCapture capture("X2");
    EXPECT_EQ(net_setup_listen("127.0.0.1", std::to_string(p.port).c_str(), NET_LISTEN_IPV4), -1);
    EXPECT_TRUE(capture.has_line("X2: net_setup_listen: bind failed [98] Address already in use"));
    // The final line names the address and port that are taken.
    EXPECT_TRUE(
        capture.has_line("X0: net_setup_listen: unable to setup listen socket [98] Address already in use "
                         "(127.0.0.1 port " +
                         std::to_string(p.port) + ")"))
        << capture.text();
    // Once the listener is gone the port can be listened on again at once.
    net_disconnect(p.listener);
    // Stored back into the pair so that its destructor closes the new listener. The accepted
    // connection on the same port is still open here, and the bind must succeed all the same.
    p.listener = net_setup_listen("127.0.0.1", std::to_string(p.port).c_str(), NET_LISTEN_IPV4);
    EXPECT_GE(p.listener, 0);
}

TEST(TcpLoopback, RefusedConnectionAndQuietModes) {
    ASSERT_EQ(net_startup(), 0);
    std::string port = free_port();
    struct Case {
        int quiet;
        const char* line; // the final line, or null for none
    };
    // The X1 capture takes lines of levels 0 and 1, so each mode shows its effect: NONE reports at
    // level 0, LOW moves the line to level 1 and SILENT drops it.
    const Case cases[] = {
        {NET_QUIET_NONE, "X0: net_connect_remote: unable to connect [111] Connection refused"},
        {NET_QUIET_LOW, "X1: net_connect_remote: unable to connect [111] Connection refused"},
        {NET_QUIET_SILENT, nullptr},
    };
    for (const auto& c : cases) {
        vrex_test::TraceCapture capture("X1");
        int refused = -1;
        EXPECT_EQ(net_connect_remote("127.0.0.1", port.c_str(), c.quiet, &refused), -1);
        EXPECT_EQ(refused, 1);
        if (c.line) {
            EXPECT_EQ(capture.text(), std::string(c.line) + "\n");
        } else {
            EXPECT_EQ(capture.text(), "");
        }
    }
    // A failed resolution is no refusal.
    int refused = -1;
    // The service name cannot be resolved, so no connection is tried and refused must become 0
    // instead of keeping its -1.
    EXPECT_EQ(net_connect_remote("127.0.0.1", "no-such-service-name", NET_QUIET_SILENT, &refused), -1);
    EXPECT_EQ(refused, 0);
}

// A failed connect describes itself for the user: the server as asked, the address tried and the
// system's reason.
TEST(TcpLoopback, ConnectFailureNamesAddressAndReason) {
    ASSERT_EQ(net_startup(), 0);
    const std::string port = free_port();
    struct Case {
        std::string server;
        const char* default_service;
        std::string text;
    };
    // A port in the server text is used in place of the default service; without one the default
    // is appended, so the first two cases end in the same text. The third fails during resolution
    // and therefore has no address and no system reason.
    const Case cases[] = {
        {"127.0.0.1:" + port, "vrexodbc",
         "127.0.0.1:" + port + " (127.0.0.1 port " + port + "): Connection refused"},
        {"127.0.0.1", port.c_str(),
         "127.0.0.1:" + port + " (127.0.0.1 port " + port + "): Connection refused"},
        {"127.0.0.1:no-such-service-name", "vrexodbc", "127.0.0.1:no-such-service-name: unknown service"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        NetConnectFailure failure;
        vrex_test::TraceCapture quiet("X9");
        EXPECT_EQ(net_connect(c.server.c_str(), c.default_service, -1, &failure), -1);
        EXPECT_EQ(std::string(failure.text), c.text);
    }
}

TEST(TcpLoopback, DisconnectFailureIsTraced) {
    EXPECT_EQ(net_disconnect(-1), 0);
    // Duplicating descriptor 0 and closing the copy gives a number that was valid a moment ago and
    // is now closed, which makes close fail with error 9, EBADF.
    int fd = dup(0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(close(fd), 0);
    vrex_test::TraceCapture capture("X0");
    EXPECT_EQ(net_disconnect(fd), -1);
    EXPECT_EQ(capture.text(), "X0: net_disconnect: unable to close socket [9] Bad file descriptor\n");
}

TEST(TcpLoopback, KeepAliveOnlyWhenSwitchedOn) {
    for (int flag : {0, 1}) {
        // Must come before open(), which creates the sockets. The setting names no socket and so
        // outlives the pair, hence the reset to 0 after the loop.
        net_set_keepalive(flag);
        vrex_test::LoopbackPair p;
        ASSERT_TRUE(p.open());
        EXPECT_EQ(int_option(p.server, SOL_SOCKET, SO_KEEPALIVE) != 0, flag == 1);
    }
    net_set_keepalive(0);
}

TEST(TcpLoopback, Ipv6Loopback) {
    vrex_test::LoopbackPair p;
    if (!p.open("[::1]", NET_LISTEN_IPV6))
        GTEST_SKIP() << "no IPv6 loopback here";
    char text[128];
    uint16_t port = 0;
    ASSERT_NE(net_peer_addr(p.client, NET_ADDR_NUMERICHOST, &port, text, sizeof text), nullptr);
    EXPECT_EQ(std::string(text), "[::1]:" + std::to_string(p.port));
    EXPECT_EQ(port, p.port);
    ASSERT_NE(net_peer_addr(p.client, NET_ADDR_NUMERICHOST | NET_ADDR_NOSERV, nullptr, text, sizeof text),
              nullptr);
    EXPECT_STREQ(text, "[::1]");
    ASSERT_NE(net_local_addr(p.server, NET_ADDR_NUMERICHOST | NET_ADDR_NOHOST, &port, text, sizeof text),
              nullptr);
    EXPECT_EQ(std::string(text), std::to_string(p.port));
    ASSERT_EQ(net_send_raw(p.client, "v6", 2), 0);
    char buf[2];
    ASSERT_EQ(net_recv_raw(p.server, buf, 2), 0);
}

TEST(TcpLoopback, AcceptTracesThePeer) {
    // Started before the pair, because the lines checked below are traced while open() accepts the
    // connection.
    vrex_test::TraceCapture capture("X3");
    vrex_test::LoopbackPair p;
    ASSERT_TRUE(p.open());
    uint16_t port = 0;
    char text[64];
    ASSERT_NE(net_local_addr(p.client, NET_ADDR_NUMERICHOST, &port, text, sizeof text), nullptr);
    char hex[64];
    std::snprintf(hex, sizeof hex, "0200%04x7f0000010000000000000000", port);
    EXPECT_TRUE(capture.has_line(std::string("X3: accept: family=2, addr=(16) ") + hex)) << capture.text();
    EXPECT_TRUE(capture.has_line("X2: net_accept: 127.0.0.1:" + std::to_string(port))) << capture.text();
}

TEST(TcpLoopback, InvalidByteCounts) {
    vrex_test::LoopbackPair p;
    ASSERT_TRUE(p.open());
    char buf[4];
    EXPECT_EQ(net_recv_raw(p.server, buf, -1), -1);
    EXPECT_EQ(net_send_raw(p.client, buf, -5), -1);
    // A count of 0 succeeds at once: nothing has been sent, yet the receive neither waits nor
    // reports the end of stream.
    EXPECT_EQ(net_recv_raw(p.server, buf, 0), 0);
    EXPECT_EQ(net_send_raw(p.client, buf, 0), 0);
}

} // namespace
