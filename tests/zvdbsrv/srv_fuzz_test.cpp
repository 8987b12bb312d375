// Bounded fuzz loops over zvdbsrv's request handling: random, truncated and half-valid frames,
// first straight into the frame handler, then over sockets against a running server that must
// keep serving a well-behaved connection meanwhile and stop cleanly afterwards.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <memory>
#include <random>

#include "srv_raw_client.h"
#include "support/zvdbsrv_process.h"
#include "zvdbsrv/session.h"

namespace {

Bytes random_bytes(std::mt19937& rng, size_t n) {
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<uint8_t>(rng());
    return b;
}

// A frame body that starts like a request (id, class, code) and goes on randomly.
Bytes request_like(std::mt19937& rng) {
    static const uint16_t kClasses[] = {3, 5, 10, 0, 65535};
    Bytes body = random_bytes(rng, rng() % 48);
    Bytes head = {static_cast<uint8_t>(rng()),
                  static_cast<uint8_t>(rng()),
                  static_cast<uint8_t>(kClasses[rng() % 5]),
                  0,
                  static_cast<uint8_t>(rng() % 32),
                  0};
    head.resize(rng() % 7); // sometimes a short header
    head.insert(head.end(), body.begin(), body.end());
    return head;
}

TEST(SrvFuzzTest, FrameHandlerSurvivesRandomBodies) {
    std::mt19937 rng(20261214);
    ZvShared shared;
    shared.codec.reset(Buffer_New());
    shared.options.byte_order = 4321;
    for (int i = 0; i < 20000; ++i) {
        ZvConn conn;
        conn.handshaken = (i % 3) != 0;
        Bytes body = conn.handshaken ? request_like(rng) : random_bytes(rng, rng() % 64);
        if (!conn.handshaken && i % 2) { // a mutated valid handshake
            Bytes h = handshake_request();
            body.assign(h.begin() + 4, h.end());
            body[rng() % body.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            body.resize(body.size() - rng() % 4);
        }
        zv_handle_frame(shared, conn, body.data(), static_cast<uint32_t>(body.size()));
        // Every answer is whole frames; a refusal closes the connection.
        size_t pos = 0;
        while (pos + 4 <= conn.out.size()) {
            const uint8_t* p = conn.out.data() + pos;
            pos += 4 + ((size_t{p[0]} << 24) | (size_t{p[1]} << 16) | (size_t{p[2]} << 8) | p[3]);
        }
        ASSERT_EQ(pos, conn.out.size()) << "iteration " << i;
        if (!conn.handshaken) {
            ASSERT_TRUE(conn.closing) << "iteration " << i;
        }
    }
}

TEST(SrvFuzzTest, ServerKeepsServingDuringGarbage) {
    vrex_test::ZvdbsrvProcess srv;
    ASSERT_TRUE(srv.start(ZVDBSRV_PATH, {"--byte-order", "4321", "--trace", "D0"}));
    RawClient keeper(srv.port());
    ASSERT_TRUE(keeper.send(handshake_request()));
    ASSERT_FALSE(keeper.read_frame().empty());
    RawClient stalled(srv.port()); // half a frame, never finished: must not hold anyone up
    ASSERT_TRUE(stalled.send({0x00, 0x00, 0x01, 0x00, 'Z', 'V'}));

    std::mt19937 rng(4711);
    uint16_t id = 0;
    for (int i = 0; i < 200; ++i) {
        {
            RawClient c(srv.port());
            ASSERT_TRUE(c.connected()) << "iteration " << i;
            Bytes data;
            switch (i % 4) {
            case 0:
                data = random_bytes(rng, rng() % 300);
                break;
            case 1: { // handshake, then a random request frame
                data = handshake_request();
                Bytes body = request_like(rng);
                Bytes prefix = {0, 0, 0, static_cast<uint8_t>(body.size())};
                data.insert(data.end(), prefix.begin(), prefix.end());
                data.insert(data.end(), body.begin(), body.end());
                break;
            }
            case 2: { // a frame cut short
                data = handshake_request();
                data.resize(rng() % data.size());
                break;
            }
            default: { // handshake, then a length prefix beyond every limit
                data = handshake_request();
                Bytes huge = {0xff, 0xff, 0xff, 0xf0, 0x01, 0x00};
                data.insert(data.end(), huge.begin(), huge.end());
            }
            }
            c.send(data); // the server may have closed already; that is fine
        }
        if (i % 10 == 9) {
            ++id;
            Bytes req = {0,
                         0,
                         0,
                         10,
                         static_cast<uint8_t>(id >> 8),
                         static_cast<uint8_t>(id),
                         0x00,
                         0x0a,
                         0x00,
                         0x03,
                         0x00,
                         0x18,
                         0x23,
                         0x28};
            ASSERT_TRUE(keeper.send(req));
            Bytes reply = {0,
                           0,
                           0,
                           10,
                           static_cast<uint8_t>(id >> 8),
                           static_cast<uint8_t>(id),
                           0x00,
                           0x00,
                           0x00,
                           0x00,
                           0x00,
                           0x18,
                           0x23,
                           0x28};
            ASSERT_EQ(keeper.read_frame(), reply) << "iteration " << i;
        }
    }
    int status = srv.stop();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
