// Receiving through an inbox: messages the peer sent together are read in one call and handed out
// in the pieces asked for, a piece as large as the inbox goes straight to the caller, and the end
// of the stream, the traces and the dump are those of net_recv. A reader whose waits the peer does
// not end within the spin moment sleeps at once for a growing number of waits.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/tcputil.h"
#include "support/trace_capture.h"
#include "tcputil_pair.h"

namespace {

std::string take(int socket, NetInbox& inbox, int n) {
    std::string out(static_cast<size_t>(n), '\0');
    EXPECT_EQ(net_recv_ahead(socket, inbox, out.data(), n, 1), 0);
    return out;
}

TEST(TcpInbox, PiecesOfMessagesSentTogether) {
    vrex_test::LoopbackPair p;
    ASSERT_TRUE(p.open());
    auto inbox = std::make_unique<NetInbox>();
    const std::string together = "HEADbody-1HD2second body";
    ASSERT_EQ(net_send_raw(p.client, together.data(), static_cast<int>(together.size())), 0);
    EXPECT_EQ(take(p.server, *inbox, 4), "HEAD");
    // One read took everything that had arrived; the rest waits in the inbox.
    EXPECT_EQ(inbox->end - inbox->begin, static_cast<int>(together.size()) - 4);
    EXPECT_EQ(take(p.server, *inbox, 6), "body-1");
    EXPECT_EQ(take(p.server, *inbox, 3), "HD2");
    EXPECT_EQ(take(p.server, *inbox, 11), "second body");
    EXPECT_EQ(inbox->end, inbox->begin);

    // A piece that spans what is read ahead and what comes later, then one larger than the inbox.
    std::vector<unsigned char> big(3 * NetInbox::kSize + 5);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<unsigned char>(i * 13);
    std::thread sender([&] {
        EXPECT_EQ(net_send_raw(p.client, "ab", 2), 0);
        EXPECT_EQ(net_send_raw(p.client, "cdefgh", 6), 0);
        EXPECT_EQ(net_send_raw(p.client, big.data(), static_cast<int>(big.size())), 0);
    });
    EXPECT_EQ(take(p.server, *inbox, 5), "abcde");
    EXPECT_EQ(take(p.server, *inbox, 3), "fgh");
    std::vector<unsigned char> in(big.size());
    EXPECT_EQ(net_recv_ahead(p.server, *inbox, in.data(), static_cast<int>(in.size()), 0), 0);
    sender.join();
    EXPECT_EQ(in, big);

    // The end of the stream after the last bytes read ahead.
    ASSERT_EQ(net_send_raw(p.client, "xyz", 3), 0);
    ASSERT_EQ(net_disconnect(p.client), 0);
    p.client = -1;
    EXPECT_EQ(take(p.server, *inbox, 2), "xy");
    char rest[4];
    vrex_test::TraceCapture capture("X2");
    EXPECT_EQ(net_recv_ahead(p.server, *inbox, rest, 4, 1), 1);
    EXPECT_TRUE(capture.has_line("X2: net_recv: EOF"));
}

TEST(TcpInbox, TracesAndDumpsThePieceAskedFor) {
    vrex_test::LoopbackPair p;
    ASSERT_TRUE(p.open());
    auto inbox = std::make_unique<NetInbox>();
    ASSERT_EQ(net_send_raw(p.client, "QRSTUVWX", 8), 0);
    vrex_test::TraceCapture capture("X3");
    EXPECT_EQ(take(p.server, *inbox, 3), "QRS");
    EXPECT_TRUE(capture.has_line("X2: net_recv, expected 3 bytes")) << capture.text();
    EXPECT_TRUE(capture.contains("net_recv: buffer contains 3 bytes of data")) << capture.text();
    char bad[1];
    EXPECT_EQ(net_recv_ahead(p.server, *inbox, bad, -1, 0), -1);
}

// Each wait that times out at the socket's receive bound is a miss: a run of misses shorter than
// kMissesBeforeRest keeps the spin; after it the next waits skip the spin for 1, 2, 4 ... up to 64
// waits; a wait that finds its bytes resets the count.
TEST(TcpInbox, SpinSkippedAfterMissesAndResumedAfterAHit) {
    if (net_inbox_spin_us() == 0)
        GTEST_SKIP() << "no spin on this machine";
    vrex_test::LoopbackPair p;
    ASSERT_TRUE(p.open());
    const timeval bound{0, 1000};
    ASSERT_EQ(setsockopt(p.server, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound), 0);
    auto inbox = std::make_unique<NetInbox>();
    char byte = 0;
    int expected_backoff = 0;
    int spun = 0;
    for (int wait = 0; wait < 16; ++wait) {
        const bool spins = inbox->spin_skip == 0;
        ASSERT_EQ(net_recv_ahead(p.server, *inbox, &byte, 1, 0), -1) << "wait " << wait;
        if (!spins)
            continue;
        if (++spun < NetInbox::kMissesBeforeRest) {
            EXPECT_EQ(inbox->spin_skip, 0) << "wait " << wait;
            continue;
        }
        expected_backoff = std::min(expected_backoff == 0 ? 1 : expected_backoff * 2, 64);
        EXPECT_EQ(inbox->spin_backoff, expected_backoff) << "wait " << wait;
        EXPECT_EQ(inbox->spin_skip, expected_backoff) << "wait " << wait;
    }
    EXPECT_GT(expected_backoff, 2);
    // The skipped waits used up, a wait that finds its byte starts the count again.
    inbox->spin_skip = 0;
    ASSERT_EQ(net_send_raw(p.client, "x", 1), 0);
    ASSERT_EQ(net_recv_ahead(p.server, *inbox, &byte, 1, 0), 0);
    EXPECT_EQ(byte, 'x');
    EXPECT_EQ(inbox->spin_backoff, 0);
    EXPECT_EQ(inbox->spin_skip, 0);
    EXPECT_EQ(inbox->spin_misses, 0);
}

} // namespace
