// Transactions with data and attributes through the driver manager against the session host and
// the stand-in database: with autocommit off a connection's changes are rolled back or committed by
// SQLEndTran, and a data source with limited write access refuses a change under autocommit and
// takes it inside a transaction. What a session wrote is seen through the row count of a DELETE
// of the same key on another session. Attributes set and read through the manager reach the
// server and the statements allocated later.
#include <gtest/gtest.h>
#include <sqlext.h>

#include <string>

#include "driver/support/live_host.h"
#include "driver/support/odbc_fixture.h"
#include "support/temp_dir.h"
#include "support/zvdbsrv_process.h"

namespace {

const std::string kFixtures = VREX_SOURCE_DIR "/tests/fixtures/";

class LiveShop : public ::testing::Test {
  protected:
    void SetUp() override {
        // Capabilities: 0x2 transactions, 0x8 logons, 0x10 scans, 0x4000 full-text words.
        ASSERT_TRUE(db_.start(ZVDBSRV_PATH, {"--root", kFixtures + "e2e", "--capabilities", "0x401a",
                                             "--users", kFixtures + "server/db.users"}));
        // The installer caches sections per process: each case has data sources of its own names,
        // the same on the host as in ODBC.INI.
        static int count = 0;
        const std::string n = std::to_string(++count);
        full_ = "TxFull" + n;
        limited_ = "TxLimited" + n;
        const std::string source =
            "Database = " + db_.address() + "/SHOP\nLogin = dbuser\nPassword = dbpass\n";
        ASSERT_TRUE(host_.start({},
                                "[" + full_ + "]\n" + source + "EnableWrite = full\n[" + limited_ + "]\n" +
                                    source + "EnableWrite = limited\n",
                                vrex_test::read_file(kFixtures + "e2e/odbc.user")))
            << host_.stderr_text();
        for (const std::string& dsn : {full_, limited_})
            setup_.add_dsn(dsn, "Server = 127.0.0.1\nService = " + std::to_string(host_.port()) + "\n");
        ASSERT_TRUE(dm_.Open());
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, dm_.env, &other_), SQL_SUCCESS);
    }
    void TearDown() override {
        for (SQLHDBC dbc : {dm_.dbc, other_}) {
            SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
            SQLDisconnect(dbc);
        }
        SQLFreeHandle(SQL_HANDLE_DBC, other_);
    }
    // Connects dbc as fred to one of the data sources.
    static SQLRETURN Connect(SQLHDBC dbc, const std::string& dsn) {
        return SQLConnect(dbc, reinterpret_cast<SQLCHAR*>(const_cast<char*>(dsn.c_str())), SQL_NTS,
                          reinterpret_cast<SQLCHAR*>(const_cast<char*>("fred")), SQL_NTS,
                          reinterpret_cast<SQLCHAR*>(const_cast<char*>("fredpw")), SQL_NTS);
    }
    static SQLRETURN SetAutocommit(SQLHDBC dbc, SQLULEN mode) {
        return SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(mode), 0);
    }
    // Executes sql on a new statement of dbc: the return code, and the row count in rows.
    static SQLRETURN Run(SQLHDBC dbc, const std::string& sql, SQLLEN* rows = nullptr) {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        if (SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt) != SQL_SUCCESS)
            return SQL_INVALID_HANDLE;
        const SQLRETURN rc =
            SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
        if (rows != nullptr && (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO)) {
            EXPECT_EQ(SQLRowCount(stmt, rows), SQL_SUCCESS) << sql;
        }
        if (rc == SQL_ERROR)
            last_ = vrex_test::first_diag(SQL_HANDLE_STMT, stmt);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return rc;
    }
    static std::string Insert(int id) {
        return "INSERT INTO ITEMS (ID, NAME, QTY) VALUES (" + std::to_string(id) + ", 'tx', 1)";
    }
    // The rows another session removes with the key: 1 when the row was committed, else 0.
    SQLLEN CommittedRows(int id) {
        SQLLEN rows = -1;
        const SQLRETURN rc = Run(other_, "DELETE FROM ITEMS WHERE ID = " + std::to_string(id), &rows);
        EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_NO_DATA) << rc << " " << last_.message;
        return rc == SQL_NO_DATA ? 0 : rows;
    }
    static std::string Diag(SQLHDBC dbc) { return vrex_test::first_diag(SQL_HANDLE_DBC, dbc).message; }

    static vrex_test::DiagText last_;
    vrex_test::OdbcSetup setup_;
    vrex_test::ZvdbsrvProcess db_;
    vrex_test::LiveHost host_;
    vrex_test::DmHandles dm_;
    SQLHDBC other_ = SQL_NULL_HDBC;
    std::string full_;
    std::string limited_;
};

vrex_test::DiagText LiveShop::last_;

TEST_F(LiveShop, RollbackAndCommitPerConnection) {
    ASSERT_EQ(Connect(dm_.dbc, full_), SQL_SUCCESS) << Diag(dm_.dbc);
    ASSERT_EQ(Connect(other_, full_), SQL_SUCCESS) << Diag(other_);
    ASSERT_EQ(SetAutocommit(dm_.dbc, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS) << Diag(dm_.dbc);
    SQLLEN rows = -1;
    ASSERT_EQ(Run(dm_.dbc, Insert(60), &rows), SQL_SUCCESS) << last_.message;
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dm_.dbc, SQL_ROLLBACK), SQL_SUCCESS) << Diag(dm_.dbc);
    EXPECT_EQ(CommittedRows(60), 0) << "rolled back";

    ASSERT_EQ(Run(dm_.dbc, Insert(61), &rows), SQL_SUCCESS) << last_.message;
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dm_.dbc, SQL_COMMIT), SQL_SUCCESS) << Diag(dm_.dbc);
    EXPECT_EQ(CommittedRows(61), 1) << "committed";

    // Autocommit back on: each change is its own transaction.
    ASSERT_EQ(SetAutocommit(dm_.dbc, SQL_AUTOCOMMIT_ON), SQL_SUCCESS) << Diag(dm_.dbc);
    ASSERT_EQ(Run(dm_.dbc, Insert(62), &rows), SQL_SUCCESS) << last_.message;
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dm_.dbc, SQL_ROLLBACK), SQL_SUCCESS) << Diag(dm_.dbc);
    EXPECT_EQ(CommittedRows(62), 1) << "already committed by autocommit";
}

// The engine takes a change on a data source with limited write access only inside a transaction
// that is already open: a change under autocommit is refused, and so is the first change with
// autocommit off (the engine checks the access before that change opens the transaction); after
// BEGIN WORK the change is taken and SQLEndTran commits it.
TEST_F(LiveShop, LimitedWriteTakesChangesOnlyInsideATransaction) {
    ASSERT_EQ(Connect(dm_.dbc, limited_), SQL_SUCCESS) << Diag(dm_.dbc);
    ASSERT_EQ(Connect(other_, full_), SQL_SUCCESS) << Diag(other_);
    EXPECT_EQ(Run(dm_.dbc, Insert(70)), SQL_ERROR);
    EXPECT_NE(last_.message.find("LIMITED write access"), std::string::npos) << last_.message;
    ASSERT_EQ(SetAutocommit(dm_.dbc, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS) << Diag(dm_.dbc);
    EXPECT_EQ(Run(dm_.dbc, Insert(70)), SQL_ERROR);
    EXPECT_NE(last_.message.find("LIMITED write access"), std::string::npos) << last_.message;
    EXPECT_EQ(CommittedRows(70), 0);

    ASSERT_EQ(Run(dm_.dbc, "BEGIN WORK"), SQL_SUCCESS) << last_.message;
    SQLLEN rows = -1;
    ASSERT_EQ(Run(dm_.dbc, Insert(71), &rows), SQL_SUCCESS) << last_.message;
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, dm_.dbc, SQL_COMMIT), SQL_SUCCESS) << Diag(dm_.dbc);
    EXPECT_EQ(CommittedRows(71), 1);
}

// Through the manager: a statement default set on the connection reaches a later statement, a
// statement's own value reads back, the server takes the isolation level, and the current
// catalog comes back with its length.
TEST_F(LiveShop, AttributesThroughTheManager) {
    ASSERT_EQ(Connect(dm_.dbc, full_), SQL_SUCCESS) << Diag(dm_.dbc);
    ASSERT_EQ(SQLSetConnectAttr(dm_.dbc, SQL_ATTR_MAX_ROWS, reinterpret_cast<SQLPOINTER>(7), 0), SQL_SUCCESS)
        << Diag(dm_.dbc);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dm_.dbc, &stmt), SQL_SUCCESS);
    SQLULEN value = 0;
    EXPECT_EQ(SQLGetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, &value, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, reinterpret_cast<SQLPOINTER>(3), 0), SQL_SUCCESS);
    value = 0;
    EXPECT_EQ(SQLGetStmtAttr(stmt, SQL_ATTR_MAX_ROWS, &value, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(value, 3u);
    EXPECT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_SIMULATE_CURSOR, reinterpret_cast<SQLPOINTER>(1), 0), SQL_ERROR);
    EXPECT_EQ(vrex_test::first_diag(SQL_HANDLE_STMT, stmt).sqlstate, "HYC00");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);

    SQLUINTEGER isolation = 0;
    EXPECT_EQ(SQLGetConnectAttr(dm_.dbc, SQL_ATTR_TXN_ISOLATION, &isolation, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(isolation, static_cast<SQLUINTEGER>(SQL_TXN_SERIALIZABLE));
    EXPECT_EQ(SQLSetConnectAttr(dm_.dbc, SQL_ATTR_TXN_ISOLATION,
                                reinterpret_cast<SQLPOINTER>(SQL_TXN_READ_COMMITTED), 0),
              SQL_SUCCESS)
        << Diag(dm_.dbc);
    EXPECT_EQ(SQLGetConnectAttr(dm_.dbc, SQL_ATTR_TXN_ISOLATION, &isolation, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(isolation, static_cast<SQLUINTEGER>(SQL_TXN_READ_COMMITTED));

    char catalog[32] = {};
    SQLINTEGER length = -1;
    EXPECT_EQ(SQLSetConnectAttr(dm_.dbc, SQL_ATTR_CURRENT_CATALOG, const_cast<char*>("PAYROLL"), SQL_NTS),
              SQL_SUCCESS)
        << Diag(dm_.dbc);
    EXPECT_EQ(SQLGetConnectAttr(dm_.dbc, SQL_ATTR_CURRENT_CATALOG, catalog, sizeof catalog, &length),
              SQL_SUCCESS);
    EXPECT_STREQ(catalog, "PAYROLL");
    EXPECT_EQ(length, 7);
}

} // namespace
