// The secure session's keys from the driver's side, done with OpenSSL directly: the public key in
// the A03 reply, key blocks through SetSessionKey, payloads through DecryptMessage and
// EncryptMessage, and the public key block after the listener renewed its pair.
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

Block Der(const EncBlob& blob) {
    return Block(blob.der(), blob.der() + blob.length());
}

class ClientKeys : public ClientFixture {
  protected:
    void SetUp() override {
        ASSERT_EQ(vrex_enc__init(nullptr), 0);
        ClientFixture::SetUp();
        keys_.Make();
    }
    void TearDown() override {
        ClientFixture::TearDown();
        vrex_enc__cleanup();
    }
    // A secure handshake ('e' 1) in the given order; the reply's 'k' item is checked.
    void Handshake(char order = 'L') {
        Send(Cat({Item('c', "ISO8859-1"), Item('e', "1"), {0x0A, 0}}));
        ASSERT_EQ(client_->Initialize_A03(static_cast<uint8_t>(order), 30), 0);
        Block pub = Der(*public_);
        Bytes bits = order == 'L' ? Bytes{0x80, 0x00} : Bytes{0x00, 0x80};
        Bytes expected = Cat({{0, 0, 'V', 7},
                              B("A.04.20"),
                              {'v', 5},
                              B("03.00"),
                              {'k', static_cast<uint8_t>(pub.size() + 2)},
                              bits,
                              pub,
                              {0x0A, 0}});
        ASSERT_EQ(Received(), expected);
        ASSERT_EQ(client_->secure, 1);
    }
    // A key block: the AES key encrypted with a public key of the listener.
    static Block KeyBlock(const Block& public_der, const Block& key) {
        return rsa_public_encrypt(public_der, std::string(key.begin(), key.end()));
    }
    int SetKey(const Block& block) {
        return client_->SetSessionKey(block.data(), static_cast<int>(block.size()));
    }
    // The driver's payload decrypted by the session: 0 and the plain bytes, or -1.
    int Decrypt(const Block& cipher, int n, Block* plain = nullptr) {
        Block buffer = cipher;
        int rc = client_->DecryptMessage(buffer.data(), n, static_cast<int>(buffer.size()));
        if (plain)
            *plain = Block(buffer.begin(), buffer.begin() + (rc == 0 ? n : 0));
        return rc;
    }

    TestKeyArea keys_;
    EncBlobPtr& private_ = keys_.private_key;
    EncBlobPtr& public_ = keys_.public_key;
    const Block key16_ = Block(16, 0x11), key24_ = Block(24, 0x22), key32_ = Block(32, 0x33);
};

TEST_F(ClientKeys, PublicKeyInTheReplyInBothOrders) {
    for (char order : {'L', 'H'}) {
        SCOPED_TRACE(order);
        Configure("");
        Handshake(order);
        EXPECT_EQ(key_area_used(keys_.area()), 1u);
        EXPECT_EQ(client_->keyGeneration, 1u);
    }
}

// Each allowed key size decrypts a payload the driver made, and the session's replies decrypt at
// the driver; a later key block replaces the key.
TEST_F(ClientKeys, KeyBlocksAndPayloads) {
    Handshake();
    const Block plain = B("the request body of 31 bytes...");
    for (const Block& key : {key16_, key24_, key32_}) {
        SCOPED_TRACE(key.size());
        ASSERT_EQ(SetKey(KeyBlock(Der(*public_), key)), 0);
        Block cipher = aes_cbc_encrypt(key, plain);
        ASSERT_EQ(cipher.size(), static_cast<size_t>(Client::EncryptedSize(31)));
        Block got;
        EXPECT_EQ(Decrypt(cipher, 31, &got), 0);
        EXPECT_EQ(got, plain);
        // The next request without a key block keeps the key.
        EXPECT_EQ(Decrypt(aes_cbc_encrypt(key, B("again")), 5, &got), 0);
        EXPECT_EQ(got, B("again"));

        Block reply = B("reply payload");
        reply.resize(Client::EncryptedSize(13));
        ASSERT_EQ(client_->EncryptMessage(reply.data(), 13, static_cast<int>(reply.size())), 0);
        EXPECT_EQ(aes_cbc_decrypt(key, reply), B("reply payload"));
    }
}

// Whatever fails in a key block or a body, the result is the same refusal.
TEST_F(ClientKeys, BadKeyBlocksAndBodies) {
    Handshake();
    TraceCapture trace("X0");
    EXPECT_EQ(Decrypt(aes_cbc_encrypt(key16_, B("early")), 5), -1); // no key yet
    EXPECT_TRUE(trace.has_line("X0: secure connection required"));

    for (size_t size : {15u, 17u, 0u}) {
        SCOPED_TRACE(size);
        ASSERT_EQ(SetKey(KeyBlock(Der(*public_), key16_)), 0);
        Block key(size, 0x44);
        Block block = size ? KeyBlock(Der(*public_), key) : Block(128, 0x5A); // 0: not an RSA block
        EXPECT_EQ(SetKey(block), -1);
        EXPECT_EQ(client_->encSessionKey, nullptr); // the old key is gone too
    }

    ASSERT_EQ(SetKey(KeyBlock(Der(*public_), key16_)), 0);
    Block bad_padding = Block(16, 0x00); // last byte 0: no valid padding
    EXPECT_EQ(Decrypt(aes_cbc_encrypt(key16_, bad_padding, false), 16), -1);
    EXPECT_EQ(Decrypt(aes_cbc_encrypt(key16_, B("seven b")), 8), -1); // n differs from the plain length
    EXPECT_EQ(Decrypt(Block(20, 1), 4), -1);                          // no whole number of blocks
    std::vector<std::string> ours;
    for (const std::string& line : trace.lines()) {
        if (line.rfind("X0: ", 0) == 0)
            ours.push_back(line);
    }
    EXPECT_EQ(ours, (std::vector<std::string>{
                        "X0: secure connection required", "X0: received bad encrypted data",
                        "X0: received bad encrypted data", "X0: received bad encrypted data"}));
}

TEST_F(ClientKeys, EncryptedSize) {
    for (auto [n, size] : {std::pair{0, 16}, {1, 16}, {15, 16}, {16, 32}, {31, 32}, {32, 48}})
        EXPECT_EQ(Client::EncryptedSize(n), size) << n;
}

// After a renewal the next reply carries the new public key; a key block made with it works, one
// made with the old key no longer does.
TEST_F(ClientKeys, RenewedPairReachesTheNextReply) {
    Handshake('H');
    ASSERT_EQ(SetKey(KeyBlock(Der(*public_), key16_)), 0);
    EXPECT_EQ(client_->PublicKeyBlockSize(), 0);

    EncBlobPtr new_private, new_public;
    ASSERT_EQ(vrex_enc__rsa_genkey(1024, &new_private, &new_public), 0);
    ASSERT_EQ(key_area_renew(keys_.area(), *new_private, *new_public), 0);
    int b = client_->PublicKeyBlockSize();
    ASSERT_EQ(b, new_public->length() + 2);
    EXPECT_EQ(client_->PublicKeyBlockSize(), 0); // taken once
    Block block(static_cast<size_t>(b));
    ASSERT_EQ(client_->PutPublicKey(block.data(), b), 0);
    EXPECT_EQ(block, Cat({{0x00, 0x80}, Der(*new_public)}));
    EXPECT_EQ(client_->PutPublicKey(block.data(), b + 1), -1); // the size must be the block's

    // The session kept its AES key through the change.
    Block got;
    EXPECT_EQ(Decrypt(aes_cbc_encrypt(key16_, B("kept")), 4, &got), 0);
    EXPECT_EQ(SetKey(KeyBlock(Der(*public_), key24_)), -1);
    EXPECT_EQ(SetKey(KeyBlock(Der(*new_public), key24_)), 0);
    EXPECT_EQ(Decrypt(aes_cbc_encrypt(key24_, B("new key")), 7, &got), 0);
    EXPECT_EQ(got, B("new key"));
}

} // namespace
} // namespace vrex_test
