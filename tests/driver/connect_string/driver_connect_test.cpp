// SQLDriverConnect and SQLBrowseConnect through the driver's entry functions: the window-less
// checks, login against the scripted peer with the completed string, the output-buffer rules, the
// browse requests and the temporary data source of two databases, and traces without secrets.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <string>

#include "driver/connect_string/string_connect.h"
#include "driver/support/trace_file.h"

namespace {

using vrex_test::Bytes;
using vrex_test::Call;
using vrex_test::StringConnect;
using vrex_test::StubPeer;
using vrexdrv::Connection;

// With no window there is nobody to ask, so all four completion modes must fail alike, each naming
// the first setting that is missing.
TEST_F(StringConnect, WithoutWindowMissingSettingsAreNamed) {
    for (SQLUSMALLINT completion :
         {SQL_DRIVER_NOPROMPT, SQL_DRIVER_COMPLETE, SQL_DRIVER_PROMPT, SQL_DRIVER_COMPLETE_REQUIRED}) {
        SCOPED_TRACE(completion);
        // The password is missing here too, but the data source name is checked first and is the
        // only one reported.
        EXPECT_EQ(Driver("Server=h;UID=joe", completion).rc, SQL_ERROR);
        EXPECT_EQ(Diag(), "IM007 3047 missing data source name");
        // Password=Yes only says that there is a password; it does not supply one.
        EXPECT_EQ(Driver("DSN=nowhere;Password=Yes", completion).rc, SQL_ERROR);
        EXPECT_EQ(Diag(), "IM007 3047 missing password");
    }
}

TEST_F(StringConnect, WithWindowADialogEndsAsCancelled) {
    // The address of this variable serves as the window handle. For these calls it matters only
    // that it is not null.
    int window = 0;
    // PROMPT always asks; COMPLETE asks only for what is missing. Nothing reaches the network.
    EXPECT_EQ(Driver("DSN=nowhere;UID=joe;PWD=p", SQL_DRIVER_PROMPT, 512, &window).rc, SQL_NO_DATA);
    EXPECT_EQ(Driver("DSN=nowhere;Server=;", SQL_DRIVER_COMPLETE, 512, &window).rc, SQL_NO_DATA);
    EXPECT_EQ(Driver("DSN=nowhere;Password=Yes", SQL_DRIVER_COMPLETE_REQUIRED, 512, &window).rc, SQL_NO_DATA);
    EXPECT_EQ(Diag(), "") << "a cancelled dialog queues nothing";
}

// One handle and one trace go through two logins, so that settings left over from the first, or a
// password written by either, would show up.
TEST_F(StringConnect, LogsInAndHandsBackTheCompletedString) {
    StubPeer first;
    // The password holds a ";" on purpose: it must be braced in the string, and the trace must
    // hide the part behind the separator as well.
    const std::string dsn1 = StartLoginScript(first, "joe", "s3cr;et");
    vrex_test::DriverTrace trace("*3");
    // The call gives only DSN, UID and PWD. Server and Service come from the data source, and
    // Charset, Quoting, Bulkfetch and Protocol are filled in.
    const std::string expected = "DSN=" + dsn1 + ";Server=127.0.0.1;Service=" + first.port() +
                                 ";Charset=ISO8859-1;Quoting=0;Bulkfetch=1;Protocol=A03;UID=joe;Password=Yes;"
                                 "PWD={s3cr;et}"; // braced: given back, it reads as the same password
    // No room for the string: the connection is still made.
    const Call none = Driver("DSN=" + dsn1 + ";UID=joe;PWD={s3cr;et}", SQL_DRIVER_NOPROMPT, 0);
    EXPECT_EQ(none.rc, SQL_SUCCESS_WITH_INFO) << Diag();
    // The length is that of the whole string, not of what fitted, so a caller can see how large a
    // buffer it needs.
    EXPECT_EQ(none.length, static_cast<SQLSMALLINT>(expected.size()));
    EXPECT_EQ(Diag(), "01004 1041 data truncated");
    EXPECT_TRUE(trace.has_body("A2: szConnStrOut=<NULL>")) << trace.text();
    // A logged-in connection refuses a new string and keeps the settings it runs on.
    EXPECT_EQ(Driver("DSN=other;Server=elsewhere;Quoting=34", SQL_DRIVER_NOPROMPT).rc, SQL_ERROR);
    EXPECT_EQ(Diag(), "08002 3047 already connected");
    // The refused string would have changed both of these, to "elsewhere" and 34.
    EXPECT_STREQ(conn().server, "127.0.0.1");
    EXPECT_EQ(conn().quoting, 0);
    // The eight stars stand for the seven characters of the password and its closing brace; the
    // mask does not stop at the ";".
    EXPECT_TRUE(trace.has_body("A2:  szConnStrIn=[DSN=" + dsn1 + ";UID=joe;PWD={********]")) << trace.text();
    EXPECT_EQ(vrexdrv::ApiDisconnect(dbc_), SQL_SUCCESS);
    EXPECT_EQ(first.Finish(), "");

    // The same handle to another data source: nothing of the first one stays.
    StubPeer second;
    // This login has an empty password and the string below has no PWD, so a password left from
    // joe would make the login differ from the script.
    const std::string dsn2 = StartLoginScript(second, "ann", "");
    const Call cut = Driver("DSN=" + dsn2 + ";UID=ann", SQL_DRIVER_COMPLETE, 20);
    EXPECT_EQ(cut.rc, SQL_SUCCESS_WITH_INFO) << Diag();
    // A buffer of 20 holds 19 characters and the terminating zero. The prefix compared here is
    // longer than 19 whatever the name, so the rest of the string is not needed.
    EXPECT_EQ(cut.out, ("DSN=" + dsn2 + ";Server=127.0.0.1").substr(0, 19));
    EXPECT_EQ(Diag(), "01004 1041 data truncated");
    EXPECT_TRUE(trace.has_body("A2: szConnStrOut=TRUNC [" + cut.out + "]")) << trace.text();
    EXPECT_EQ(vrexdrv::ApiDisconnect(dbc_), SQL_SUCCESS);
    EXPECT_EQ(second.Finish(), "");
    // Searches the whole trace, with the strings passed in and handed back by both connections.
    EXPECT_EQ(trace.text().find("s3cr"), std::string::npos) << trace.text();
}

TEST_F(StringConnect, WithWindowNothingMissingConnectsWithoutDialog) {
    StubPeer peer;
    const std::string dsn = StartLoginScript(peer, "joe", "pw");
    // With a window and COMPLETE a dialog could open, so the success below shows that a full
    // string does not ask for one.
    int window = 0;
    const Call c = Driver("DSN=" + dsn + ";UID=joe;PWD=pw", SQL_DRIVER_COMPLETE, 512, &window);
    EXPECT_EQ(c.rc, SQL_SUCCESS) << Diag();
    // This password has no special characters and is written without braces, unlike the one with
    // ";" above.
    EXPECT_EQ(c.out, "DSN=" + dsn + ";Server=127.0.0.1;Service=" + peer.port() +
                         ";Charset=ISO8859-1;Quoting=0;Bulkfetch=1;Protocol=A03;UID=joe;Password=Yes;PWD=pw");
    EXPECT_EQ(vrexdrv::ApiDisconnect(dbc_), SQL_SUCCESS);
    EXPECT_EQ(peer.Finish(), "");
}

// Logins as joe whose autocommit-off setting the server answers with a warning.
class NotedLogin : public StringConnect {
  protected:
    void SetUp() override {
        // Must come first: the base class sets up the handle that conn() gives access to.
        StringConnect::SetUp();
        // Set before any connect, so the driver has to send the setting itself once it is logged
        // in. That request is what draws the server's warning.
        conn().autocommit = SQL_AUTOCOMMIT_OFF;
    }
    // A data source at the peer, which then serves the login, the warning and a logout.
    std::string StartScript(StubPeer& peer) {
        // The name is needed first, because both the handshake and the login are expected to carry
        // it.
        const std::string dsn = PeerDsn(peer);
        Handshake(peer, dsn);
        Login(peer, dsn, "joe", "pw");
        // The reply 1 reports success with a warning. It makes the driver ask for the record with
        // message 9, and that must happen before the logout step.
        peer.Expect(vrex_test::PlainRequest(27, {0, 0}), "autocommit off")
            .Reply(vrex_test::PlainReply(1))
            .Expect(vrex_test::PlainRequest(9, {0, 0, 0, 0}), "diagnostic request")
            .Reply(vrex_test::PlainReply(0, vrex_test::ByteWriter()
                                                .raw(vrex_test::Str("01000"))
                                                .u16(4711)
                                                .raw(vrex_test::Str("autocommit noted"))
                                                .raw(vrex_test::Str(""))
                                                .u16(0)
                                                .bytes()));
        Logout(peer);
        peer.Start();
        return dsn;
    }
};

// A login that succeeds with a warning is a connection: the call says SQL_SUCCESS_WITH_INFO and
// still hands back the completed string (cut, with its own 01004, when the buffer is short).
TEST_F(NotedLogin, DriverConnectStillHandsBackTheString) {
    // 512 takes the whole string and 12 cuts it, so both ways of handing it back are tried with
    // the same warning.
    for (const SQLSMALLINT size : {SQLSMALLINT{512}, SQLSMALLINT{12}}) {
        SCOPED_TRACE(size);
        StubPeer peer;
        const std::string dsn = StartScript(peer);
        const std::string expected = "DSN=" + dsn + ";Server=127.0.0.1;Service=" + peer.port() +
                                     ";Charset=ISO8859-1;Quoting=0;Bulkfetch=1;Protocol=A03;UID=joe;"
                                     "Password=Yes;PWD=pw";
        const Call c = Driver("DSN=" + dsn + ";UID=joe;PWD=pw", SQL_DRIVER_NOPROMPT, size);
        EXPECT_EQ(c.rc, SQL_SUCCESS_WITH_INFO);
        // For 12 this compares the first 11 characters. For 512 the count of 511 goes past the
        // end, and substr gives the whole string.
        EXPECT_EQ(c.out, expected.substr(0, static_cast<size_t>(size - 1)));
        EXPECT_EQ(c.length, static_cast<SQLSMALLINT>(expected.size()));
        EXPECT_TRUE(conn().IsLoggedIn());
        // The truncation is found after the login, so its record is newer than the server's
        // warning. Diag hands out the newest first and removes it, hence the order of these two
        // checks.
        if (size < static_cast<SQLSMALLINT>(expected.size())) {
            EXPECT_EQ(Diag(), "01004 1041 data truncated");
        }
        EXPECT_EQ(Diag(), "01000 4711 autocommit noted");
        // The next pass uses the same handle and must find it disconnected. Its peer expects the
        // autocommit request again, so the setting has to outlive the logout.
        EXPECT_EQ(vrexdrv::ApiDisconnect(dbc_), SQL_SUCCESS);
        EXPECT_EQ(peer.Finish(), "");
    }
}

TEST_F(NotedLogin, BrowseAndConnectSucceedWithInfo) {
    StubPeer browse_peer;
    const std::string browse_dsn = StartScript(browse_peer);
    const Call browsed = Browse("DSN=" + browse_dsn + ";UID=joe;PWD=pw");
    EXPECT_EQ(browsed.rc, SQL_SUCCESS_WITH_INFO);
    // The 4 is for "DSN=" and the 1 for the ";" after the name.
    EXPECT_EQ(browsed.out.substr(0, 4 + browse_dsn.size() + 1), "DSN=" + browse_dsn + ";");
    EXPECT_EQ(Diag(), "01000 4711 autocommit noted");
    EXPECT_EQ(vrexdrv::ApiDisconnect(dbc_), SQL_SUCCESS);
    EXPECT_EQ(browse_peer.Finish(), "");

    StubPeer connect_peer;
    const std::string dsn = StartScript(connect_peer);
    // The pointer is good only as long as the string. The temporaries made from "joe" and "pw"
    // last until the end of the full expression, and so through the call.
    const auto text = [](const std::string& s) { return reinterpret_cast<const SQLCHAR*>(s.c_str()); };
    EXPECT_EQ(vrexdrv::ApiConnect(dbc_, text(dsn), SQL_NTS, text("joe"), SQL_NTS, text("pw"), SQL_NTS),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_TRUE(conn().IsLoggedIn());
    EXPECT_EQ(Diag(), "01000 4711 autocommit noted");
    EXPECT_EQ(vrexdrv::ApiDisconnect(dbc_), SQL_SUCCESS);
    EXPECT_EQ(connect_peer.Finish(), "");
}

TEST_F(StringConnect, RefusesALengthThatIsNoCount) {
    SQLCHAR out[64];
    SQLSMALLINT length = 0;
    const SQLCHAR in[] = "DSN=x";
    // -7 is neither a count nor SQL_NTS, so the string is refused before it is read, in both entry
    // functions.
    EXPECT_EQ(vrexdrv::ApiDriverConnect(dbc_, nullptr, in, -7, out, sizeof out, &length, SQL_DRIVER_NOPROMPT),
              SQL_ERROR);
    EXPECT_EQ(Diag(), "HY090 0 invalid string or buffer length");
    EXPECT_EQ(vrexdrv::ApiBrowseConnect(dbc_, in, -7, out, sizeof out, &length), SQL_ERROR);
    EXPECT_EQ(Diag(), "HY090 0 invalid string or buffer length");
}

TEST_F(StringConnect, BrowseAsksForTheNextMissingItem) {
    // One item is asked for at a time, with "?" in place of the value. An empty setting such as
    // "UID=;" counts as missing, and Password=yes does not stand in for PWD.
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

// Each browse call repeats the base string and brings one database at most. The call that brings
// none ends the list and logs in.
TEST_F(StringConnect, TemporaryDataSourceOfTwoDatabases) {
    StubPeer peer;
    const std::string base = "DRIVER={VREX ODBC 3};ServerDSN=~$;Server=127.0.0.1;Service=" + peer.port();
    Handshake(peer, "~$");
    // Both requests follow a single handshake, so the connection stays open between the browse
    // calls. The first database creates the data source and the second is added to it.
    peer.Expect(SetProp("TmpDsn_New", "[sales][clerk][pw1][s]"), "first database")
        .Reply(vrex_test::PlainReply(0))
        .Expect(SetProp("TmpDsn_Add", "[stock][clerk][pw2][k]"), "second database")
        .Reply(vrex_test::PlainReply(0));
    // The login is for "public" with an empty password, although the first browse string below
    // gives joe and x.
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
    // The string handed back names neither a user nor the databases, so their passwords do not
    // appear in it.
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
    // Takes exactly the bytes of the request and closes without a reply, so the driver is left
    // waiting for an answer that never comes.
    peer.Read(request.size(), &seen).Close();
    peer.Start();
    const Call c =
        Browse("DRIVER={x};ServerDSN=~$;Server=127.0.0.1;Service=" + peer.port() + ";DbSpec={[sales]}");
    EXPECT_EQ(c.rc, SQL_ERROR);
    // Only the SQLSTATE for a failed communication link is compared; the rest of the text is left
    // open.
    EXPECT_EQ(Diag().substr(0, 5), "08S01");
    EXPECT_EQ(peer.Finish(), "");
    // Compared after Finish, when the peer is done filling the buffer.
    EXPECT_EQ(seen, request);
}

} // namespace
