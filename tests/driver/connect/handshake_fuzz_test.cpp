// Bounded fuzz loops over what a server sends during the handshake (status and option records)
// and over the DER form of its public key: never a crash, and every failure one clean diagnostic
// with a closed session.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "driver/base/trace.h"
#include "driver/handles/connection.h"
#include "driver/session/enc_layer.h"
#include "driver/session/rsa_pair.h"
#include "fuzz/fuzz_check.h"
#include "support/fuzz_loop.h"

namespace {

using vrexdrv::Connection;

// The server's side of the handshake is the input: it waits in the socket before the block goes.
int FuzzHandshake(const uint8_t* data, size_t size) {
    // One end of the pair is the connection's socket, the other plays the server, so no listener
    // or second thread is needed.
    int pair[2];
    FUZZ_CHECK(socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0);
    FUZZ_CHECK(write(pair[1], data, size) == static_cast<ssize_t>(size));
    // Ending the write direction makes a read past the input see end of stream instead of blocking
    // for ever. The other direction stays open, so the connection can still send its block.
    shutdown(pair[1], SHUT_WR);
    Connection c(nullptr);
    // Initialize_A03 is called directly, without Connect, so the charset, the descriptor and the
    // started state are put in place by hand.
    std::snprintf(c.charset, sizeof c.charset, "ISO8859-1");
    c.session.socketDescriptor = pair[0];
    c.session.state = vrexdrv::ClibConnection::So_Started;
    const int32_t rc = c.Initialize_A03();
    if (rc == 0) {
        FUZZ_CHECK(c.IsSessionOpen());
        FUZZ_CHECK(c.ErrorCount() == 0);
        // After success the session still holds pair[0] and has to be released here. After a
        // failure the handshake must have closed it already, which the descriptor check in the
        // other branch demands.
        c.session.ReleaseConnection();
    } else {
        FUZZ_CHECK(rc == -1);
        FUZZ_CHECK(c.ErrorCount() == 1);
        auto record = c.TakeNewest();
        FUZZ_CHECK(record->text.Length() != 0);
        FUZZ_CHECK(c.session.socketDescriptor == -1);
        FUZZ_CHECK(!c.IsSessionOpen());
    }
    close(pair[1]);
    return 0;
}

int FuzzKey(const uint8_t* data, size_t size) {
    vrexdrv::EncRsaKey* key = nullptr;
    const int rc = vrexdrv::enc::vrex_enc__rsa_public_import(&key, data, static_cast<int32_t>(size));
    FUZZ_CHECK(rc == 0 || rc == -1);
    // The key pointer is set exactly when the import succeeds, so a refused input leaves nothing
    // to clean up and an accepted one must be cleaned up below.
    FUZZ_CHECK((rc == 0) == (key != nullptr));
    if (key != nullptr) {
        FUZZ_CHECK(vrexdrv::enc::vrex_enc__rsa_public_size(key) > 0);
        vrexdrv::enc::vrex_enc__cleanup_key_data(key);
    }
    return 0;
}

// Copies by range, so zero bytes inside a key stay in the seed.
std::string Text(const std::vector<uint8_t>& b) {
    return std::string(b.begin(), b.end());
}

// Turns a failed FUZZ_CHECK into a test failure at the place of the check, and puts the former
// handler back after each test.
class HandshakeFuzz : public ::testing::Test {
  protected:
    static void Fail(const char* condition, const char* file, int line) {
        ADD_FAILURE_AT(file, line) << condition;
    }
    void SetUp() override {
        previous_ = fuzz_set_failure_handler(&Fail);
        vrexdrv::dbg_open("", nullptr);
    }
    void TearDown() override { fuzz_set_failure_handler(previous_); }
    FuzzFailureHandler previous_ = nullptr;
};

TEST_F(HandshakeFuzz, OptionRecords) {
    vrex_test::RsaPair pair(512);
    const std::vector<uint8_t> key = vrex_test::KeyBlock(128, pair.public_der());
    std::string k = "k";
    // One length byte is right only for a key block shorter than 255 bytes, since 0xFF announces a
    // 2-byte length (see Item).
    k += static_cast<char>(key.size());
    k += Text(key);
    // The explicit sizes keep the leading zero status bytes, at which a plain C string would end.
    const std::vector<std::string> seeds = {
        std::string("\0\0", 2) + "V\7A.04.20v\00503.00q\5SALES\n\0",
        std::string("\0\0", 2) + k + "\n\0",
        std::string("\0\0", 2) + "z\xff\0\3abc\n\0",
        std::string("\5\5hello", 7),
        std::string("\1\2", 2),
    };
    EXPECT_GT(vrex_test::run_fuzz_loop(&FuzzHandshake, seeds, {20, 600, 40, 7}), 0u);
}

TEST_F(HandshakeFuzz, DerKeys) {
    vrex_test::RsaPair small(512);
    vrex_test::RsaPair large(2048);
    const std::vector<std::string> seeds = {Text(small.public_der()), Text(large.public_der()),
                                            std::string("\x30\x06\x02\x01\x05\x02\x01\x03", 8)};
    EXPECT_GT(vrex_test::run_fuzz_loop(&FuzzKey, seeds, {60, 2000, 48, 11}), 0u);
}

} // namespace
