// A connection's open statements through the driver manager against the real vrexodbcd: each
// statement holds an open result; the one past the limit (of statements, or of the database
// server's scan contexts that open joins hold) is refused with a record that says what the limit
// is, and the connection and every statement it kept go on working. An ODBC 2 application reads
// the refusal's state in its own version's class.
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

// A connection through the driver manager whose statements each hold an open result.
class OpenResults : public ::testing::Test {
  protected:
    // Starts the servers with the stand-in's settings and logs in to the data source by name
    // (further data-source sections as OdbcServer::start takes them).
    void StartAndLogIn(const std::string& dsn, const std::string& more_dsn = "",
                       const std::vector<std::string>& database_settings = {}) {
        ASSERT_TRUE(server_.start("", {}, more_dsn, database_settings));
        ASSERT_TRUE(dm_.Open());
        std::string text = server_.connect_string(vrex_test::kTestDriverName);
        text.replace(text.find("ServerDSN=Shop"), 14, "ServerDSN=" + dsn);
        ASSERT_TRUE(vrex_test::driver_connect(dm_.dbc, text));
    }
    void TearDown() override {
        for (SQLHSTMT stmt : statements_)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dm_.dbc);
    }
    // A new statement with the query read up to its first row: an open result. The failing step's
    // diagnostic in failure when one fails (the statement is then freed).
    SQLHSTMT OpenStatement(const char* query, vrex_test::DiagText& failure) {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        if (SQLAllocHandle(SQL_HANDLE_STMT, dm_.dbc, &stmt) != SQL_SUCCESS) {
            failure = vrex_test::first_diag(SQL_HANDLE_DBC, dm_.dbc);
            return SQL_NULL_HSTMT;
        }
        if (SQLExecDirect(stmt, Sql(query), SQL_NTS) != SQL_SUCCESS || SQLFetch(stmt) != SQL_SUCCESS) {
            failure = vrex_test::first_diag(SQL_HANDLE_STMT, stmt);
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            return SQL_NULL_HSTMT;
        }
        return stmt;
    }
    // Opens statements until one is refused, at most tries of them: the refusal's diagnostic.
    vrex_test::DiagText OpenUntilRefused(const char* query, size_t tries) {
        vrex_test::DiagText refusal;
        while (statements_.size() < tries) {
            const SQLHSTMT stmt = OpenStatement(query, refusal);
            if (stmt == SQL_NULL_HSTMT)
                break;
            statements_.push_back(stmt);
        }
        return refusal;
    }
    // The first column of an open result's next row.
    static SQLINTEGER NextValue(SQLHSTMT stmt) {
        SQLINTEGER v = -1;
        EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS) << vrex_test::first_diag(SQL_HANDLE_STMT, stmt).message;
        EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_SLONG, &v, 0, nullptr), SQL_SUCCESS);
        return v;
    }
    // The connection and its statements go on after a refusal: the first and the last read their
    // second rows alike (second_value, when it is not 0); a statement freed makes room for one
    // more, and the one after it is refused alike.
    void ExpectTheOthersGoOn(const char* query, const vrex_test::DiagText& refusal, SQLINTEGER second_value) {
        const SQLINTEGER second = NextValue(statements_.front());
        EXPECT_GT(second, 0);
        if (second_value != 0) {
            EXPECT_EQ(second, second_value);
        }
        EXPECT_EQ(NextValue(statements_.back()), second);
        ASSERT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, statements_.back()), SQL_SUCCESS);
        statements_.pop_back();
        vrex_test::DiagText failure;
        const SQLHSTMT again = OpenStatement(query, failure);
        ASSERT_NE(again, nullptr) << failure.sqlstate << " " << failure.message;
        statements_.push_back(again);
        EXPECT_EQ(NextValue(again), second);
        EXPECT_EQ(OpenStatement(query, failure), nullptr);
        EXPECT_EQ(failure.sqlstate, refusal.sqlstate);
        EXPECT_EQ(failure.message, refusal.message);
        for (SQLHSTMT stmt : statements_)
            EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
        statements_.clear();
        EXPECT_EQ(SQLDisconnect(dm_.dbc), SQL_SUCCESS)
            << vrex_test::first_diag(SQL_HANDLE_DBC, dm_.dbc).message;
    }

    vrex_test::OdbcSetup setup_;
    vrex_test::OdbcServer server_;
    vrex_test::DmHandles dm_;
    std::vector<SQLHSTMT> statements_;
};

class StatementLimit : public OpenResults {
  protected:
    void SetUp() override { StartAndLogIn("Shop"); }
};

TEST_F(StatementLimit, TheStatementPastTheLimitIsRefusedAndTheOthersGoOn) {
    // Far more than any limit a connection should need, and a bound on the loop.
    constexpr size_t kTries = 5000;
    const char* query = "SELECT ID FROM ITEMS ORDER BY ID";
    const vrex_test::DiagText refusal = OpenUntilRefused(query, kTries);
    ASSERT_LT(statements_.size(), kTries) << "no limit";
    const std::string limit = std::to_string(statements_.size());
    EXPECT_EQ(refusal.sqlstate, "HY014") << refusal.message;
    EXPECT_NE(refusal.message.find("too many open statements"), std::string::npos) << refusal.message;
    EXPECT_NE(refusal.message.find(limit), std::string::npos)
        << refusal.message << " (limit " << limit << ")";
    ExpectTheOthersGoOn(query, refusal, 2);
}

// The database server keeps a few scan contexts per connection, and each open result of a join
// holds one per entry it reads: the join past them is refused with the server's own words for
// its limit, and the connection and its results go on as past the statement limit.
class ScanLimit : public OpenResults {
  protected:
    static constexpr int kScanLimit = 20;
    void SetUp() override {
        StartAndLogIn("Lots", "[Lots]\nDatabase = @DB@/LOTS\nLogin = dbuser\nPassword = dbpass\n",
                      {"--max-scans", std::to_string(kScanLimit)});
    }
};

TEST_F(ScanLimit, TheJoinPastTheLimitIsRefusedAndTheOthersGoOn) {
    // Three entries along the lots' chain (four lots of one group: 64 rows).
    const char* query = "SELECT C.LOT FROM LOTS A, LOTS B, LOTS C WHERE A.GRP = B.GRP AND B.GRP = C.GRP";
    const vrex_test::DiagText refusal = OpenUntilRefused(query, kScanLimit);
    ASSERT_GE(statements_.size(), 2u) << refusal.message;
    ASSERT_LT(statements_.size(), static_cast<size_t>(kScanLimit)) << "no limit";
    // The server's S1000, in the ODBC 3 class the driver manager gives it.
    EXPECT_EQ(refusal.sqlstate, "HY000") << refusal.message;
    EXPECT_NE(refusal.message.find("too many scan contexts: at most " + std::to_string(kScanLimit)),
              std::string::npos)
        << refusal.message;
    ExpectTheOthersGoOn(query, refusal, 0);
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
