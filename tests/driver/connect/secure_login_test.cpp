// A login on a session the server made secure, against the scripted peer: the key block on the
// first request only, a reply that renews the server's key and the next request keyed for it; and
// what logout does on a dead session and on a refusal.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "driver/connect/login_bytes.h"
#include "driver/handles/connection.h"
#include "driver/session/rsa_pair.h"
#include "driver/support/odbc_fixture.h"
#include "driver/support/stub_peer.h"

namespace {

using vrex_test::Bytes;
using vrex_test::ByteWriter;
using vrex_test::StubPeer;
using vrexdrv::Connection;

// Flattens a record to "SQLSTATE native text", so that one comparison checks all three parts, as
// in "01002 3047 disconnect error".
std::string Text(const vrexdrv::ErrorData& record) {
    return std::string(record.sqlstate.Text()) + " " + std::to_string(record.native) + " " +
           record.text.Text();
}

// Drives a Connection directly, with no entry functions in between. SetUp therefore fills in by
// hand the names and the user that a connect call would otherwise bring.
class SessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Static, so the count runs on across the tests of one process: live1, live2 and so on. No
        // test meets the data source name of another.
        static int count = 0;
        dsn_ = "live" + std::to_string(++count);
        // The peer already has its port here, before Start, so the data source can name it while
        // the script is still empty.
        setup_.add_dsn(dsn_, "Server = 127.0.0.1\nService = " + peer_.port() + "\n");
        conn_.data_source_name.SetString(dsn_.c_str());
        conn_.server_dsn.SetString(dsn_.c_str());
        conn_.login_user.SetString("joe");
        // The expected login block is built from items_, so its name must be the one set on the
        // connection above.
        items_.dsn = dsn_;
        items_.options = "O3DT,O3SC";
    }
    // Handshake and a plain login reply.
    void PlainLogin() {
        // Only queues the steps. The test adds its own after them and then calls Start.
        peer_.Expect(vrex_test::A03Block(items_), "login block")
            .Reply({0, 0})
            .Reply(vrex_test::OptionsEnd())
            .Expect(vrex_test::PlainRequest(5, vrex_test::LoginBody(dsn_, "joe", "pw")), "login")
            .Reply(vrex_test::PlainReply(0, vrex_test::LoginReplyRest("A.04.20")));
    }

    vrex_test::OdbcSetup setup_;
    StubPeer peer_;
    Connection conn_{nullptr};
    std::string dsn_;
    vrex_test::BlockItems items_;
};

// Reads a secure request: returns "" and the session key and plain body, or the failure.
std::string ReadSecureRequest(int s, const vrex_test::RsaPair* pair, size_t key_bytes, Bytes& key,
                              uint16_t message, Bytes& body) {
    // The key block length comes first, low byte first: 80 00 (hex) reads as 128 and 00 01 as 256.
    uint8_t head[2];
    std::string e = StubPeer::ReadExact(s, head, 2);
    const uint16_t k = static_cast<uint16_t>(head[0] | head[1] << 8);
    if (!e.empty())
        return e;
    // Without a key pair the request must carry no key block at all; with one, the block must be
    // exactly key_bytes long.
    if (pair == nullptr ? k != 0 : k != key_bytes)
        return "key block length " + std::to_string(k);
    if (k != 0) {
        Bytes block(k);
        if (!(e = StubPeer::ReadExact(s, block.data(), k)).empty())
            return e;
        // Replaces the caller's session key. When the request has no key block, the key passed in
        // stays and decrypts the body below.
        key = pair->decrypt(block.data(), block.size());
    }
    // The frame is not encrypted: four bytes of plain body length, then two bytes of message
    // number, both copied in the byte order of the machine.
    uint8_t frame[6];
    if (!(e = StubPeer::ReadExact(s, frame, 6)).empty())
        return e;
    uint32_t n;
    uint16_t number;
    std::memcpy(&n, frame, 4);
    std::memcpy(&number, frame + 4, 2);
    if (number != message)
        return "message " + std::to_string(number);
    body.clear();
    if (n != 0) {
        // n counts plain bytes, and the padding adds 1 to 16 more: n = 15 is sent as 16 bytes, n =
        // 16 as 32 and n = 20 as 32. An empty body has no cipher text, not even a block of
        // padding.
        Bytes cipher((n & ~0xFu) + 16);
        if (!(e = StubPeer::ReadExact(s, cipher.data(), cipher.size())).empty())
            return e;
        body = vrex_test::PeerAes(key, false, cipher);
        if (body.size() != n)
            return "body does not decrypt to its length";
    }
    return "";
}

// Lays a reply out like a request but without a message number: key block length, key block, plain
// length, cipher text. The body is encrypted with the session key in use, even when key_block
// brings a new server key. Left out, key_block gives a length of 0.
Bytes SecureReply(const Bytes& key, const Bytes& plain, const Bytes& key_block = {}) {
    ByteWriter w;
    w.u16(static_cast<uint16_t>(key_block.size())).raw(key_block).u32(static_cast<uint32_t>(plain.size()));
    return w.raw(vrex_test::PeerAes(key, true, plain)).bytes();
}

TEST_F(SessionTest, SecureLoginRenewedKeyAndLogout) {
    // The script's steps run later and hold copies of what they capture, so the key pairs and the
    // session key are shared pointers. Both steps thereby see the same session key.
    auto first = std::make_shared<vrex_test::RsaPair>(1024);
    auto second = std::make_shared<vrex_test::RsaPair>(2048);
    // This 128 goes with the session key of 16 bytes checked below. The 128 handed to
    // ReadSecureRequest is the size of the RSA block, 1024 / 8. The numbers merely coincide, as do
    // the two uses of 256 for the second pair.
    const Bytes key = vrex_test::KeyBlock(128, first->public_der());
    auto session_key = std::make_shared<Bytes>();
    peer_.Expect(vrex_test::A03Block(items_), "login block")
        .Reply({0, 0})
        .Reply(vrex_test::Item('k', std::string(key.begin(), key.end())))
        .Reply(vrex_test::OptionsEnd())
        .Run([=, this](int s) -> std::string {
            // A step reports failure by returning a text and success by returning "", so no gtest
            // assertions are used in here.
            Bytes body;
            std::string e = ReadSecureRequest(s, first.get(), 128, *session_key, 5, body);
            if (!e.empty())
                return "login: " + e;
            if (session_key->size() != 16)
                return "session key of " + std::to_string(session_key->size()) + " bytes";
            if (body != vrex_test::LoginBody(dsn_, "joe", "pw"))
                return "login body " + vrex_test::HexText(body);
            // The reply renews the server's key pair (256-bit session keys from now on).
            const Bytes renewed = vrex_test::KeyBlock(256, second->public_der());
            // Still encrypted with the session key that came with the login; the renewed server
            // key counts from the next request on.
            const Bytes reply = SecureReply(
                *session_key, ByteWriter().i16(0).raw(vrex_test::LoginReplyRest("A.04.20")).bytes(), renewed);
            return StubPeer::WriteAll(s, reply.data(), reply.size());
        })
        .Run([=](int s) -> std::string {
            Bytes body;
            // A driver that went on with the first server key would send a block of 128 bytes, or
            // none, and fail here on the length.
            std::string e = ReadSecureRequest(s, second.get(), 256, *session_key, 8, body);
            if (!e.empty())
                return "logout: " + e;
            // The key held 16 bytes after the login, so 32 shows that the logout brought a new
            // one. The logout itself has no body.
            if (session_key->size() != 32 || !body.empty())
                return "logout keyed wrongly";
            const Bytes reply = SecureReply(*session_key, ByteWriter().i16(0).bytes());
            return StubPeer::WriteAll(s, reply.data(), reply.size());
        })
        .ExpectEnd();
    peer_.Start();
    ASSERT_EQ(conn_.Connect("pw"), 0);
    EXPECT_TRUE(conn_.session.IsSecure());
    EXPECT_EQ(conn_.Disconnect(), SQL_SUCCESS);
    // Asked for after Disconnect, because the script ends with the logout and the end of the
    // stream.
    EXPECT_EQ(peer_.Finish(), "");
}

TEST_F(SessionTest, LogoutOfADeadSessionAndConnectAgain) {
    PlainLogin();
    peer_.Close();
    peer_.Start();
    ASSERT_EQ(conn_.Connect("pw"), 0);
    // Stands before Disconnect so that the logout meets a stream the peer has already closed.
    EXPECT_EQ(peer_.Finish(), "");
    EXPECT_EQ(conn_.Disconnect(), SQL_SUCCESS_WITH_INFO);
    // A lost session does not make Disconnect fail: it leaves one warning, and the flags and the
    // descriptor are reset as after a normal logout.
    ASSERT_EQ(conn_.ErrorCount(), 1);
    EXPECT_EQ(Text(*conn_.TakeNewest()), "01002 3047 disconnect error");
    EXPECT_EQ(conn_.flags, 0);
    EXPECT_EQ(conn_.session.socketDescriptor, -1);

    // The same handle logs in again on a new connection.
    StubPeer again;
    // Empties the service left by the first login, so that the port of the new data source is
    // taken.
    conn_.service[0] = '\0';
    setup_.add_dsn(dsn_ + "b", "Server = 127.0.0.1\nService = " + again.port() + "\n");
    conn_.data_source_name.SetString((dsn_ + "b").c_str());
    conn_.server_dsn.SetString((dsn_ + "b").c_str());
    items_.dsn = dsn_ + "b";
    again.Expect(vrex_test::A03Block(items_), "login block")
        .Reply({0, 0})
        .Reply(vrex_test::OptionsEnd())
        .Expect(vrex_test::PlainRequest(5, vrex_test::LoginBody(dsn_ + "b", "joe", "pw")), "login")
        .Reply(vrex_test::PlainReply(0, vrex_test::LoginReplyRest("A.04.20")));
    again.Start();
    EXPECT_EQ(conn_.Connect("pw"), 0);
    EXPECT_EQ(again.Finish(), "");
}

TEST_F(SessionTest, RefusedLogoutKeepsTheSessionAndTheLoginTimeoutIsFixed) {
    PlainLogin();
    // The logout is refused with -1, upon which the driver fetches the reason with message 9. The
    // second message 9 answers the direct call of HandleMessageError further down.
    peer_.Expect(vrex_test::PlainRequest(8, {}), "logout")
        .Reply(vrex_test::PlainReply(-1))
        .Expect(vrex_test::PlainRequest(9, Bytes{0, 0, 0, 0}), "diagnostic request")
        .Reply(vrex_test::PlainReply(0, ByteWriter()
                                            .raw(vrex_test::Str("25000"))
                                            .i16(1038)
                                            .raw(vrex_test::Str("disconnect called with pending transaction"))
                                            .raw(vrex_test::Str(""))
                                            .i16(0)
                                            .bytes()))
        .Expect(vrex_test::PlainRequest(9, Bytes{0, 0, 0, 0}), "empty diagnostic request")
        .Reply(vrex_test::PlainReply(100));
    peer_.Start();
    ASSERT_EQ(conn_.Connect("pw"), 0);
    // After login the login timeout is accepted and ignored: the login is over.
    EXPECT_EQ(conn_.SetConnectAttr(SQL_ATTR_LOGIN_TIMEOUT, 5), SQL_SUCCESS);
    EXPECT_EQ(conn_.ErrorCount(), 0);
    SQLUINTEGER timeout = 0;
    EXPECT_EQ(conn_.GetConnectAttr(SQL_ATTR_LOGIN_TIMEOUT, &timeout, 0), SQL_SUCCESS);
    // Still 15, not the 5 just set: the call succeeds without storing the value.
    EXPECT_EQ(timeout, 15u);
    // Starts as 7, which is no access mode, so the check below proves that the call wrote it.
    SQLUINTEGER mode = 7;
    EXPECT_EQ(conn_.GetConnectAttr(SQL_ATTR_ACCESS_MODE, &mode, 0), SQL_SUCCESS);
    EXPECT_EQ(mode, static_cast<SQLUINTEGER>(SQL_MODE_READ_WRITE));

    EXPECT_EQ(conn_.Disconnect(), -1);
    ASSERT_EQ(conn_.ErrorCount(), 1);
    EXPECT_EQ(Text(*conn_.TakeNewest()), "25000 1038 disconnect called with pending transaction");
    // Unlike the dead session above, both bits stay set, and the next request goes out on the same
    // connection.
    EXPECT_EQ(conn_.flags, Connection::kSessionOpen | Connection::kLoggedIn);
    // A server with nothing pending still leaves a diagnostic, never a blank one.
    int32_t kind = 3;
    // The peer answers this request with 100 and no record, so the driver puts in a diagnostic of
    // its own.
    EXPECT_EQ(conn_.HandleMessageError(-1, kind), -1);
    ASSERT_EQ(conn_.ErrorCount(), 1);
    EXPECT_EQ(Text(*conn_.TakeNewest()), "HY000 3028 internal error");
    EXPECT_EQ(peer_.Finish(), "");
}

} // namespace
