// The session's OPEN DATABASE connections against the live stack through the linked driver: one
// and two databases, the server items under each VREX_SERVER form, refused logins and databases, a
// connection replaced by the next one, statements ending with their connection, the default login.

#include <gtest/gtest.h>
#include <sqlext.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "err_items.h"
#include "report/mgmt/engine_state.h"
#include "report/odbc/session.h"
#include "report/odbc/stmt.h"
#include "report/support/driver_log.h"
#include "report/support/report_stack.h"
#include "rpt_trace.h"
#include "session_live.h"

namespace {

using rpt::DbSession;
using rpt_test::DriverLog;
using rpt_test::items_of;
using rpt_test::SessionLive;

TEST_F(SessionLive, OpenDatabaseOfOne) {
    DbSession s;
    ASSERT_EQ(Open(s, stack_.db_name()), 0) << items_of(s);
    EXPECT_TRUE(s.Connected());
    EXPECT_EQ(s.Flags(), DbSession::F_DB_CONN_INIT | DbSession::F_DB_CONN_PENDING | DbSession::F_CONNECTED);
    EXPECT_EQ(rpt::q_status, 0);
    EXPECT_EQ(s.Disconnect(), 0);
    EXPECT_EQ(s.Flags(), 0);
    EXPECT_EQ(s.Dbc(), nullptr);
    EXPECT_TRUE(s.ConnSpec().empty());
}

TEST_F(SessionLive, OpenDatabaseOfTwo) {
    DbSession s;
    DriverLog log;
    ASSERT_EQ(s.InitDbConnection("Charset=ISO8859-1"), 0);
    ASSERT_EQ(s.AddDbConnection(stack_.db_name().c_str(), "dbuser", "dbpass", "A"), 0) << items_of(s);
    const std::string after_first = s.ConnSpec();
    EXPECT_EQ(after_first,
              "Options=O2;DRIVER={Vrex Driver (32 Bit)};ServerDSN=~$;Charset=ISO8859-1;Server=127.0.0.1;"
              "Service=" +
                  stack_.port_text() + ";");
    EXPECT_EQ(s.Flags(), DbSession::F_DB_CONN_INIT | DbSession::F_DB_CONN_PENDING);
    // The second database adds no server items: the first one's stay.
    ASSERT_EQ(s.AddDbConnection(stack_.db_name("REPSHOP2").c_str(), "dbuser", "dbpass", "B"), 0)
        << items_of(s);
    EXPECT_EQ(s.ConnSpec(), after_first);
    ASSERT_EQ(s.CommitDbConnection(), 0) << items_of(s);
    EXPECT_TRUE(s.Connected());
    // Two browse requests with a database each, then the commit without one.
    EXPECT_EQ(log.matching("SQLBrowseConnect:").size(), 3u);
    EXPECT_EQ(log.matching("szConnStrIn=[DbSpec={********;").size(), 2u);
    EXPECT_EQ(log.matching("szConnStrIn=[Options=O2;").size(), 1u);
    // Both databases answer on the connection.
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, s.Dbc(), &stmt), SQL_SUCCESS);
    for (const char* sql : {"SELECT COUNT(*) FROM A.CUSTOMERS", "SELECT COUNT(*) FROM B.ORDERS"}) {
        EXPECT_EQ(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS),
                  SQL_SUCCESS)
            << sql;
        SQLINTEGER count = 0;
        SQLLEN ind = 0;
        EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS) << sql;
        EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_SLONG, &count, 0, &ind), SQL_SUCCESS) << sql;
        EXPECT_EQ(count, 5) << sql;
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

// The server items each VREX_SERVER form gives a database name with and without host, as the driver
// reads them when it goes to the server (the database part and passwords never appear: the trace
// masks the DbSpec item). @P@ is vrexodbcd's port, @D@ the database server's.
struct ServerItemsCase {
    const char* server; // VREX_SERVER, null: not set
    bool with_host;     // 127.0.0.1:@D@/REPSHOP, else :@D@/REPSHOP
    const char* host;   // as the driver reads them
    const char* service;
    bool connects;
};

std::string with_port(std::string text, const std::string& port) {
    for (std::size_t at; (at = text.find("@P@")) != std::string::npos;)
        text.replace(at, 3, port);
    return text;
}

TEST_F(SessionLive, ServerItemsUnderEachServerForm) {
    // "vrexodbc" is the driver's own default service (no item given): nothing listens there.
    const ServerItemsCase cases[] = {
        {"127.0.0.1:@P@", true, "127.0.0.1", "@P@", true},
        {"127.0.0.1:@P@", false, "localhost", "vrexodbc", false}, // another host's service is not used
        {"localhost:@P@", false, "localhost", "@P@", true},
        {":@P@", false, "localhost", "@P@", true},
        {":@P@", true, "127.0.0.1", "vrexodbc",
         false}, // no host in VREX_SERVER: its service goes with localhost only
        {"127.0.0.1", true, "127.0.0.1", "vrexodbc", false},
        {"127.0.0.1:", true, "127.0.0.1", "vrexodbc", false},
        {"127.0.0.2:@P@", true, "127.0.0.1", "vrexodbc", false}, // a different host
        {nullptr, true, "127.0.0.1", "vrexodbc", false},
        {nullptr, false, "localhost", "vrexodbc", false},
        {"[::1]:@P@", true, "127.0.0.1", "vrexodbc", false},
    };
    for (const ServerItemsCase& c : cases) {
        const std::string server = c.server != nullptr ? with_port(c.server, stack_.port_text()) : "(unset)";
        SCOPED_TRACE(server + (c.with_host ? " with host" : " without host"));
        stack_.set_server(c.server != nullptr ? server.c_str() : nullptr);
        DbSession s;
        DriverLog log;
        const int rc = Open(s, stack_.db_name("REPSHOP", c.with_host));
        EXPECT_EQ(rc == 0, c.connects) << items_of(s);
        const std::string expected = std::string("ClibConnection::InitiateConnection: server=\"") + c.host +
                                     "\", service=\"" + with_port(c.service, stack_.port_text()) + "\"";
        EXPECT_EQ(log.matching("InitiateConnection").size(), 1u);
        EXPECT_TRUE(log.contains(expected)) << expected;
        EXPECT_EQ(log.matching("dbpass").size(), 0u); // the driver masks the DbSpec item
        EXPECT_EQ(s.Flags(), c.connects ? DbSession::F_DB_CONN_INIT | DbSession::F_DB_CONN_PENDING |
                                              DbSession::F_CONNECTED
                                        : 0);
        EXPECT_EQ(rpt::q_status, c.connects ? 0 : 97);
        s.Err().Clear();
    }
}

// A bracketed host of a database name is its own server item, brackets kept.
TEST_F(SessionLive, BracketedHostOfDatabaseName) {
    stack_.set_server(("[::1]:" + stack_.port_text()).c_str());
    DbSession s;
    DriverLog log;
    EXPECT_NE(Open(s, "[::1]:" + std::to_string(0) + "/REPSHOP"), 0);
    EXPECT_TRUE(log.contains("ClibConnection::InitiateConnection: server=\"[::1]\", service=\"" +
                             stack_.port_text() + "\""));
    s.Err().Clear();
}

// The server's refusals reach the failure record with its diagnostics; nothing of the attempt stays.
TEST_F(SessionLive, RefusedLoginAndUnknownDatabase) {
    struct RefusedCase {
        const char* db;
        const char* login; // null: the built-in login
        const char* password;
    };
    const RefusedCase cases[] = {
        {"REPSHOP", "dbuser", "wrong"},
        {"NOSUCH", "dbuser", "dbpass"},
        {"REPSHOP", nullptr, nullptr}, // "public" with an empty password: the database server refuses it
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(std::string(c.db) + " " + (c.login != nullptr ? c.login : "(built-in)"));
        DbSession s;
        rpt_test::RptTrace trace("O1");
        ASSERT_EQ(s.InitDbConnection(nullptr), 0);
        // The server takes the database into its temporary data source; opening it is the commit's.
        ASSERT_EQ(s.AddDbConnection(stack_.db_name(c.db).c_str(), c.login, c.password, nullptr), 0)
            << items_of(s);
        EXPECT_EQ(s.CommitDbConnection(), -1);
        EXPECT_EQ(rpt::q_status, 97);
        ASSERT_EQ(s.Err().ItemCount(), 1) << items_of(s);
        EXPECT_STREQ(s.Err().SqlState(0), "08004");
        EXPECT_STREQ(s.Err().Msg(0), "[Brannholt][Vrex ODBC Server]Unable to open database");
        EXPECT_EQ(s.Flags(), 0);
        EXPECT_EQ(s.Dbc(), nullptr);
        EXPECT_EQ(trace.text().find("built-in login \"public\"") != std::string::npos, c.login == nullptr);
        s.Err().Clear();
    }
    // The server's own reasons, in its log.
    const std::string log = stack_.server_log();
    const std::string port = stack_.db_address().substr(stack_.db_address().rfind(':'));
    EXPECT_NE(log.find("Unable to open database '" + port + "/REPSHOP', status = -4/0"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Unable to open database '" + port + "/NOSUCH'"), std::string::npos) << log;
}

// A new OPEN DATABASE or CONNECT TO ends the connection before it: the old handle is disconnected
// and freed before the new one is allocated.
TEST_F(SessionLive, NewConnectionReplacesTheOld) {
    DbSession s;
    ASSERT_EQ(Open(s, stack_.db_name()), 0) << items_of(s);
    char old_handle[32];
    std::snprintf(old_handle, sizeof old_handle, "%p", static_cast<void*>(s.Dbc()));
    DriverLog log;
    const std::string spec = "DSN=" + stack_.dsn() + ";UID=fred;PWD=fredpw";
    ASSERT_EQ(s.DriverConnect(spec.c_str()), 0) << items_of(s);
    const std::vector<std::string> lines = log.bodies();
    auto index_of = [&](const std::string& text) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos)
                return static_cast<long>(i);
        return -1L;
    };
    const long disconnect = index_of(std::string("SQLDisconnect: hdbc=") + old_handle);
    const long freed = index_of(std::string("SQLFreeHandle: HandleType=2 Handle=") + old_handle);
    const long connect = index_of("SQLDriverConnect:");
    ASSERT_GE(disconnect, 0);
    EXPECT_GT(freed, disconnect);
    EXPECT_GT(connect, freed);
    EXPECT_TRUE(s.Connected());
}

// The session's end disconnects first.
TEST_F(SessionLive, DestructorDisconnects) {
    DriverLog log;
    {
        DbSession s;
        ASSERT_EQ(Open(s, stack_.db_name()), 0) << items_of(s);
    }
    EXPECT_EQ(log.matching("SQLDisconnect:").size(), 1u);
    EXPECT_EQ(log.matching("SQLFreeHandle: HandleType=2").size(), 1u);
    EXPECT_EQ(log.matching("SQLFreeHandle: HandleType=1").size(), 1u);
}

// The statements of a connection end with it, newest first, the engine's current statement among
// them; a new OPEN DATABASE replaces both the connection and its statements.
TEST_F(SessionLive, StatementsEndWithTheirConnection) {
    DbSession s;
    ASSERT_EQ(Open(s, stack_.db_name()), 0) << items_of(s);
    auto* oldest = new rpt::DbStmt(&s);
    rpt::qstmt = std::make_unique<rpt::DbStmt>(&s);
    auto* newest = new rpt::DbStmt(&s);
    ASSERT_TRUE(oldest->Valid() && rpt::qstmt->Valid() && newest->Valid());
    EXPECT_EQ(s.NewestStmt(), newest);
    EXPECT_EQ(s.OldestStmt(), oldest);
    ASSERT_EQ(rpt::qstmt->Exec("SELECT CUSTNO FROM CUSTOMERS"), 0) << items_of(s);
    char handles[3][32];
    std::snprintf(handles[0], sizeof handles[0], "%p", static_cast<void*>(newest->Handle()));
    std::snprintf(handles[1], sizeof handles[1], "%p", static_cast<void*>(rpt::qstmt->Handle()));
    std::snprintf(handles[2], sizeof handles[2], "%p", static_cast<void*>(oldest->Handle()));
    DriverLog log;
    ASSERT_EQ(Open(s, stack_.db_name()), 0) << items_of(s);
    EXPECT_EQ(s.NewestStmt(), nullptr);
    EXPECT_EQ(s.OldestStmt(), nullptr);
    EXPECT_EQ(rpt::qstmt, nullptr);
    const std::vector<std::string> freed = log.matching("SQLFreeHandle: HandleType=3");
    ASSERT_EQ(freed.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(freed[i].find(handles[i]), std::string::npos) << freed[i];
    const std::vector<std::string> lines = log.bodies();
    EXPECT_NE(lines.front().find("SQLFreeHandle: HandleType=3"), std::string::npos)
        << "statements before the connection";
}

// CLOSE DATABASE between a browse request and its commit: freeing the handle ends the driver's
// half-open session without a failure.
TEST_F(SessionLive, DisconnectWithDatabasesPending) {
    DbSession s;
    ASSERT_EQ(s.InitDbConnection(nullptr), 0);
    ASSERT_EQ(s.AddDbConnection(stack_.db_name().c_str(), "dbuser", "dbpass", nullptr), 0) << items_of(s);
    DriverLog log;
    EXPECT_EQ(s.Disconnect(), 0) << items_of(s);
    EXPECT_EQ(rpt::q_status, 0);
    EXPECT_EQ(s.Flags(), 0);
    EXPECT_EQ(log.matching("SQLFreeHandle: HandleType=2").size(), 1u);
    EXPECT_EQ(log.matching("Return code: SQL_ERROR").size(), 0u);
    // The server's session is gone: the database opens again on a new connection.
    ASSERT_EQ(Open(s, stack_.db_name()), 0) << items_of(s);
}

// SET USER and SET PASSWORD are the logins of a database named without them; an empty user
// brings back the built-in one, and that is traced.
TEST_F(SessionLive, DefaultLoginOfTheSession) {
    DbSession s;
    s.SetUser("dbuser");
    s.SetPassword("dbpass");
    rpt_test::RptTrace trace("O2");
    ASSERT_EQ(s.InitDbConnection(nullptr), 0);
    ASSERT_EQ(s.AddDbConnection(stack_.db_name().c_str(), nullptr, nullptr, nullptr), 0) << items_of(s);
    ASSERT_EQ(s.CommitDbConnection(), 0) << items_of(s);
    EXPECT_EQ(trace.text().find("built-in login"), std::string::npos);
    // No value of the database's login is traced.
    EXPECT_EQ(trace.text().find("dbuser"), std::string::npos) << trace.text();
    EXPECT_EQ(trace.text().find("dbpass"), std::string::npos);
    EXPECT_EQ(trace.text().find("REPSHOP"), std::string::npos);
    s.SetUser("");
    ASSERT_EQ(s.InitDbConnection(nullptr), 0);
    ASSERT_EQ(s.AddDbConnection(stack_.db_name().c_str(), nullptr, nullptr, nullptr), 0) << items_of(s);
    EXPECT_NE(trace.text().find("O1: DbSession::AddDbConnection using the built-in login \"public\""),
              std::string::npos);
    EXPECT_EQ(s.CommitDbConnection(), -1); // the database server knows no such login
    s.Err().Clear();
}

} // namespace
