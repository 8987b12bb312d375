// SQLDriverConnect and SQLBrowseConnect through the driver's entry functions: the window-less
// checks, login against the scripted peer with the completed string, the output-buffer rules, the
// browse requests and the temporary data source of two databases, and traces without secrets.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <string>

#include "driver/connect/connect_entry.h"
#include "driver/connect/driver_connect.h"
#include "driver/connect/login_bytes.h"
#include "driver/handles/connection.h"
#include "driver/handles/entry.h"
#include "driver/support/odbc_fixture.h"
#include "driver/support/stub_peer.h"
#include "driver/support/trace_file.h"

namespace {

using vrex_test::Bytes;
using vrex_test::StubPeer;
using vrexdrv::Connection;

struct Call {
    SQLRETURN rc;
    std::string out;
    SQLSMALLINT length;
};

class StringConnect : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(vrexdrv::ApiAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_), SQL_SUCCESS);
        ASSERT_EQ(vrexdrv::ApiAllocHandle(SQL_HANDLE_DBC, env_, &dbc_), SQL_SUCCESS);
    }
    void TearDown() override { EXPECT_EQ(vrexdrv::ApiFreeHandle(SQL_HANDLE_ENV, env_), SQL_SUCCESS); }
    Connection& conn() { return *static_cast<Connection*>(dbc_); }

    // A data source of its own pointing at the peer.
    std::string PeerDsn(const StubPeer& peer) {
        static int count = 0;
        const std::string name = "dc" + std::to_string(++count);
        setup_.add_dsn(name, "Server = 127.0.0.1\nService = " + peer.port() + "\n");
        return name;
    }
    Call Driver(const std::string& in, SQLUSMALLINT completion, SQLSMALLINT size = 512,
                SQLHWND window = nullptr) {
        SQLCHAR out[512] = {};
        Call c{};
        c.length = -1;
        c.rc = vrexdrv::ApiDriverConnect(dbc_, window, reinterpret_cast<const SQLCHAR*>(in.c_str()), SQL_NTS,
                                         size > 0 ? out : nullptr, size, &c.length, completion);
        c.out = reinterpret_cast<char*>(out);
        return c;
    }
    Call Browse(const std::string& in) {
        SQLCHAR out[512] = {};
        Call c{};
        c.rc = vrexdrv::ApiBrowseConnect(dbc_, reinterpret_cast<const SQLCHAR*>(in.c_str()), SQL_NTS, out,
                                         sizeof out, &c.length);
        c.out = reinterpret_cast<char*>(out);
        return c;
    }
    // The newest diagnostic: "SQLSTATE native text", or "" when none is queued.
    std::string Diag() {
        if (conn().ErrorCount() == 0)
            return "";
        auto r = conn().TakeNewest();
        return std::string(r->sqlstate.Text()) + " " + std::to_string(r->native) + " " + r->text.Text();
    }
    // The handshake of a plain A03 session for the data source name.
    static void Handshake(StubPeer& peer, const std::string& dsn) {
        vrex_test::BlockItems items;
        items.dsn = dsn;
        items.options = "O3DT,O3SC";
        peer.Expect(vrex_test::A03Block(items), "login block")
            .Reply({0, 0})
            .Reply(vrex_test::Item('V', "A.04.20"))
            .Reply(vrex_test::OptionsEnd());
    }
    static void Login(StubPeer& peer, const std::string& dsn, const std::string& user,
                      const std::string& pwd) {
        peer.Expect(vrex_test::PlainRequest(5, vrex_test::LoginBody(dsn, user, pwd)), "login")
            .Reply(vrex_test::PlainReply(0, vrex_test::LoginReplyRest("A.02.60")));
    }
    static void Logout(StubPeer& peer) {
        peer.Expect(vrex_test::PlainRequest(8, {}), "logout").Reply(vrex_test::PlainReply(0)).ExpectEnd();
    }
    // A data source at the peer, which then serves one plain login and logout; returns its name.
    std::string StartLoginScript(StubPeer& peer, const std::string& user, const std::string& pwd) {
        const std::string dsn = PeerDsn(peer);
        Handshake(peer, dsn);
        Login(peer, dsn, user, pwd);
        Logout(peer);
        peer.Start();
        return dsn;
    }
    static Bytes SetProp(const std::string& name, const std::string& value) {
        return vrex_test::PlainRequest(
            46, vrex_test::ByteWriter().u32(0).raw(vrex_test::Str(name)).raw(vrex_test::Str(value)).bytes());
    }

    vrex_test::OdbcSetup setup_;
    SQLHANDLE env_ = nullptr;
    SQLHANDLE dbc_ = nullptr;
};

TEST_F(StringConnect, WithoutWindowMissingSettingsAreNamed) {
    for (SQLUSMALLINT completion :
         {SQL_DRIVER_NOPROMPT, SQL_DRIVER_COMPLETE, SQL_DRIVER_PROMPT, SQL_DRIVER_COMPLETE_REQUIRED}) {
        SCOPED_TRACE(completion);
        EXPECT_EQ(Driver("Server=h;UID=joe", completion).rc, SQL_ERROR);
        EXPECT_EQ(Diag(), "IM007 3047 missing data source name");
        EXPECT_EQ(Driver("DSN=nowhere;Password=Yes", completion).rc, SQL_ERROR);
        EXPECT_EQ(Diag(), "IM007 3047 missing password");
    }
}

TEST_F(StringConnect, WithWindowADialogEndsAsCancelled) {
    int window = 0;
    // PROMPT always asks; COMPLETE asks only for what is missing. Nothing reaches the network.
    EXPECT_EQ(Driver("DSN=nowhere;UID=joe;PWD=p", SQL_DRIVER_PROMPT, 512, &window).rc, SQL_NO_DATA);
    EXPECT_EQ(Driver("DSN=nowhere;Server=;", SQL_DRIVER_COMPLETE, 512, &window).rc, SQL_NO_DATA);
    EXPECT_EQ(Driver("DSN=nowhere;Password=Yes", SQL_DRIVER_COMPLETE_REQUIRED, 512, &window).rc, SQL_NO_DATA);
    EXPECT_EQ(Diag(), "") << "a cancelled dialog queues nothing";
}

TEST_F(StringConnect, LogsInAndHandsBackTheCompletedString) {
    StubPeer first;
    const std::string dsn1 = StartLoginScript(first, "joe", "s3cr;et");
    vrex_test::DriverTrace trace("*3");
    const std::string expected = "DSN=" + dsn1 + ";Server=127.0.0.1;Service=" + first.port() +
                                 ";Charset=ISO8859-1;Quoting=0;Bulkfetch=1;Protocol=A03;UID=joe;Password=Yes;"
                                 "PWD=s3cr;et";
    // No room for the string: the connection is still made.
    const Call none = Driver("DSN=" + dsn1 + ";UID=joe;PWD={s3cr;et}", SQL_DRIVER_NOPROMPT, 0);
    EXPECT_EQ(none.rc, SQL_SUCCESS_WITH_INFO) << Diag();
    EXPECT_EQ(none.length, static_cast<SQLSMALLINT>(expected.size()));
    EXPECT_EQ(Diag(), "01004 1041 data truncated");
    EXPECT_TRUE(trace.has_body("A2: szConnStrOut=<NULL>")) << trace.text();
    // A logged-in connection refuses a new string and keeps the settings it runs on.
    EXPECT_EQ(Driver("DSN=other;Server=elsewhere;Quoting=34", SQL_DRIVER_NOPROMPT).rc, SQL_ERROR);
    EXPECT_EQ(Diag(), "08002 3047 already connected");
    EXPECT_STREQ(conn().server, "127.0.0.1");
    EXPECT_EQ(conn().quoting, 0);
    EXPECT_TRUE(trace.has_body("A2:  szConnStrIn=[DSN=" + dsn1 + ";UID=joe;PWD={********]")) << trace.text();
    EXPECT_EQ(vrexdrv::ApiDisconnect(dbc_), SQL_SUCCESS);
    EXPECT_EQ(first.Finish(), "");

    // The same handle to another data source: nothing of the first one stays.
    StubPeer second;
    const std::string dsn2 = StartLoginScript(second, "ann", "");
    const Call cut = Driver("DSN=" + dsn2 + ";UID=ann", SQL_DRIVER_COMPLETE, 20);
    EXPECT_EQ(cut.rc, SQL_SUCCESS_WITH_INFO) << Diag();
    EXPECT_EQ(cut.out, ("DSN=" + dsn2 + ";Server=127.0.0.1").substr(0, 19));
    EXPECT_EQ(Diag(), "01004 1041 data truncated");
    EXPECT_TRUE(trace.has_body("A2: szConnStrOut=TRUNC [" + cut.out + "]")) << trace.text();
    EXPECT_EQ(vrexdrv::ApiDisconnect(dbc_), SQL_SUCCESS);
    EXPECT_EQ(second.Finish(), "");
    EXPECT_EQ(trace.text().find("s3cr"), std::string::npos) << trace.text();
}

TEST_F(StringConnect, WithWindowNothingMissingConnectsWithoutDialog) {
    StubPeer peer;
    const std::string dsn = StartLoginScript(peer, "joe", "pw");
    int window = 0;
    const Call c = Driver("DSN=" + dsn + ";UID=joe;PWD=pw", SQL_DRIVER_COMPLETE, 512, &window);
    EXPECT_EQ(c.rc, SQL_SUCCESS) << Diag();
    EXPECT_EQ(c.out, "DSN=" + dsn + ";Server=127.0.0.1;Service=" + peer.port() +
                         ";Charset=ISO8859-1;Quoting=0;Bulkfetch=1;Protocol=A03;UID=joe;Password=Yes;PWD=pw");
    EXPECT_EQ(vrexdrv::ApiDisconnect(dbc_), SQL_SUCCESS);
    EXPECT_EQ(peer.Finish(), "");
}

TEST_F(StringConnect, RefusesALengthThatIsNoCount) {
    SQLCHAR out[64];
    SQLSMALLINT length = 0;
    const SQLCHAR in[] = "DSN=x";
    EXPECT_EQ(vrexdrv::ApiDriverConnect(dbc_, nullptr, in, -7, out, sizeof out, &length, SQL_DRIVER_NOPROMPT),
              SQL_ERROR);
    EXPECT_EQ(Diag(), "HY090 0 invalid string or buffer length");
    EXPECT_EQ(vrexdrv::ApiBrowseConnect(dbc_, in, -7, out, sizeof out, &length), SQL_ERROR);
    EXPECT_EQ(Diag(), "HY090 0 invalid string or buffer length");
}

TEST_F(StringConnect, BrowseAsksForTheNextMissingItem) {
    const struct {
        const char* in;
        const char* request;
    } steps[] = {
        {"", "DSN=?"},
        {"DRIVER={x}", "ServerDSN:Database=?"},
        {"DSN=~$;Server=;", "Server=?"},
        {"DSN=~$;Service=;", "Service=?"},
        {"DSN=nowhere;UID=;", "UID:User=?"},
        {"DSN=nowhere;UID=joe;Password=yes", "PWD:Password=?"},
    };
    for (const auto& s : steps) {
        const Call c = Browse(s.in);
        EXPECT_EQ(c.rc, SQL_NEED_DATA) << s.in;
        EXPECT_EQ(c.out, s.request) << s.in;
        EXPECT_EQ(c.length, static_cast<SQLSMALLINT>(c.out.size())) << s.in;
    }
}

TEST_F(StringConnect, TemporaryDataSourceOfTwoDatabases) {
    StubPeer peer;
    const std::string base = "DRIVER={VREX ODBC 3};ServerDSN=~$;Server=127.0.0.1;Service=" + peer.port();
    Handshake(peer, "~$");
    peer.Expect(SetProp("TmpDsn_New", "[sales][clerk][pw1][s]"), "first database")
        .Reply(vrex_test::PlainReply(0))
        .Expect(SetProp("TmpDsn_Add", "[stock][clerk][pw2][k]"), "second database")
        .Reply(vrex_test::PlainReply(0));
    Login(peer, "~$", "public", "");
    Logout(peer);
    peer.Start();
    vrex_test::DriverTrace trace("*3");
    Call c = Browse(base + ";UID=joe;PWD=x;DbSpec={[sales][clerk][pw1][s]}");
    EXPECT_EQ(c.rc, SQL_NEED_DATA) << Diag();
    EXPECT_EQ(c.out, "DbSpec:Database Specification=?");
    c = Browse(base + ";DbSpec={[stock][clerk][pw2][k]}");
    EXPECT_EQ(c.rc, SQL_NEED_DATA) << Diag();
    EXPECT_EQ(c.out, "DbSpec:Database Specification=?");
    c = Browse(base);
    EXPECT_EQ(c.rc, SQL_SUCCESS) << Diag();
    EXPECT_EQ(c.out, base + ";Charset=ISO8859-1;Quoting=0;Bulkfetch=1;Protocol=A03");
    EXPECT_TRUE(conn().IsLoggedIn());
    EXPECT_EQ(vrexdrv::ApiDisconnect(dbc_), SQL_SUCCESS);
    EXPECT_EQ(peer.Finish(), "");
    EXPECT_EQ(trace.text().find("pw1"), std::string::npos) << trace.text();
    EXPECT_EQ(trace.text().find("pw2"), std::string::npos) << trace.text();
}

TEST_F(StringConnect, BrowseFailsWhenTheDatabaseIsNotAdded) {
    StubPeer peer;
    const Bytes request = SetProp("TmpDsn_New", "[sales]");
    Bytes seen;
    Handshake(peer, "~$");
    peer.Read(request.size(), &seen).Close();
    peer.Start();
    const Call c =
        Browse("DRIVER={x};ServerDSN=~$;Server=127.0.0.1;Service=" + peer.port() + ";DbSpec={[sales]}");
    EXPECT_EQ(c.rc, SQL_ERROR);
    EXPECT_EQ(Diag().substr(0, 5), "08S01");
    EXPECT_EQ(peer.Finish(), "");
    EXPECT_EQ(seen, request);
}

} // namespace
