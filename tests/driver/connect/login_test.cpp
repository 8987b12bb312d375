// Session opening and login of a connection against the scripted peer: the exact A03 block and
// option records, each refusal, the A02 line, the login message, logout, and the settings a new
// connect starts from.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <string>

#include "driver/connect/credentials.h"
#include "driver/connect/login_bytes.h"
#include "driver/handles/connection.h"
#include "driver/session/rsa_pair.h"
#include "driver/support/odbc_fixture.h"
#include "driver/support/stub_peer.h"
#include "driver/support/trace_file.h"
#include "support/full_listener.h"

namespace {

using vrex_test::Bytes;
using vrex_test::StubPeer;
using vrexdrv::Connection;

// Joins the fields as "SQLSTATE native text", for example "08002 3047 already connected", so that
// one comparison checks all three.
std::string Describe(const vrexdrv::ErrorData& record) {
    return std::string(record.sqlstate.Text()) + " " + std::to_string(record.native) + " " +
           record.text.Text();
}

class LoginTest : public ::testing::Test {
  protected:
    // Points the data source "stub" at the peer, with more key lines.
    // (The installer caches keys by section for the process: every test has a section of its own.)
    void UseDsn(const std::string& keys = "", const char* user = "joe") {
        // Fills in the names and the user that Connect works from, since these tests call it
        // directly and not through SQLConnect. Call this before Items(), which copies dsn_ into
        // the expected block.
        dsn_ = NewDsn(setup_, peer_, keys);
        conn_.data_source_name.SetString(dsn_.c_str());
        conn_.server_dsn.SetString(dsn_.c_str());
        conn_.login_user.SetString(user);
    }
    static std::string NewDsn(vrex_test::OdbcSetup& setup, const StubPeer& peer, const std::string& keys) {
        static int count = 0;
        const std::string name = "stub" + std::to_string(++count);
        // The port is asked for before the peer is started, so a data source can be set up while
        // the script is still being written.
        setup.add_dsn(name, "Server = 127.0.0.1\nService = " + peer.port() + "\n" + keys);
        return name;
    }
    vrex_test::BlockItems Items() const {
        vrex_test::BlockItems items;
        items.dsn = dsn_;
        // Replaces the default taken from kLevelLoginOptions, so the expected block does not
        // depend on the definition linked into the binary.
        items.options = "O3DT,O3SC";
        return items;
    }
    // The first diagnostic on the connection: "SQLSTATE native text".
    std::string Diag() {
        std::string out;
        // With no record the result is empty, so Diag() can be streamed into any assertion.
        if (conn_.ErrorCount() == 0)
            return out;
        auto record = conn_.TakeNewest();
        return Describe(*record);
    }

    vrex_test::OdbcSetup setup_;
    StubPeer peer_;
    Connection conn_{nullptr};
    std::string dsn_;
};

TEST_F(LoginTest, PlainLoginAndLogout) {
    // At 300 bytes the audit text needs the long item form, a length of FF 01 2C.
    const std::string audit(300, 'x');
    setup_.set_env("VREX_AUDIT_INFO", audit.c_str());
    // Quoting 34 must arrive as a Q item holding a double quote. The option text that starts with
    // a comma is added to the level's own options, giving "O3DT,O3SC,X1".
    UseDsn("Quoting = 34\nOptions = ,X1\n");
    auto items = Items();
    items.quoting = 34;
    items.options = "O3DT,O3SC,X1";
    items.audit = audit;
    // The z record is a well-formed item with a tag the driver does not know. The login has to go
    // on past it and leave only the trace line checked below, where 0x7a is the letter z.
    peer_.Expect(vrex_test::A03Block(items), "login block")
        .Reply({0, 0})
        .Reply(vrex_test::Item('V', "A.04.20"))
        .Reply(vrex_test::Item('q', "SALES"))
        .Reply(vrex_test::Item('z', "later"))
        .Reply(vrex_test::OptionsEnd())
        .Expect(vrex_test::PlainRequest(5, vrex_test::LoginBody(dsn_, "joe", "secret")), "login")
        .Reply(vrex_test::PlainReply(0, vrex_test::LoginReplyRest("A.02.52")))
        .Expect(vrex_test::PlainRequest(8, {}), "logout")
        .Reply(vrex_test::PlainReply(0))
        .ExpectEnd();
    peer_.Start();
    vrex_test::DriverTrace trace("*3");
    ASSERT_EQ(conn_.Connect("secret"), 0) << Diag();
    // Compares the whole flag word, so any further flag set by the login fails the test too.
    EXPECT_EQ(conn_.flags, Connection::kSessionOpen | Connection::kLoggedIn);
    EXPECT_STREQ(conn_.default_qualifier.get(), "SALES");
    EXPECT_STREQ(conn_.server_version.Text(), "A.02.52");
    // Version A.02.52 lies between the two gates tested at the end of the file: it is not before
    // A.02.26, yet too old for bulk fetch, which starts at A.02.60.
    EXPECT_TRUE(conn_.ServerHasForeignKeys());
    EXPECT_FALSE(conn_.UseBulkFetch());
    EXPECT_FALSE(conn_.ServerBefore_A0226());
    // LoginReplyRest numbers the lengths 1 to 13, so the first and last slot show that they were
    // stored in order and none was skipped.
    EXPECT_EQ(conn_.native_lengths[0], 1);
    EXPECT_EQ(conn_.native_lengths[12], 13);
    EXPECT_TRUE(trace.has_body("P2: Unknown server option 0x7a ignored")) << trace.text();
    // A second connect must be refused locally. The script expects the logout next, so any byte
    // sent here would make Finish() report a mismatch.
    EXPECT_EQ(conn_.Connect("secret"), -1);
    EXPECT_EQ(Diag(), "08002 3047 already connected");
    EXPECT_EQ(conn_.Disconnect(), SQL_SUCCESS);
    EXPECT_EQ(conn_.flags, 0);
    EXPECT_EQ(conn_.session.socketDescriptor, -1);
    EXPECT_EQ(peer_.Finish(), "");
    // The text is read after the logout, so the check covers the trace of the whole session,
    // including the login message that carries the password.
    EXPECT_EQ(trace.text().find("secret"), std::string::npos) << "a password never reaches the trace";
}

// One way for the handshake to fail. DSN_NAME and PORT in the expected text are marks that the
// test replaces, as both are known only at run time.
struct Refusal {
    const char* name;
    std::vector<Bytes> replies; // after the login block
    std::string diag;
};

TEST_F(LoginTest, RefusedHandshakesCloseTheSession) {
    vrex_test::RsaPair pair(1024);
    const Bytes key = vrex_test::KeyBlock(128, pair.public_der());
    const std::string key_text(key.begin(), key.end());
    // The status is two bytes, low byte first: {1, 2} is 1 + 2 * 256 = 513, the return code in the
    // first text. After {5, 5} the server's own words follow and become the message. The record
    // {'q', 9, 'S'} promises nine bytes and delivers one, so the client runs into the end of the
    // stream.
    const Refusal cases[] = {
        {"not A03",
         {{1, 2}},
         "08S01 3047 Unable to connect.\nServer does not support the A03 protocol (DSN:'DSN_NAME' "
         "server:'127.0.0.1' service:'PORT' return code:513)"},
        {"server text", {{5, 5}, {'h', 'e', 'l', 'l', 'o'}}, "08S01 3047 Unable to connect.\nhello"},
        {"tag not a letter", {{0, 0}, vrex_test::Item('1', "x")}, "08S01 3047 protocol failure"},
        {"second key",
         {{0, 0}, vrex_test::Item('k', key_text), vrex_test::Item('k', key_text)},
         "08S01 3047 protocol failure"},
        {"unusable key",
         {{0, 0}, vrex_test::Item('k', "\x80")},
         "08S01 3047 failed to install server RSA public key"},
        {"cut short", {{0, 0}, {'q', 9, 'S'}}, "08S01 3047 communication failure"},
        {"no status", {{0}}, "08S01 3047 communication failure"},
    };
    for (const Refusal& r : cases) {
        SCOPED_TRACE(r.name);
        // Each case gets its own peer, data source and connection, so no diagnostic or flag of an
        // earlier case can satisfy a later one.
        StubPeer peer;
        const std::string dsn = NewDsn(setup_, peer, "");
        Connection conn(nullptr);
        conn.data_source_name.SetString(dsn.c_str());
        conn.server_dsn.SetString(dsn.c_str());
        conn.login_user.SetString("joe");
        auto items = Items();
        items.dsn = dsn;
        peer.Expect(vrex_test::A03Block(items), "login block");
        for (const Bytes& reply : r.replies)
            peer.Reply(reply);
        // The peer closes after its last reply. The short cases depend on this: the client sees
        // the stream end instead of waiting for the missing bytes.
        peer.Close();
        peer.Start();
        EXPECT_EQ(conn.Connect("pw"), -1);
        std::string expected = r.diag;
        const size_t at = expected.find("PORT");
        if (at != std::string::npos)
            expected.replace(at, 4, peer.port());
        const size_t name_at = expected.find("DSN_NAME");
        if (name_at != std::string::npos)
            expected.replace(name_at, 8, dsn);
        // Stops here unless there is exactly one record, because the next lines take and
        // dereference it.
        ASSERT_EQ(conn.ErrorCount(), 1);
        auto record = conn.TakeNewest();
        EXPECT_EQ(Describe(*record), expected);
        EXPECT_EQ(conn.flags, 0);
        EXPECT_EQ(conn.session.socketDescriptor, -1) << "a failed handshake closes the session";
        EXPECT_EQ(peer.Finish(), "");
    }
}

TEST_F(LoginTest, A02LineAndStatus) {
    UseDsn("Protocol = A02\nCharset = ROMAN8\n");
    // The A02 line has a fixed size of 80 bytes, filled up with zeros. The fixed text takes 16
    // bytes and the user name at most 16 more, so the copy below stays within it.
    Bytes line(80, 0);
    const passwd* pw = getpwuid(geteuid());
    std::string user = pw != nullptr ? pw->pw_name : "unknown";
    const std::string text = std::string("L\x07 LINUX ROMAN8 ") + user.substr(0, 16);
    std::copy(text.begin(), text.end(), line.begin());
    // The status {3, 0} is 3 with the low byte first, the number shown in the expected "Protocol
    // failure #3".
    peer_.Expect(line, "A02 line").Reply({3, 0}).ExpectEnd();
    peer_.Start();
    EXPECT_EQ(conn_.Connect("pw"), -1);
    EXPECT_EQ(Diag(), "08S01 3047 Unable to connect.\nProtocol failure #3");
    EXPECT_EQ(peer_.Finish(), "");
}

TEST_F(LoginTest, EncryptDemandedWithA02FailsBeforeTraffic) {
    UseDsn("Protocol = A02\nEncrypt = Yes\n");
    // The peer is not started: the contradiction between the two settings has to be found before a
    // connection is tried.
    EXPECT_EQ(conn_.Connect("pw"), -1);
    EXPECT_EQ(Diag(), "08001 3047 encryption requires protocol A03");
    EXPECT_EQ(conn_.session.state, vrexdrv::ClibConnection::So_None) << "no traffic, not even a connect";
}

TEST_F(LoginTest, EncryptDemandedServerWithoutKey) {
    UseDsn("Encrypt = Yes\n");
    auto items = Items();
    items.encrypt = true;
    // The peer ends the option records without sending a key. The script then expects the close at
    // once, so a login message, and with it the password, sent in the clear would fail the test.
    peer_.Expect(vrex_test::A03Block(items), "login block")
        .Reply({0, 0})
        .Reply(vrex_test::OptionsEnd())
        .ExpectEnd();
    peer_.Start();
    EXPECT_EQ(conn_.Connect("pw"), -1);
    EXPECT_EQ(Diag(), "08001 3047 server did not agree to encrypt the session");
    EXPECT_EQ(peer_.Finish(), "");
}

TEST_F(LoginTest, RegisteredPasswordAndDataSourceUser) {
    UseDsn("User = carol\n", "");
    conn_.login_user.SetString("carol"); // SQLConnect fills it from the data source
    std::string upper = dsn_;
    for (char& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The two registrations differ in the case of the names and in the password. The login has to
    // carry "kept", the later one, although Connect is not given it.
    vrexdrv::vrex_setDsnCredentials(upper.c_str(), "Carol", "first");
    vrexdrv::vrex_setDsnCredentials(dsn_.c_str(), "carol", "kept");
    // A login reply of -1 holds no reason, so the client asks for it with message 9. The answer
    // gives SQLSTATE, native code, text, source file and line, of which the first three are
    // compared below. After that the client closes without a logout, as it was not logged in.
    peer_.Expect(vrex_test::A03Block(Items()), "login block")
        .Reply({0, 0})
        .Reply(vrex_test::OptionsEnd())
        .Expect(vrex_test::PlainRequest(5, vrex_test::LoginBody(dsn_, "carol", "kept")), "login")
        .Reply(vrex_test::PlainReply(-1))
        .Expect(vrex_test::PlainRequest(9, Bytes{0, 0, 0, 0}), "diagnostic request")
        .Reply(vrex_test::PlainReply(0, vrex_test::ByteWriter()
                                            .raw(vrex_test::Str("28000"))
                                            .i16(1099)
                                            .raw(vrex_test::Str("bad password"))
                                            .raw(vrex_test::Str("login.c"))
                                            .i16(12)
                                            .bytes()))
        .ExpectEnd();
    peer_.Start();
    EXPECT_EQ(conn_.Connect(""), -1);
    EXPECT_EQ(peer_.Finish(), "");
    ASSERT_EQ(conn_.ErrorCount(), 1);
    auto record = conn_.TakeNewest();
    EXPECT_EQ(Describe(*record), "28000 1099 bad password");
    // The record must be marked as the server's own, unlike those the driver raises itself with
    // native code 3047.
    EXPECT_EQ(record->source, vrexdrv::ErrorData::FROM_SERVER);
    EXPECT_EQ(conn_.flags, 0);
    vrexdrv::vrex_setDsnCredentials(dsn_.c_str(), "carol", "");
    char out[32];
    // After the call above the lookup finds no password for this user, under either registration.
    EXPECT_FALSE(vrexdrv::vrex_getDsnCredentials(dsn_.c_str(), "carol", out, sizeof out));
}

TEST_F(LoginTest, SilentServerMeetsTheLoginTimeout) {
    UseDsn();
    // The peer takes the block and stays silent, so the connect can end only through this limit of
    // one second. ExpectEnd then checks that the client closed its socket.
    conn_.login_timeout = 1;
    peer_.Expect(vrex_test::A03Block(Items()), "login block").ExpectEnd();
    peer_.Start();
    EXPECT_EQ(conn_.Connect("pw"), -1);
    EXPECT_EQ(Diag(), "08S01 3047 communication failure");
    EXPECT_EQ(peer_.Finish(), "");
}

TEST_F(LoginTest, UnansweredConnectMeetsTheLoginTimeout) {
    vrex_test::FullListener server;
    ASSERT_TRUE(server.open("127.0.0.1"));
    // Names its section itself, as NewDsn needs a StubPeer for the port. The name cannot clash
    // with the numbered "stub" sections.
    dsn_ = "unanswered";
    setup_.add_dsn(dsn_, "Server = 127.0.0.1\nService = " + std::to_string(server.port()) + "\n");
    conn_.data_source_name.SetString(dsn_.c_str());
    conn_.server_dsn.SetString(dsn_.c_str());
    conn_.login_user.SetString("joe");
    // Here the limit has to work while the connection is still being made, not while a reply is
    // awaited as in the test before, hence the different SQLSTATE, 08001 instead of 08S01.
    conn_.login_timeout = 1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(conn_.Connect("pw"), -1);
    const auto spent = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the limit was really waited for: a connection refused at once
    // would return too early.
    EXPECT_GE(spent, std::chrono::seconds(1));
    // Unbounded, the system retries the connection request for minutes; the bound leaves a loaded
    // machine ample room past the second.
    EXPECT_LT(spent, std::chrono::seconds(30));
    // The table's text first, then where the server was looked for and why it was not reached.
    const std::string port = std::to_string(server.port());
    EXPECT_EQ(Diag(), "08001 3047 connection failure: 127.0.0.1:" + port + " (127.0.0.1 port " + port +
                          "): Connection timed out");
    EXPECT_EQ(conn_.flags, 0);
    EXPECT_EQ(conn_.session.socketDescriptor, vrexdrv::ClibConnection::kInvalidSocket);
}

// The server-version gates compare the version's first seven bytes, unsigned, with the gate's:
// shorter versions compare as if padded with zeros, longer ones by their first seven bytes.
TEST(ServerVersionGates, CompareTheFirstSevenBytes) {
    struct Case {
        const char* version;
        bool bulk; // at least "A.02.60"
        bool keys; // at least "A.02.26"
    };
    // "A.02.6" fails the bulk gate because its missing seventh byte counts as 0, below the '0' of
    // "A.02.60", while "A.02.600" passes on its first seven bytes. "B" and "a.00.00" pass on the
    // first byte alone. In "A.02.6\xff" the last byte must count as 255; as a signed char it would
    // be -1 and fail.
    const Case cases[] = {
        {"A.02.60", true, true},  {"A.02.59", false, true}, {"A.02.6", false, true},
        {"A.02.600", true, true}, {"A.02.26", false, true}, {"A.02.25", false, false},
        {"A.04.20", true, true},  {"B", true, true},        {"", false, false},
        {"a.00.00", true, true},  {"A.02.2", false, false}, {"A.02.6\xff", true, true},
    };
    for (const Case& c : cases) {
        Connection conn{nullptr};
        // The setting is switched on first, so that the version alone decides the result.
        conn.bulk_fetch = 1;
        ASSERT_TRUE(conn.server_version.SetString(c.version));
        EXPECT_EQ(conn.UseBulkFetch(), c.bulk) << '"' << c.version << '"';
        EXPECT_EQ(conn.ServerHasPrimaryKeys(), c.keys) << '"' << c.version << '"';
        // This gate is the exact opposite of the primary key gate, so one column of the table
        // serves both.
        EXPECT_EQ(conn.ServerBefore_A0226(), !c.keys) << '"' << c.version << '"';
        // With the setting off, bulk fetch stays off even for versions that pass the gate.
        conn.bulk_fetch = 0;
        EXPECT_FALSE(conn.UseBulkFetch()) << '"' << c.version << '"';
    }
}

} // namespace
