// The session's connection steps that need no server: connection arguments refused before anything
// is sent, the CONNECT TO string under each VREX_SERVER form, and the calls out of order.

#include <gtest/gtest.h>

#include <string>

#include "report/mgmt/engine_state.h"
#include "report/odbc/session.h"
#include "report/support/driver_log.h"
#include "rpt_trace.h"
#include "support/env_guard.h"

namespace {

using rpt::ConnArgKind;
using rpt::DbSession;
using rpt_test::DriverLog;

// One AddDbConnection call, its arguments in the order of the parameters. A null login or password
// stands for one that is not given.
struct RefusedArg {
    const char* db;
    const char* login;
    const char* password;
    const char* alias;
};

// Each refused character of each value kind: status 54, nothing sent, nothing left of the attempt.
TEST(RptSessionConn, RefusedArgumentsFailBeforeAnyExchange) {
    // Each row holds one offending character. The brackets around the host in "[fe80::1]/d]b" are
    // allowed and only the ']' in the database part is refused. The last row shows that the alias
    // is checked even when no login is given.
    const RefusedArg cases[] = {
        {"my]db", "u", "p", "a"},         {"my}db", "u", "p", "a"},       {"h;st/db", "u", "p", "a"},
        {"h=st/db", "u", "p", "a"},       {"h{st/db", "u", "p", "a"},     {"h}st/db", "u", "p", "a"},
        {"[fe80::1]/d]b", "u", "p", "a"}, {"db", "u]", "p", "a"},         {"db", "u}", "p", "a"},
        {"db", "u", "p]w", "a"},          {"db", "u", "p}w", "a"},        {"db", "u", "p", "a]"},
        {"db", "u", "p", "a}"},           {"db", nullptr, nullptr, "a}"},
    };
    for (const RefusedArg& c : cases) {
        SCOPED_TRACE(std::string(c.db) + " " + (c.login ? c.login : "-") + " " + (c.alias ? c.alias : "-"));
        DbSession s;
        // The connection is begun first, which sets a flag, so the checks for no flags and no
        // handle below prove that the refusal took it down.
        ASSERT_EQ(s.InitDbConnection(nullptr), 0);
        DriverLog log;
        EXPECT_EQ(s.AddDbConnection(c.db, c.login, c.password, c.alias), -1);
        EXPECT_EQ(rpt::q_status, 54);
        ASSERT_EQ(s.Err().ItemCount(), 1);
        EXPECT_STREQ(s.Err().Msg(0), "Invalid character in connection argument");
        EXPECT_EQ(log.matching("SQLBrowseConnect").size(), 0u);
        EXPECT_EQ(log.matching("InitiateConnection").size(), 0u);
        // The half-built connection went; the failure record is the refusal's.
        EXPECT_EQ(s.Flags(), 0);
        EXPECT_EQ(s.Dbc(), nullptr);
        EXPECT_EQ(rpt::q_status, 54);
        s.Err().Clear();
    }
}

TEST(RptSessionConn, CheckOfConnectToArguments) {
    struct CheckCase {
        ConnArgKind kind;
        const char* value;
        int result;
    };
    // A data source name may hold none of ';', '{' and '}'. An option may hold '=' and a ';'
    // inside braces, but a bare ';' would begin a second item, as in "UID=a;PWD=b". A null value
    // passes.
    const CheckCase cases[] = {
        {ConnArgKind::DsnName, "shop", 0},        {ConnArgKind::DsnName, "sh;op", -1},
        {ConnArgKind::DsnName, "sh{op", -1},      {ConnArgKind::DsnName, "sh}op", -1},
        {ConnArgKind::Option, "Encrypt=Yes", 0},  {ConnArgKind::Option, "PWD={a;b}", 0},
        {ConnArgKind::Option, "UID=a;PWD=b", -1}, {ConnArgKind::DsnName, nullptr, 0},
    };
    DbSession s;
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(null)");
        DriverLog log;
        EXPECT_EQ(s.CheckConnArg(c.kind, c.value), c.result);
        EXPECT_EQ(rpt::q_status, c.result == 0 ? 0 : 54);
        EXPECT_EQ(log.bodies().size(), 0u);
        // One session serves all the rows, so a refusal's record is cleared before the next value
        // is checked.
        s.Err().Clear();
    }
}

// The CONNECT TO string: VREX_SERVER's items unless the caller's connection text names a server or service.
TEST(RptSessionConn, ConnectToStringUnderEachServerForm) {
    struct StringCase {
        const char* server;
        const char* spec;
        const char* conn;
    };
    // The server value is split at the colon behind the host, and a bracketed address keeps its
    // own colons. Either half may be missing and then gives no item. A key in the caller's text
    // counts only as a whole name outside braces, in any letter case: "Servers=x" and
    // "PWD={a;Server=x}" do not keep the items out.
    const StringCase cases[] = {
        {"dbhost:7000", "DSN=shop", "Options=O2;Server=dbhost;Service=7000;DSN=shop"},
        {"dbhost", "DSN=shop", "Options=O2;Server=dbhost;DSN=shop"},
        {":7000", "DSN=shop", "Options=O2;Service=7000;DSN=shop"},
        {"[fe80::1]:svc", "DSN=shop", "Options=O2;Server=[fe80::1];Service=svc;DSN=shop"},
        {nullptr, "DSN=shop", "Options=O2;DSN=shop"},
        {"dbhost:7000", "DSN=shop;SERVER=h2", "Options=O2;DSN=shop;SERVER=h2"},
        {"dbhost:7000", "DSN=shop;service=9", "Options=O2;DSN=shop;service=9"},
        {"dbhost:7000", "DSN=shop;Servers=x", "Options=O2;Server=dbhost;Service=7000;DSN=shop;Servers=x"},
        {"dbhost:7000", "DSN=shop;PWD={a;Server=x}",
         "Options=O2;Server=dbhost;Service=7000;DSN=shop;PWD={a;Server=x}"},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(std::string(c.server != nullptr ? c.server : "(unset)") + " " + c.spec);
        vrex_test::EnvGuard env;
        // The variable is set before the session exists, so each row's string is built under its
        // own value.
        env.set("VREX_SERVER", c.server);
        DbSession s;
        ASSERT_EQ(s.MakeDriverConnectString(c.spec), 0);
        EXPECT_EQ(s.ConnSpec(), c.conn);
        EXPECT_EQ(s.Flags(), 0); // the handle exists, but no OPEN DATABASE flag is set
        EXPECT_NE(s.Dbc(), nullptr);
    }
}

TEST(RptSessionConn, BaseStringOfOpenDatabase) {
    DbSession s;
    rpt_test::RptTrace trace("O2");
    ASSERT_EQ(s.InitDbConnection("Charset=HPROMAN8"), 0);
    EXPECT_EQ(s.ConnSpec(), "Options=O2;DRIVER={Vrex Driver (32 Bit)};ServerDSN=~$;Charset=HPROMAN8");
    EXPECT_EQ(s.Flags(), DbSession::F_DB_CONN_INIT);
    // A second call starts over: the character set of the first is gone from the string, which now
    // ends with the bare ServerDSN item.
    ASSERT_EQ(s.InitDbConnection(nullptr), 0);
    EXPECT_EQ(s.ConnSpec(), "Options=O2;DRIVER={Vrex Driver (32 Bit)};ServerDSN=~$;");
    EXPECT_NE(trace.text().find("DbSession::InitDbConnection spec=[Charset=HPROMAN8]"), std::string::npos);
    // The newline right after the name tells the call without a spec from the first one, whose
    // line goes on with " spec=[".
    EXPECT_NE(trace.text().find("DbSession::InitDbConnection\n"), std::string::npos);
    EXPECT_EQ(s.Disconnect(), 0);
    EXPECT_EQ(s.Flags(), 0);
    EXPECT_EQ(s.Disconnect(), 0); // nothing to end
}

TEST(RptSessionConnDeath, CallsOutOfOrderAreAssertions) {
    // In this style the child starts the test program anew and runs only this test up to the
    // statement, instead of going on from a fork of the running process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern matches whatever is printed, so only the death itself is checked.
    EXPECT_DEATH(
        {
            DbSession s;
            s.CommitDbConnection();
        },
        "");
    // InitDbConnection alone is not enough: the commit also needs a database added by
    // AddDbConnection, which sets the pending flag.
    EXPECT_DEATH(
        {
            DbSession s;
            s.InitDbConnection(nullptr);
            s.CommitDbConnection(); // nothing pending
        },
        "");
}

} // namespace
