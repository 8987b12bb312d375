// Whole session runs over a socket pair: handshake, request frames answered one by one, and the
// ends of a session (the driver closing, Disconnect, a frame the server refuses), plain and secure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/crypto/ossl_peer.h"
#include "server/crypto/vrex_enc.h"
#include "server/process/key_area.h"
#include "server/session/aes_peer.h"
#include "server/session/client_fixture.h"
#include "support/trace_capture.h"

namespace vrex_test {
namespace {

Bytes Opening(char order, const Bytes& extra = {}) {
    return Cat({{static_cast<uint8_t>(order), 30}, Item('c', "ISO8859-1"), extra, {0x0A, 0}});
}

class ClientSession : public ClientFixture {
  protected:
    // Runs a whole session over what the driver sent (its side then closed unless open) and
    // returns the session's result.
    int RunSession(const Bytes& request, bool close = true) {
        Send(request, close);
        Client session(fds_[0], "127.0.0.1", "peer.example", 40000);
        return session.Result();
    }
};

// SetAutocommit on, in both byte orders, then the driver closes: a normal end.
TEST_F(ClientSession, PlainFramesThenClose) {
    struct Case {
        char order;
        Bytes request, reply;
    } cases[] = {
        {'L', {0x02, 0, 0, 0, 0x1B, 0, 0x01, 0}, {0x02, 0, 0, 0, 0, 0}},
        {'H', {0, 0, 0, 0x02, 0, 0x1B, 0, 0x01}, {0, 0, 0, 0x02, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        Configure("");
        TraceCapture trace("D1P0");
        EXPECT_EQ(RunSession(Cat({Opening(c.order), c.request, c.request})), 0);
        EXPECT_EQ(Received(), Cat({PlainReply(), c.reply, c.reply}));
        EXPECT_TRUE(trace.contains("D1: Startup from peer.example:40000 at "));
    }
}

// Disconnect ends the session after its reply, without waiting for the driver to close; a
// message id without a class ends it as a failure, with no reply.
TEST_F(ClientSession, DisconnectAndUnknownId) {
    EXPECT_EQ(RunSession(Cat({Opening('L'), {0, 0, 0, 0, 8, 0}}), false), 0);
    EXPECT_EQ(Received(), Cat({PlainReply(), {0x02, 0, 0, 0, 0, 0}}));

    Configure("");
    TraceCapture trace("P0");
    EXPECT_EQ(RunSession(Cat({Opening('L'), {0, 0, 0, 0, 12, 0}})), -1);
    EXPECT_EQ(Received(), PlainReply());
    EXPECT_TRUE(trace.has_line("P0: SqlAbstractMessage::ReadMessage(): failed"));
}

class ClientSecureSession : public ClientSession {
  protected:
    void SetUp() override {
        ASSERT_EQ(vrex_enc__init(nullptr), 0);
        ClientSession::SetUp();
        keys_.Make();
    }
    void TearDown() override {
        ClientSession::TearDown();
        vrex_enc__cleanup();
    }
    TestKeyArea keys_;
};

// A key block with the first body, a request with k = 0 after it, then the close; the reply's
// payload decrypts with the same key.
TEST_F(ClientSecureSession, KeyBlockThenKeptKey) {
    Block pub(keys_.public_key->der(), keys_.public_key->der() + keys_.public_key->length());
    Block key(16, 0x3C);
    Block block = rsa_public_encrypt(pub, std::string(key.begin(), key.end()));
    ASSERT_EQ(block.size(), 128u);
    Block body = aes_cbc_encrypt(key, {0x01, 0x00}); // autocommit on, 'L' order
    Bytes first = Cat({{128, 0}, block, {0x02, 0, 0, 0, 0x1B, 0}, body});
    Bytes second = Cat({{0, 0}, {0x02, 0, 0, 0, 0x1B, 0}, body});
    TraceCapture trace("D1");
    EXPECT_EQ(RunSession(Cat({Opening('L', Item('e', "1")), first, second})), 0);

    Bytes got = Received();
    Bytes hello = Cat({{0, 0, 'V', 7},
                       B("A.04.20"),
                       {'v', 5},
                       B("03.00"),
                       {'k', static_cast<uint8_t>(pub.size() + 2)},
                       {0x80, 0},
                       pub,
                       {0x0A, 0}});
    ASSERT_GE(got.size(), hello.size() + 2 * 22);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + hello.size()), hello);
    for (int i = 0; i < 2; ++i) {
        Bytes reply(got.begin() + hello.size() + 22 * i, got.begin() + hello.size() + 22 * (i + 1));
        EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 6), (Bytes{0, 0, 0x02, 0, 0, 0}));
        EXPECT_EQ(aes_cbc_decrypt(key, Block(reply.begin() + 6, reply.end())), (Block{0, 0}));
    }
    EXPECT_EQ(got.size(), hello.size() + 44);
    EXPECT_TRUE(trace.contains("D1: Secure startup from peer.example:40000 at "));
}

// A body before any key ends the session without a reply.
TEST_F(ClientSecureSession, BodyBeforeAnyKey) {
    TraceCapture trace("X0P0");
    Block body = aes_cbc_encrypt(Block(16, 1), {0x01, 0x00});
    EXPECT_EQ(RunSession(Cat({Opening('L', Item('e', "1")), {0, 0, 0x02, 0, 0, 0, 0x1B, 0}, body})), -1);
    EXPECT_TRUE(trace.has_line("X0: secure connection required"));
    EXPECT_TRUE(trace.has_line("P0: SqlAbstractMessage::ReadMessage(): failed"));
}

} // namespace
} // namespace vrex_test
