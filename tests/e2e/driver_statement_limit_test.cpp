// A connection's open statements through the driver manager against the real vrexodbcd: each
// statement holds an open result; the one past the limit is refused with a record that says what
// the limit is, and the connection and every statement it kept go on working. An ODBC 2
// application reads the refusal's state in its own version's class.
#include <gtest/gtest.h>

#if defined(VREX_DRIVER_PATH)

#include <sqlext.h>

#include <string>
#include <vector>

#include "driver/support/odbc_fixture.h"
#include "e2e/odbc_server.h"

namespace {

SQLCHAR* Sql(const char* text) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text));
}

class StatementLimit : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.start());
        ASSERT_TRUE(dm_.Open());
        ASSERT_TRUE(vrex_test::driver_connect(dm_.dbc, server_.connect_string(vrex_test::kTestDriverName)));
    }
    void TearDown() override {
        for (SQLHSTMT stmt : statements_)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dm_.dbc);
    }
    // A new statement with the items read up to the first: an open result. The failing step's
    // diagnostic in failure when one fails (the statement is then freed).
    SQLHSTMT OpenStatement(vrex_test::DiagText& failure) {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        if (SQLAllocHandle(SQL_HANDLE_STMT, dm_.dbc, &stmt) != SQL_SUCCESS) {
            failure = vrex_test::first_diag(SQL_HANDLE_DBC, dm_.dbc);
            return SQL_NULL_HSTMT;
        }
        if (SQLExecDirect(stmt, Sql("SELECT ID FROM ITEMS ORDER BY ID"), SQL_NTS) != SQL_SUCCESS ||
            SQLFetch(stmt) != SQL_SUCCESS) {
            failure = vrex_test::first_diag(SQL_HANDLE_STMT, stmt);
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            return SQL_NULL_HSTMT;
        }
        return stmt;
    }
    // The next item of a statement's open result.
    static SQLINTEGER NextId(SQLHSTMT stmt) {
        SQLINTEGER id = -1;
        EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS) << vrex_test::first_diag(SQL_HANDLE_STMT, stmt).message;
        EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_SLONG, &id, 0, nullptr), SQL_SUCCESS);
        return id;
    }

    vrex_test::OdbcSetup setup_;
    vrex_test::OdbcServer server_;
    vrex_test::DmHandles dm_;
    std::vector<SQLHSTMT> statements_;
};

TEST_F(StatementLimit, TheStatementPastTheLimitIsRefusedAndTheOthersGoOn) {
    // Far more than any limit a connection should need, and a bound on the loop.
    constexpr size_t kTries = 5000;
    vrex_test::DiagText refusal;
    while (statements_.size() < kTries) {
        const SQLHSTMT stmt = OpenStatement(refusal);
        if (stmt == SQL_NULL_HSTMT)
            break;
        statements_.push_back(stmt);
    }
    ASSERT_LT(statements_.size(), kTries) << "no limit";
    const std::string limit = std::to_string(statements_.size());
    EXPECT_EQ(refusal.sqlstate, "HY014") << refusal.message;
    EXPECT_NE(refusal.message.find("too many open statements"), std::string::npos) << refusal.message;
    EXPECT_NE(refusal.message.find(limit), std::string::npos)
        << refusal.message << " (limit " << limit << ")";

    // The connection and its statements go on: the first and the last read their next items.
    EXPECT_EQ(NextId(statements_.front()), 2);
    EXPECT_EQ(NextId(statements_.back()), 2);
    // A statement freed makes room for one more.
    ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, statements_.back()), SQL_SUCCESS);
    statements_.pop_back();
    vrex_test::DiagText failure;
    const SQLHSTMT again = OpenStatement(failure);
    ASSERT_NE(again, nullptr) << failure.sqlstate << " " << failure.message;
    statements_.push_back(again);
    EXPECT_EQ(NextId(again), 2);
    EXPECT_EQ(OpenStatement(failure), nullptr);
    EXPECT_EQ(failure.sqlstate, refusal.sqlstate);
    for (SQLHSTMT stmt : statements_)
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
    statements_.clear();
    EXPECT_EQ(SQLDisconnect(dm_.dbc), SQL_SUCCESS) << vrex_test::first_diag(SQL_HANDLE_DBC, dm_.dbc).message;
}

// An application of ODBC 2 on the ODBC 3 driver is refused the statement past the limit in its own
// version's class: S1000, the state the ODBC 2 driver gives.
TEST(StatementLimitOdbc2, AnOdbc2ApplicationReadsItsOwnState) {
    vrex_test::OdbcSetup setup;
    vrex_test::OdbcServer server;
    ASSERT_TRUE(server.start());
    std::vector<SQLHSTMT> statements;
    vrex_test::DmHandles dm;
    ASSERT_TRUE(dm.Open(SQL_OV_ODBC2));
    ASSERT_TRUE(vrex_test::driver_connect(dm.dbc, server.connect_string(vrex_test::kTestDriverName)));
    constexpr size_t kTries = 5000;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    while (statements.size() < kTries && SQLAllocStmt(dm.dbc, &stmt) == SQL_SUCCESS)
        statements.push_back(stmt);
    ASSERT_LT(statements.size(), kTries) << "no limit";
    const vrex_test::DiagText refusal = vrex_test::first_diag(SQL_HANDLE_DBC, dm.dbc);
    EXPECT_EQ(refusal.sqlstate, "S1000") << refusal.message;
    EXPECT_NE(refusal.message.find("too many open statements"), std::string::npos) << refusal.message;
    for (SQLHSTMT s : statements)
        EXPECT_EQ(SQLFreeStmt(s, SQL_DROP), SQL_SUCCESS);
    EXPECT_EQ(SQLDisconnect(dm.dbc), SQL_SUCCESS);
}

} // namespace

#endif
