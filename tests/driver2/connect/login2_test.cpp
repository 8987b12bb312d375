// The ODBC 2 login against the scripted peer: the O item carries the options text alone, and there
// is none without one; the login never sends the autocommit mode, so a mode changed on an earlier
// session of the handle is not carried over and reads back as the new session holds it.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/connect/connect_entry.h"
#include "driver/info/connection_handles.h"
#include "driver/options/logged_in.h"
#include "driver/options/option_calls2.h"
#include "driver/support/trace_file.h"

namespace {

using vrex_test::StubPeer;

class Login2 : public vrex_test::ConnectionHandles {
  protected:
    // Scripts a login of joe to dsn with this O item ("" for none).
    static void ScriptLogin(StubPeer& peer, const std::string& dsn, const std::string& o_item) {
        vrex_test::BlockItems items;
        items.dsn = dsn;
        items.options = o_item;
        peer.Expect(vrex_test::A03Block(items), "login block")
            .Reply({0, 0})
            .Reply(vrex_test::OptionsEnd())
            .Expect(vrex_test::PlainRequest(5, vrex_test::LoginBody(dsn, "joe", "secret")), "login")
            .Reply(vrex_test::PlainReply(0, vrex_test::LoginReplyRest("A.02.60")));
    }
    std::string Dsn(const StubPeer& peer, const std::string& name, const std::string& more) {
        setup_.add_dsn(name, "Server = 127.0.0.1\nService = " + peer.port() + "\n" + more);
        return name;
    }

    vrex_test::OdbcSetup setup_;
};

TEST_F(Login2, OptionsItemIsTheOptionsTextAlone) {
    struct Case {
        const char* name;
        const char* settings;
        const char* o_item;
    };
    for (const Case& c : std::vector<Case>{
             {"with_options", "Options = SI_PRI\n", "SI_PRI"},
             {"leading_comma", "Options = ,O3DT\n", ",O3DT"},
             {"without_options", "", ""},
         }) {
        StubPeer peer;
        const std::string dsn = Dsn(peer, c.name, c.settings);
        ScriptLogin(peer, dsn, c.o_item);
        vrex_test::ExpectLogout(peer);
        peer.Start();
        EXPECT_EQ(vrex_test::ConnectJoe(dbc_, dsn), SQL_SUCCESS) << c.name << vrex_test::NewestDiag(conn());
        EXPECT_EQ(vrexdrv::ApiDisconnect(dbc_), SQL_SUCCESS) << c.name;
        EXPECT_EQ(peer.Finish(), "") << c.name;
    }
}

TEST_F(Login2, AutocommitIsSentAtOnceAndNeverByTheLogin) {
    StubPeer first;
    StubPeer second;
    const std::string dsn1 = Dsn(first, "first", "");
    const std::string dsn2 = Dsn(second, "second", "");
    ScriptLogin(first, dsn1, "");
    first.Expect(vrex_test::ConnectionCode(27, SQL_AUTOCOMMIT_OFF), "autocommit off")
        .Reply(vrex_test::PlainReply(0));
    vrex_test::ExpectLogout(first);
    ScriptLogin(second, dsn2, "");
    vrex_test::ExpectLogout(second);
    first.Start();
    second.Start();

    ASSERT_EQ(vrex_test::ConnectJoe(dbc_, dsn1), SQL_SUCCESS) << vrex_test::NewestDiag(conn());
    {
        vrex_test::DriverTrace trace("A2");
        EXPECT_EQ(vrexdrv::ApiSetConnectOption(dbc_, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
        // The call's own line shows the trace was taken, so the missing mode line means something.
        char entry[96];
        std::snprintf(entry, sizeof entry, "A2: SQLSetConnectOption: hdbc=%p, fOption=102", dbc_);
        EXPECT_TRUE(trace.has_body(entry)) << trace.text();
        for (const std::string& body : trace.bodies())
            EXPECT_EQ(body.find("AUTOCOMMIT="), std::string::npos) << body;
    }
    EXPECT_EQ(vrexdrv::ApiDisconnect(dbc_), SQL_SUCCESS);
    EXPECT_EQ(first.Finish(), "");
    // Not logged in again: only the login timeout is taken.
    EXPECT_EQ(vrexdrv::ApiSetConnectOption(dbc_, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_ON), SQL_ERROR);
    EXPECT_EQ(vrex_test::NewestDiag(conn()), "08003 1054 connection not open");

    ASSERT_EQ(vrex_test::ConnectJoe(dbc_, dsn2), SQL_SUCCESS) << vrex_test::NewestDiag(conn());
    uint32_t mode = 0xA5A5A5A5;
    EXPECT_EQ(vrexdrv::ApiGetConnectOption(dbc_, SQL_AUTOCOMMIT, &mode), SQL_SUCCESS);
    EXPECT_EQ(mode, static_cast<uint32_t>(SQL_AUTOCOMMIT_ON));
    EXPECT_EQ(vrexdrv::ApiDisconnect(dbc_), SQL_SUCCESS);
    EXPECT_EQ(second.Finish(), "");
}

} // namespace
