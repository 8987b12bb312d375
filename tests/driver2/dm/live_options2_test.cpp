// An ODBC 2 application's options through the driver manager against the live stack (session
// host, SQL engine, stand-in database server): the login timeout taken before the connection, a
// row limit set on the connection reaching a later statement and the server, a statement's own
// limit, the autocommit mode read back, and a refusal read through SQLError with its ODBC 2 state.
#include <gtest/gtest.h>
#include <sqlext.h>

#include <string>

#include "driver2/dm/live_odbc2.h"

namespace {

constexpr const char* kSchema = "item K I2\n"
                                "set VALS detail\n"
                                "  items K\n";

using vrex_test::Sql;

class LiveOptions2 : public vrex_test::LiveOdbc2 {
  protected:
    LiveOptions2() : LiveOdbc2("opt2db") {}
    void SetUp() override {
        ASSERT_TRUE(live_.Start("Opt", kSchema, "EnableWrite = full\n"));
        AllocHandles();
    }
    std::string Error(SQLHSTMT stmt = SQL_NULL_HSTMT) { return LiveOdbc2::Error(stmt); }
    // Runs a query on stmt and counts the rows it fetches.
    int Rows(SQLHSTMT stmt) {
        EXPECT_EQ(SQLExecDirect(stmt, Sql("SELECT K FROM VALS"), SQL_NTS), SQL_SUCCESS) << Error(stmt);
        int n = 0;
        while (SQLFetch(stmt) == SQL_SUCCESS)
            ++n;
        EXPECT_EQ(SQLFreeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
        return n;
    }
};

TEST_F(LiveOptions2, OptionsReachTheDriverAndTheServer) {
    EXPECT_EQ(SQLSetConnectOption(dbc_, SQL_LOGIN_TIMEOUT, 7), SQL_SUCCESS) << Error();
    // The manager keeps the mode and hands it over before the login, which the driver refuses
    // then; the manager does not report that, and the session keeps autocommit on.
    EXPECT_EQ(SQLSetConnectOption(dbc_, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
    ASSERT_EQ(live_.Connect(dbc_), SQL_SUCCESS) << Error();
    SQLUINTEGER mode = 7;
    EXPECT_EQ(SQLGetConnectOption(dbc_, SQL_AUTOCOMMIT, &mode), SQL_SUCCESS);
    EXPECT_EQ(mode, static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_ON));
    SQLUINTEGER timeout = 0;
    EXPECT_EQ(SQLGetConnectOption(dbc_, SQL_LOGIN_TIMEOUT, &timeout), SQL_SUCCESS);
    EXPECT_EQ(timeout, 7u) << "kept by the driver before the login";
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    ASSERT_EQ(SQLAllocStmt(dbc_, &stmt), SQL_SUCCESS);
    for (const char* insert : {"INSERT INTO VALS (K) VALUES (1)", "INSERT INTO VALS (K) VALUES (2)",
                               "INSERT INTO VALS (K) VALUES (3)"})
        ASSERT_EQ(SQLExecDirect(stmt, Sql(insert), SQL_NTS), SQL_SUCCESS) << Error(stmt);
    EXPECT_EQ(Rows(stmt), 3);
    EXPECT_EQ(SQLFreeStmt(stmt, SQL_DROP), SQL_SUCCESS);

    ASSERT_EQ(SQLSetConnectOption(dbc_, SQL_MAX_ROWS, 2), SQL_SUCCESS) << Error();
    ASSERT_EQ(SQLAllocStmt(dbc_, &stmt), SQL_SUCCESS);
    SQLULEN limit = 0;
    EXPECT_EQ(SQLGetStmtOption(stmt, SQL_MAX_ROWS, &limit), SQL_SUCCESS);
    EXPECT_EQ(limit, 2u);
    EXPECT_EQ(Rows(stmt), 2);
    ASSERT_EQ(SQLSetStmtOption(stmt, SQL_MAX_ROWS, 1), SQL_SUCCESS) << Error(stmt);
    EXPECT_EQ(Rows(stmt), 1);
    EXPECT_EQ(SQLFreeStmt(stmt, SQL_DROP), SQL_SUCCESS);

    EXPECT_EQ(SQLSetConnectOption(dbc_, SQL_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS) << Error();
    EXPECT_EQ(SQLGetConnectOption(dbc_, SQL_AUTOCOMMIT, &mode), SQL_SUCCESS);
    EXPECT_EQ(mode, static_cast<SQLUINTEGER>(SQL_AUTOCOMMIT_OFF));
    EXPECT_EQ(SQLSetConnectOption(dbc_, SQL_PACKET_SIZE, 4096), SQL_ERROR);
    const std::string refusal = Error();
    EXPECT_EQ(refusal.substr(0, 11), "S1C00 1056 ") << refusal;
    EXPECT_NE(refusal.find("can't change network packet size"), std::string::npos) << refusal;

    // Answers only the library's own option functions give: the manager handed the calls over.
    EXPECT_EQ(SQLGetConnectOption(dbc_, SQL_MAX_ROWS, &mode), SQL_ERROR);
    EXPECT_EQ(Error().substr(0, 11), "S1092 1072 ");
    ASSERT_EQ(SQLAllocStmt(dbc_, &stmt), SQL_SUCCESS);
    EXPECT_EQ(SQLSetStmtOption(stmt, SQL_ROW_NUMBER, 1), SQL_ERROR);
    const std::string statement_refusal = Error(stmt);
    EXPECT_NE(statement_refusal.find("statement option not implemented"), std::string::npos)
        << statement_refusal;
    EXPECT_EQ(SQLFreeStmt(stmt, SQL_DROP), SQL_SUCCESS);
}

} // namespace
