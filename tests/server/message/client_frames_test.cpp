// Frames through the client session's own receive, send and key operations over a socket pair:
// plain requests and replies, and a secure exchange whose key block and bodies the test makes with
// OpenSSL directly (RSA PKCS#1 v1.5 to the session's public key, AES-CBC with a zero vector).
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "server/crypto/ossl_peer.h"
#include "server/crypto/vrex_enc.h"
#include "server/proto/message.h"
#include "server/session/client.h"
#include "server/session/client_session.h"
#include "server/session/request_table.h"
#include "server/session/statement.h"
#include "support/bytes.h"

namespace {

using vrex_test::ByteOrder;
using vrex_test::Bytes;
using vrex_test::ByteWriter;

// The session under test works on fds_[0] and the test plays the driver on fds_[1], all in one
// thread. A request therefore has to be written completely before Serve is called, and its reply
// is read afterwards.
class ClientFrames : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0); }
    void TearDown() override {
        for (int fd : fds_)
            if (fd >= 0)
                close(fd);
    }
    void Send(const Bytes& b) {
        ASSERT_EQ(write(fds_[1], b.data(), b.size()), static_cast<ssize_t>(b.size()));
    }
    // A stream read may return fewer bytes than asked for, so it is repeated until n have come. On
    // end or error the shorter result is returned, which is why callers check its size. Asking for
    // more than the session sent would block while the other end stays open.
    Bytes Receive(size_t n) {
        Bytes b(n);
        size_t got = 0;
        while (got < n) {
            const ssize_t r = read(fds_[1], b.data() + got, n - got);
            if (r <= 0)
                break;
            got += static_cast<size_t>(r);
        }
        b.resize(got);
        return b;
    }
    // One request read, executed and answered by the session.
    int Serve(Client& client) {
        std::unique_ptr<SqlAbstractMessage> m;
        const int rc = ReadMessage(client, m);
        // There is no message to execute or answer, so the code goes straight to the caller, which
        // tells an orderly end from a failed read by it.
        if (rc != SqlAbstractMessage::READ_OK)
            return rc;
        EXPECT_TRUE(ExecuteRequest(*m, client.server));
        EXPECT_TRUE(WriteMessage(client, *m));
        return rc;
    }

    // The -1 marks a descriptor that was not opened, which TearDown skips when socketpair has
    // failed.
    int fds_[2] = {-1, -1};
};

TEST_F(ClientFrames, PlainRequestsAreAnsweredUntilThePeerCloses) {
    Client client(fds_[0], "127.0.0.1", "peer", 4000, ClientStepsOnly{});
    client.codec.byteOrder = 'H';
    // In big-endian order: body length 2, id 0x26 (38), value 2. The reply is again length 2, then
    // return code 0.
    Send({0x00, 0x00, 0x00, 0x02, 0x00, 0x26, 0x00, 0x02}); // isolation level 2
    ASSERT_EQ(Serve(client), 1);
    EXPECT_EQ(client.server.isolationLevel, 2);
    EXPECT_EQ(Receive(6), (Bytes{0x00, 0x00, 0x00, 0x02, 0x00, 0x00}));

    Send({0x00, 0x00, 0x00, 0x00, 0x00, 0x00}); // AllocStmt
    ASSERT_EQ(Serve(client), 1);
    // Four bytes of length, two of return code and four of statement id; the length field says 6.
    // The id has to be that of the statement now in the session's list.
    const Bytes reply = Receive(10);
    ASSERT_EQ(reply.size(), 10u);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 6), (Bytes{0x00, 0x00, 0x00, 0x06, 0x00, 0x00}));
    ASSERT_NE(client.server.statements.First(), nullptr);
    EXPECT_EQ(vrex_test::load32(reply, 6, ByteOrder::Big), client.server.statements.First()->ListId());

    // Ends only the test's sending side, and on a frame boundary, so the read reports a close and
    // not a failure.
    shutdown(fds_[1], SHUT_WR);
    EXPECT_EQ(Serve(client), SqlAbstractMessage::READ_CLOSED);
}

// AES-CBC with a zero vector and padding, as the driver does it.
Bytes aes(const Bytes& key, const Bytes& in, bool encrypt) {
    const unsigned char iv[16] = {};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // Padding adds at most one block of 16 bytes, so 32 spare bytes are enough.
    Bytes out(in.size() + 32);
    int n = 0, tail = 0;
    const bool ok =
        EVP_CipherInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key.data(), iv, encrypt ? 1 : 0) == 1 &&
        EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size())) == 1 &&
        EVP_CipherFinal_ex(ctx, out.data() + n, &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    // A failure gives an empty result, which cannot equal the bytes a caller expects.
    out.resize(ok ? static_cast<size_t>(n + tail) : 0);
    return out;
}

TEST_F(ClientFrames, SecureRequestsCarryTheirKeyAndEncryptedBodies) {
    if (vrex_enc__init(nullptr) != 0)
        GTEST_SKIP() << "no crypto library";
    EncBlobPtr priv, pub;
    ASSERT_EQ(vrex_enc__rsa_genkey(1024, &priv, &pub), 0);
    // Called without a buffer, key_blob only returns the size; the second call fills the buffer
    // and has to report the same size.
    vrex_test::Der pubDer(static_cast<size_t>(vrex_enc__key_blob(pub.get(), nullptr, 0)));
    ASSERT_EQ(vrex_enc__key_blob(pub.get(), pubDer.data(), static_cast<int>(pubDer.size())),
              static_cast<int>(pubDer.size()));
    {
        Client client(fds_[0], "127.0.0.1", "peer", 4000, ClientStepsOnly{});
        client.codec.byteOrder = 'L';
        client.secure = 1;
        client.privateKey = std::move(priv);

        const Bytes key = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        const vrex_test::Der block =
            vrex_test::rsa_public_encrypt(pubDer, std::string(key.begin(), key.end()));
        ASSERT_FALSE(block.empty());
        ByteWriter first(ByteOrder::Little);
        // The frame is the key block with its size in front, then length 2, id 38 and the
        // encrypted body. The length is that of the plain body, although padding makes it 16 bytes
        // on the wire.
        first.u16(static_cast<uint16_t>(block.size())).raw(Bytes(block.begin(), block.end()));
        first.u32(2).u16(38).raw(aes(key, {0x04, 0x00}, true)); // isolation level 4
        Send(first.bytes());
        ASSERT_EQ(Serve(client), 1);
        EXPECT_EQ(client.server.isolationLevel, 4);
        // Two bytes for an empty key block, four of length and sixteen of encrypted return code
        // make 22. The length field holds the plain size, 2.
        Bytes reply = Receive(22);
        ASSERT_EQ(reply.size(), 22u);
        EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 6), (Bytes{0x00, 0x00, 0x02, 0x00, 0x00, 0x00}));
        EXPECT_EQ(aes(key, Bytes(reply.begin() + 6, reply.end()), false), (Bytes{0x00, 0x00}));

        // No key block: the key stays.
        ByteWriter second(ByteOrder::Little);
        second.u16(0).u32(2).u16(38).raw(aes(key, {0x08, 0x00}, true));
        Send(second.bytes());
        ASSERT_EQ(Serve(client), 1);
        EXPECT_EQ(client.server.isolationLevel, 8);
        EXPECT_EQ(Receive(22).size(), 22u);

        // A body under another key does not decrypt to its length: the read fails.
        const Bytes other(16, 0x77);
        ByteWriter third(ByteOrder::Little);
        third.u16(0).u32(2).u16(38).raw(aes(other, {0x02, 0x00}, true));
        Send(third.bytes());
        EXPECT_EQ(Serve(client), SqlAbstractMessage::READ_FAILED);
        // Still the value of the second request, so the one that failed to decrypt was not
        // executed.
        EXPECT_EQ(client.server.isolationLevel, 8);
    }
    vrex_enc__cleanup();
}

} // namespace
