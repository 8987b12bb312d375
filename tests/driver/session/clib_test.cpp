// The session transport against a scripted loopback peer: connect, exact sends and receives,
// end of stream, a silent peer, the buffer, and the key states with the peer's side of the
// cipher done by the crypto library.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/session/clib_connection.h"
#include "driver/session/rsa_pair.h"
#include "driver/support/stub_peer.h"
#include "driver/support/trace_file.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

using vrex_test::StubPeer;
using vrexdrv::ClibConnection;
using Bytes = std::vector<uint8_t>;

TEST(DriverSession, SendAndReceiveExactBytes) {
    StubPeer peer;
    peer.Expect({1, 2, 3, 4, 5, 6}).Reply({9, 8, 7}).Close();
    peer.Start();
    vrex_test::DriverTrace trace("N2");
    ClibConnection c;
    // The peer is already started with its whole script, so the test can send and receive from a
    // single thread without further steps on the peer's side.
    ASSERT_EQ(c.InitiateConnection("127.0.0.1", peer.port().c_str()), 1);
    EXPECT_EQ(c.state, ClibConnection::So_Started);
    EXPECT_TRUE(trace.has_body("N2: Connected to 127.0.0.1:" + peer.port())) << trace.text();
    const uint8_t request[] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(c.Send(request, 6, true), 1);
    uint8_t reply[3] = {};
    EXPECT_EQ(c.Receive(reply, 3, true), 1);
    EXPECT_EQ(Bytes(reply, reply + 3), (Bytes{9, 8, 7}));
    // The peer closed: the end of the stream is no failure of the transport.
    EXPECT_EQ(c.Receive(reply, 1, true), 0);
    // Receive returns 0 both here and after a timeout; only the state tells them apart. It stays
    // So_Started at the end of the stream and becomes So_Failed when the transport fails.
    EXPECT_EQ(c.state, ClibConnection::So_Started);
    EXPECT_TRUE(trace.has_body("N1: Receive: EOF.")) << trace.text();
    EXPECT_EQ(peer.Finish(), "");
    EXPECT_EQ(c.ReleaseConnection(), 1);
    EXPECT_EQ(c.socketDescriptor, ClibConnection::kInvalidSocket);
    // A second release finds no socket and still reports success, so cleanup code may call it
    // again.
    EXPECT_EQ(c.ReleaseConnection(), 1);
}

TEST(DriverSession, ClosedPortAndSilentPeer) {
    int port = 0;
    {
        StubPeer unused; // its port is free again once it is gone
        port = std::stoi(unused.port());
    }
    vrex_test::DriverTrace trace("N1");
    ClibConnection c;
    const std::string service = std::to_string(port);
    EXPECT_EQ(c.InitiateConnection("127.0.0.1", service.c_str()), 0);
    // A refused connect returns 0 yet leaves the object in So_Started, so the same object can try
    // again, as it does with the silent peer below.
    EXPECT_EQ(c.state, ClibConnection::So_Started);
    EXPECT_NE(trace.text().find("N0: Connection to 127.0.0.1:" + service + " failed.\n"), std::string::npos);

    StubPeer silent;
    silent.ExpectEnd();
    silent.Start();
    ASSERT_EQ(c.InitiateConnection("127.0.0.1", silent.port().c_str()), 1);
    // The peer never sends anything, so without a timeout the Receive below would wait for ever.
    ASSERT_EQ(c.SetReceiveTimeout(1), 1);
    uint8_t byte;
    EXPECT_EQ(c.Receive(&byte, 1, true), 0);
    EXPECT_EQ(c.state, ClibConnection::So_Failed);
    EXPECT_TRUE(trace.has_body("N0: Receive failed.")) << trace.text();
    // The connection is released before Finish because the peer's script expects the end of the
    // stream, which comes only when this side closes.
    c.ReleaseConnection();
    EXPECT_EQ(silent.Finish(), "");
}

// When a request exceeds the current size, the new size is the request plus 1024: 100 gives 1124
// and 2000 gives 3024. A request that already fits, such as 1124 or 50, changes nothing, and the
// buffer does not shrink.
TEST(DriverSession, BufferGrowsOnlyWithSlack) {
    ClibConnection c;
    EXPECT_EQ(c.ReserveBuffer(0), 1);
    EXPECT_EQ(c.bufferSize, 0);
    EXPECT_EQ(c.ReserveBuffer(100), 1);
    EXPECT_EQ(c.bufferSize, 1124);
    EXPECT_EQ(c.ReserveBuffer(1124), 1);
    EXPECT_EQ(c.bufferSize, 1124);
    EXPECT_EQ(c.ReserveBuffer(50), 1);
    EXPECT_EQ(c.bufferSize, 1124);
    EXPECT_EQ(c.ReserveBuffer(2000), 1);
    EXPECT_EQ(c.bufferSize, 3024);
    EXPECT_EQ(c.ReserveBuffer(-5), 1) << "no request is negative; nothing to grow";
    // INT32_MAX plus the slack does not fit in 32 bits. The request is refused with 0 and the
    // existing buffer is given up as well, so a caller cannot go on using the old contents after a
    // failure.
    EXPECT_EQ(c.ReserveBuffer(INT32_MAX), 0);
    EXPECT_EQ(c.bufferSize, 0);
    EXPECT_FALSE(c.buffer);
}

TEST(DriverSession, KeyBlockBitLengths) {
    vrex_test::RsaPair pair(1024);
    const Bytes der = pair.public_der();
    struct Case {
        uint16_t bits;
        bool accepted;
    };
    // The accepted lengths are the three AES key sizes. 64 and 320 are whole bytes but no AES
    // size, and 129 is not even a whole number of bytes.
    for (const Case& k : {Case{128, true}, Case{192, true}, Case{256, true}, Case{320, false},
                          Case{64, false}, Case{129, false}}) {
        SCOPED_TRACE(k.bits);
        vrex_test::DriverTrace trace("N0");
        ClibConnection c;
        const Bytes block = vrex_test::KeyBlock(k.bits, der);
        // The key functions report success as 0 and failure as -1, unlike the transport functions,
        // which return 1 and 0.
        EXPECT_EQ(c.SetRsaPublicKey(block.data(), static_cast<uint16_t>(block.size())), k.accepted ? 0 : -1);
        // Even a refused key block marks the connection secure, so a caller that asks IsSecure
        // does not take it for a plain session.
        EXPECT_TRUE(c.IsSecure());
        if (k.accepted) {
            EXPECT_EQ(c.sessionKeyBits, k.bits);
            // The session key travels in one RSA block, which is as long as the modulus: 1024 bits
            // are 128 bytes.
            EXPECT_EQ(c.SessionKeyBlockSize(), 128);
        } else {
            EXPECT_TRUE(trace.has_body(
                "N0: received invalid session key bit length: " + std::to_string(k.bits) + " bits"))
                << trace.text();
            EXPECT_EQ(c.SessionKeyBlockSize(), 0);
            uint8_t block_out[128];
            EXPECT_EQ(c.MakeSessionKey(block_out), -1) << "a refused key leaves nothing to key with";
        }
    }
    vrex_test::DriverTrace trace("N0");
    ClibConnection c;
    const uint8_t one = 0;
    // One byte cannot hold both a bit length and a public key, so it is refused for its size, with
    // a message of its own.
    EXPECT_EQ(c.SetRsaPublicKey(&one, 1), -1);
    EXPECT_TRUE(trace.has_body("N0: received invalid public key size"));
}

// A session keyed by the client: the peer opens the key block with its private key and both
// sides' bodies read on the other.
TEST(DriverSession, SessionKeyAndBodiesBothWays) {
    vrex_test::RsaPair pair(1024);
    for (uint16_t bits : {128, 192, 256}) {
        SCOPED_TRACE(bits);
        ClibConnection c;
        const Bytes block = vrex_test::KeyBlock(bits, pair.public_der());
        ASSERT_EQ(c.SetRsaPublicKey(block.data(), static_cast<uint16_t>(block.size())), 0);
        // The block size must be asked for before MakeSessionKey, since it drops to 0 once the key
        // block has been made.
        Bytes key_block(static_cast<size_t>(c.SessionKeyBlockSize()));
        ASSERT_EQ(key_block.size(), 128u);
        ASSERT_EQ(c.MakeSessionKey(key_block.data()), 0);
        EXPECT_EQ(c.gotNewRsaPublicKey, 0);
        EXPECT_EQ(c.SessionKeyBlockSize(), 0) << "the key block goes with the first request only";
        const Bytes aes_key = pair.decrypt(key_block.data(), key_block.size());
        // The peer must recover the bare AES key with nothing around it: 16, 24 or 32 bytes for
        // the three bit lengths.
        ASSERT_EQ(aes_key.size(), bits / 8u);

        // The lengths lie around the 16-byte block: 1 and 15 pad to 16 bytes, 16 gains a whole
        // block and becomes 32, and 40 becomes 48.
        for (int32_t n : {1, 15, 16, 40}) {
            SCOPED_TRACE(n);
            Bytes body(static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i)
                body[static_cast<size_t>(i)] = static_cast<uint8_t>(i + n);
            const int32_t m = c.EncryptedSize(n);
            Bytes area(body);
            // Encrypt works in place, so the area must already have room for the padding behind
            // the n body bytes.
            area.resize(static_cast<size_t>(m));
            ASSERT_EQ(c.Encrypt(area.data(), n, m), 0);
            EXPECT_EQ(vrex_test::PeerAes(aes_key, false, area), body);

            Bytes reply = vrex_test::PeerAes(aes_key, true, body);
            ASSERT_EQ(static_cast<int32_t>(reply.size()), m);
            // Decrypt gets both the plain length the caller expects and the length received, and
            // it checks one against the other.
            EXPECT_EQ(c.Decrypt(reply.data(), n, m), 0);
            EXPECT_EQ(Bytes(reply.begin(), reply.begin() + n), body);

            vrex_test::DriverTrace trace("N0");
            // The reply is encrypted afresh because the Decrypt above overwrote it. Claiming one
            // byte too many must fail even where the padded size would be the same: 1 and 2 both
            // pad to 16, so there only the padding itself gives the mismatch away.
            reply = vrex_test::PeerAes(aes_key, true, body);
            EXPECT_EQ(c.Decrypt(reply.data(), n + 1, m), -1);
            EXPECT_TRUE(trace.has_body("N0: received bad encrypted data"));
        }
    }
}

// A new key pair from the server: the next request carries a new session key; the reply to the
// old request still reads with the old key.
TEST(DriverSession, ReplyRenewsTheKey) {
    vrex_test::RsaPair first(1024);
    vrex_test::RsaPair second(2048);
    ClibConnection c;
    Bytes block = vrex_test::KeyBlock(128, first.public_der());
    ASSERT_EQ(c.SetRsaPublicKey(block.data(), static_cast<uint16_t>(block.size())), 0);
    Bytes key_block(128);
    ASSERT_EQ(c.MakeSessionKey(key_block.data()), 0);
    // The first session key is kept on the peer's side, to encrypt a reply after the client has
    // already taken the second public key.
    const Bytes old_key = first.decrypt(key_block.data(), key_block.size());

    block = vrex_test::KeyBlock(256, second.public_der());
    ASSERT_EQ(c.SetRsaPublicKey(block.data(), static_cast<uint16_t>(block.size())), 0);
    // The block size follows the new key at once, 2048 bits being 256 bytes, although no new
    // session key exists yet.
    EXPECT_EQ(c.SessionKeyBlockSize(), 256);
    Bytes reply = vrex_test::PeerAes(old_key, true, Bytes{1, 2, 3});
    // Taking a new public key must not disturb the current session key. If SetRsaPublicKey dropped
    // it, the reply still on its way could not be read.
    EXPECT_EQ(c.Decrypt(reply.data(), 3, static_cast<int32_t>(reply.size())), 0);

    key_block.assign(256, 0);
    ASSERT_EQ(c.MakeSessionKey(key_block.data()), 0);
    // The new key has the length announced with the second public key, 256 bits or 32 bytes, not
    // the 128 bits of the first.
    EXPECT_EQ(second.decrypt(key_block.data(), key_block.size()).size(), 32u);
}

} // namespace

namespace {

// The keep-alive setting is read once per process, and the driver's own socket follows it.
TEST(DriverSession, KeepAliveReadOnceAndApplied) {
    vrexdrv::ClibConnection first;
    const int32_t setting = vrexdrv::ClibConnection::KeepAliveSetting();
    // With a connection constructed, the setting must have been read; -1 would mean it is still
    // unknown, and the comparisons below would prove nothing.
    ASSERT_NE(setting, -1);
    vrex_test::TempDir dir("keepalive");
    vrex_test::EnvGuard env;
    // The file asks for the opposite of the setting in force. A second reading would therefore
    // change the value and fail the check below, whichever way the machine is configured.
    env.set("VREXODBC_INI", dir.write("vrexodbc.ini", setting == 0 ? "[Config]\nUseKeepAlive=1\n"
                                                                   : "[Config]\nUseKeepAlive=0\n")
                                .c_str());
    StubPeer peer;
    peer.ExpectEnd();
    peer.Start();
    vrexdrv::ClibConnection second;
    EXPECT_EQ(vrexdrv::ClibConnection::KeepAliveSetting(), setting);
    ASSERT_EQ(second.InitiateConnection("127.0.0.1", peer.port().c_str()), 1);
    int on = -1;
    socklen_t size = sizeof on;
    ASSERT_EQ(getsockopt(second.socketDescriptor, SOL_SOCKET, SO_KEEPALIVE, &on, &size), 0);
    // The system reports an enabled option as some nonzero value, not necessarily 1, so both sides
    // are compared as on or off.
    EXPECT_EQ(on != 0, setting != 0);
    second.ReleaseConnection();
    EXPECT_EQ(peer.Finish(), "");
}

// Requests sent with SendMore set wait in the outbox and leave, in order, with the next plain send;
// a receive, a push or a request too large to hold sends them first, so no reply is awaited for a
// request still held.
TEST(DriverSession, HeldRequestsLeaveTogetherAndBeforeAnyReceive) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    const int peer = fds[1];
    // Takes what has arrived without blocking, at most 8192 bytes a call. An empty result means
    // that nothing is waiting, which is how the test sees that requests are still held.
    auto waiting = [&] {
        char in[8192];
        const ssize_t n = recv(peer, in, sizeof in, MSG_DONTWAIT);
        return n > 0 ? std::string(in, static_cast<size_t>(n)) : std::string();
    };
    {
        ClibConnection c;
        // No InitiateConnection runs here, so the state and the descriptor are set by hand to make
        // the object look connected.
        c.state = ClibConnection::So_Started;
        c.socketDescriptor = fds[0];
        c.SetSendMore(true);
        EXPECT_EQ(c.Send("ab", 2, true), 1);
        EXPECT_EQ(c.Send("cde", 3, false), 1);
        EXPECT_EQ(waiting(), "") << "held requests went out";
        c.SetSendMore(false);
        EXPECT_EQ(c.Send("f", 1, true), 1);
        EXPECT_EQ(waiting(), "abcdef");

        c.SetSendMore(true);
        EXPECT_EQ(c.Send("gh", 2, true), 1);
        // The reply is put in place before Receive is called, because the same thread plays both
        // sides and a blocking Receive would otherwise never return.
        ASSERT_EQ(send(peer, "R", 1, 0), 1);
        char reply = 0;
        EXPECT_EQ(c.Receive(&reply, 1, true), 1);
        EXPECT_EQ(reply, 'R');
        EXPECT_EQ(waiting(), "gh");

        // One byte more than the outbox may hold. Nobody reads while Send runs, so the socket pair
        // must be able to take all of it; a much larger kHeldRequests could make this test block.
        const std::string large(ClibConnection::kHeldRequests + 1, 'L');
        EXPECT_EQ(c.Send("ij", 2, true), 1);
        EXPECT_EQ(c.Send(large.data(), static_cast<int32_t>(large.size()), false), 1);
        std::string arrived;
        // The large request can exceed one read of the lambda, so the pieces are joined until
        // nothing more is waiting.
        for (std::string piece; !(piece = waiting()).empty();)
            arrived += piece;
        EXPECT_EQ(arrived, "ij" + large);

        // SendMore is still set from the step before the receive, so this request is held until
        // PushSends.
        EXPECT_EQ(c.Send("kl", 2, true), 1);
        EXPECT_EQ(c.PushSends(), 1);
        EXPECT_EQ(waiting(), "kl");
        EXPECT_EQ(c.PushSends(), 1) << "nothing held is no failure";
        // The pair is this test's: the connection neither closes it nor ends the network layer.
        c.socketDescriptor = ClibConnection::kInvalidSocket;
        c.state = ClibConnection::So_None;
    }
    close(fds[0]);
    close(peer);
}

} // namespace
