// The session's CONNECT TO against the live stack through the linked driver: a data source with
// options and character set, its own server keys, a refused login, a connect answered with a
// warning; autocommit and the quote character after either kind of connect.

#include <gtest/gtest.h>
#include <sqlext.h>

#include <string>

#include "err_items.h"
#include "report/mgmt/engine_state.h"
#include "report/odbc/session.h"
#include "report/support/driver_log.h"
#include "report/support/report_stack.h"
#include "rpt_trace.h"
#include "session_live.h"

namespace {

using rpt::DbSession;
using rpt_test::DriverLog;
using rpt_test::items_of;
using rpt_test::ReportStack;
using rpt_test::SessionLive;

TEST_F(SessionLive, ConnectToDataSourceWithOptionsAndCharacterSet) {
    DbSession s;
    s.quote_char = '#';
    rpt_test::RptTrace trace("O2");
    DriverLog log;
    const std::string spec = "DSN=" + stack_.dsn() + ";UID=fred;PWD=fredpw;Quoting=34;Charset=ISO8859-1";
    ASSERT_EQ(s.DriverConnect(spec.c_str()), 0) << items_of(s);
    EXPECT_EQ(s.Flags(), DbSession::F_CONNECTED); // CONNECT TO sets no OPEN DATABASE flags
    EXPECT_EQ(s.ConnSpec(), "Options=O2;Server=127.0.0.1;Service=" + stack_.port_text() + ";" + spec);
    // The session's trace leaves the password out; the driver's masks it.
    EXPECT_NE(trace.text().find("DbSession::DriverConnect spec=[DSN=" + stack_.dsn() +
                                ";UID=fred;Quoting=34;Charset=ISO8859-1]"),
              std::string::npos)
        << trace.text();
    EXPECT_EQ(trace.text().find("fredpw"), std::string::npos);
    EXPECT_EQ(log.matching("fredpw").size(), 0u);
    EXPECT_TRUE(log.contains("ClibConnection::InitiateConnection: server=\"127.0.0.1\", service=\"" +
                             stack_.port_text() + "\""));
    EXPECT_TRUE(log.contains("Charset=ISO8859-1;Quoting=34;")) << "the driver took the options";
    // The driver's quote character of the Quoting option is taken over.
    EXPECT_EQ(s.quote_char, '"');
    EXPECT_EQ(s.Disconnect(), 0);
    EXPECT_TRUE(s.ConnSpec().empty());
}

// A Server or Service key in the caller's connection text, in any letter case, keeps VREX_SERVER's items out.
TEST_F(SessionLive, ConnectToWithItsOwnServiceKey) {
    stack_.set_server("127.0.0.2:1");
    DbSession s;
    DriverLog log;
    const std::string spec = "DSN=" + stack_.dsn() + ";UID=fred;PWD=fredpw;sErViCe=" + stack_.port_text();
    ASSERT_EQ(s.DriverConnect(spec.c_str()), 0) << items_of(s);
    EXPECT_EQ(s.ConnSpec(), "Options=O2;" + spec);
    // The data source's Server and the string's service.
    EXPECT_TRUE(log.contains("ClibConnection::InitiateConnection: server=\"127.0.0.1\", service=\"" +
                             stack_.port_text() + "\""));
}

TEST_F(SessionLive, ConnectToRefusedLogin) {
    DbSession s;
    const std::string spec = "DSN=" + stack_.dsn() + ";UID=fred;PWD=wrong";
    EXPECT_EQ(s.DriverConnect(spec.c_str()), -1);
    EXPECT_EQ(rpt::q_status, 97);
    ASSERT_GE(s.Err().ItemCount(), 1);
    EXPECT_STREQ(s.Err().SqlState(0), "28000") << items_of(s);
    EXPECT_EQ(s.Flags(), 0);
    EXPECT_EQ(s.Dbc(), nullptr);
    s.Err().Clear();
}

SQLULEN autocommit_of(SQLHDBC dbc) {
    SQLULEN value = 99;
    EXPECT_EQ(SQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &value, 0, nullptr), SQL_SUCCESS);
    return value;
}

TEST_F(SessionLive, AutocommitBeforeAndAfterConnecting) {
    DbSession s;
    {
        rpt_test::RptTrace trace("O1");
        EXPECT_EQ(s.SetAutoCommit(0), 0);
        EXPECT_NE(trace.text().find("DbSession::SetAutoCommit NOT CONNECTED"), std::string::npos);
    }
    // Left to the driver while the mode is -1.
    ASSERT_EQ(Open(s, stack_.db_name()), 0) << items_of(s);
    EXPECT_EQ(autocommit_of(s.Dbc()), SQL_AUTOCOMMIT_ON);
    // The engine's mode, set before the connect, is applied by it.
    rpt::autocommit_mode = 0;
    ASSERT_EQ(Open(s, stack_.db_name()), 0) << items_of(s);
    EXPECT_EQ(autocommit_of(s.Dbc()), SQL_AUTOCOMMIT_OFF);
    // After connecting it applies at once.
    EXPECT_EQ(s.SetAutoCommit(1), 0);
    EXPECT_EQ(autocommit_of(s.Dbc()), SQL_AUTOCOMMIT_ON);
    EXPECT_EQ(s.SetAutoCommit(0), 0);
    EXPECT_EQ(autocommit_of(s.Dbc()), SQL_AUTOCOMMIT_OFF);
    rpt::autocommit_mode = 1;
    const std::string spec = "DSN=" + stack_.dsn() + ";UID=fred;PWD=fredpw";
    ASSERT_EQ(s.DriverConnect(spec.c_str()), 0) << items_of(s);
    EXPECT_EQ(autocommit_of(s.Dbc()), SQL_AUTOCOMMIT_ON);
}

TEST_F(SessionLive, QuoteCharacterOfTheDriver) {
    struct QuoteCase {
        const char* option; // of CONNECT TO
        char quote;         // the session's afterwards, from '#'
    };
    const QuoteCase cases[] = {
        {"Quoting=0", '|'},   // the driver's default
        {"Quoting=39", '\''}, // one character: taken over
        {"Quoting=1", '#'},   // the driver reports none: the session keeps its own
    };
    for (const QuoteCase& c : cases) {
        SCOPED_TRACE(c.option);
        DbSession s;
        s.quote_char = '#';
        const std::string spec = "DSN=" + stack_.dsn() + ";UID=fred;PWD=fredpw;" + c.option;
        ASSERT_EQ(s.DriverConnect(spec.c_str()), 0) << items_of(s);
        EXPECT_EQ(s.quote_char, c.quote);
    }
    DbSession s;
    s.quote_char = '#';
    ASSERT_EQ(Open(s, stack_.db_name()), 0) << items_of(s);
    EXPECT_EQ(s.quote_char, '|');
}

// A connect that answers SQL_SUCCESS_WITH_INFO is a connection: the warning goes to the trace and
// nothing is recorded. The driver warns when the completed connection string does not fit the
// session's 1024 bytes: a long data-source name, a long spelling of the loopback address
// (0177 is octal 127) and a long Audit value make it longer.
TEST(SessionLiveWarning, ConnectWithWarningIsAConnection) {
    ReportStack stack;
    ASSERT_TRUE(stack.Start("", std::string(200, 'R')));
    DbSession s;
    rpt_test::RptTrace trace("O1");
    const std::string spec = "DSN=" + stack.dsn() + ";UID=fred;PWD=fredpw;Server=" + std::string(200, '0') +
                             "177.0.0.1;Service=" + stack.port_text() + ";Audit=" + std::string(500, 'a');
    ASSERT_EQ(s.DriverConnect(spec.c_str()), 0) << items_of(s);
    EXPECT_TRUE(s.Connected());
    EXPECT_EQ(rpt::q_status, 0);
    EXPECT_EQ(s.Err().ErrCode(), 0);
    EXPECT_NE(trace.text().find("O1: DbSession::DriverConnect: [01004] "), std::string::npos) << trace.text();
}

} // namespace
