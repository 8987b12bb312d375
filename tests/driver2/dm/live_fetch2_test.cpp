// An ODBC 2 application reads a long result in batches through an encrypted session against the
// live stack (session host, SQL engine, stand-in database server) while the host renews its key
// pair: the driver has several batch requests in flight, the reply that brings the new public key
// arrives with replies sealed under the old session key still owed, and every row arrives in
// order; the session then goes on under the new key.
#include <gtest/gtest.h>
#include <sqlext.h>

#include <string>

#include "driver/support/live_stack.h"

namespace {

constexpr const char* kSchema = "item K I2\n"
                                "set VALS detail\n"
                                "  items K\n";
// Long enough that the batches after the renewal outnumber the requests in flight.
constexpr SQLINTEGER kRows = 600;

SQLCHAR* Sql(const char* text) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text));
}

class LiveFetch2 : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(live_.Start("Ftc", kSchema, "EnableWrite = full\n", "Bulkfetch = 1\n", true));
        ASSERT_EQ(SQLAllocEnv(&env_), SQL_SUCCESS);
        ASSERT_EQ(SQLAllocConnect(env_, &dbc_), SQL_SUCCESS);
        ASSERT_EQ(live_.Connect(dbc_), SQL_SUCCESS) << Error();
        ASSERT_EQ(SQLAllocStmt(dbc_, &stmt_), SQL_SUCCESS);
    }
    void TearDown() override {
        if (dbc_ != SQL_NULL_HDBC) {
            SQLDisconnect(dbc_);
            SQLFreeConnect(dbc_);
        }
        if (env_ != SQL_NULL_HENV)
            SQLFreeEnv(env_);
    }
    // The newest record of the statement or connection as "SQLSTATE native text".
    std::string Error() {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR text[512] = {};
        SQLSMALLINT length = 0;
        if (SQLError(env_, dbc_, stmt_, state, &native, text, sizeof text, &length) != SQL_SUCCESS)
            return "";
        return std::string(reinterpret_cast<char*>(state)) + " " + std::to_string(native) + " " +
               reinterpret_cast<char*>(text);
    }
    // Fetches rows first..last of SELECT K into k_, each checked.
    void FetchRun(SQLINTEGER first, SQLINTEGER last) {
        for (SQLINTEGER row = first; row <= last; ++row) {
            ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << "row " << row << ": " << Error();
            ASSERT_EQ(k_, row);
        }
    }

    vrex_test::LiveStack live_{"fetch2db"};
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
    SQLINTEGER k_ = 0;
};

TEST_F(LiveFetch2, KeyRenewalWhileBatchesAreInFlight) {
    ASSERT_EQ(SQLPrepare(stmt_, Sql("INSERT INTO VALS (K) VALUES (?)"), SQL_NTS), SQL_SUCCESS) << Error();
    ASSERT_EQ(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &k_, 0, nullptr),
              SQL_SUCCESS);
    for (k_ = 1; k_ <= kRows; ++k_)
        ASSERT_EQ(SQLExecute(stmt_), SQL_SUCCESS) << Error();
    ASSERT_EQ(SQLFreeStmt(stmt_, SQL_RESET_PARAMS), SQL_SUCCESS);
    ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_SLONG, &k_, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLExecDirect(stmt_, Sql("SELECT K FROM VALS"), SQL_NTS), SQL_SUCCESS) << Error();
    // Past the first batches: the driver has its most requests in flight.
    FetchRun(1, 70);
    ASSERT_TRUE(live_.RenewHostKeys());
    FetchRun(71, kRows);
    EXPECT_EQ(SQLFetch(stmt_), SQL_NO_DATA) << Error();
    // The next result goes under the session key made for the new public key.
    ASSERT_EQ(SQLFreeStmt(stmt_, SQL_CLOSE), SQL_SUCCESS) << Error();
    ASSERT_EQ(SQLExecDirect(stmt_, Sql("SELECT K FROM VALS"), SQL_NTS), SQL_SUCCESS) << Error();
    FetchRun(1, kRows);
    EXPECT_EQ(SQLFetch(stmt_), SQL_NO_DATA) << Error();
}

} // namespace
