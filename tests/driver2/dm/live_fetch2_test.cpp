// An ODBC 2 application reads a long result in batches through an encrypted session against the
// live stack (session host, SQL engine, stand-in database server) while the host renews its key
// pair: the driver has several batch requests in flight, the reply that brings the new public key
// arrives with replies sealed under the old session key still owed, and every row arrives in
// order; the session then goes on under the new key.
#include <gtest/gtest.h>
#include <sqlext.h>

#include <string>

#include "driver2/dm/live_odbc2.h"

namespace {

constexpr const char* kSchema = "item K I2\n"
                                "set VALS detail\n"
                                "  items K\n";
// Long enough that the batches after the renewal outnumber the requests in flight.
constexpr SQLINTEGER kRows = 600;

using vrex_test::Sql;

class LiveFetch2 : public vrex_test::LiveOdbc2 {
  protected:
    LiveFetch2() : LiveOdbc2("fetch2db") {}
    void SetUp() override {
        ASSERT_TRUE(live_.Start("Ftc", kSchema, "EnableWrite = full\n", "Bulkfetch = 1\n", true));
        AllocHandles();
        ASSERT_EQ(live_.Connect(dbc_), SQL_SUCCESS) << Error();
        ASSERT_EQ(SQLAllocStmt(dbc_, &stmt_), SQL_SUCCESS);
    }
    std::string Error() { return LiveOdbc2::Error(stmt_); }
    // Fetches rows first..last of SELECT K into k_, each checked.
    void FetchRun(SQLINTEGER first, SQLINTEGER last) {
        for (SQLINTEGER row = first; row <= last; ++row) {
            ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << "row " << row << ": " << Error();
            ASSERT_EQ(k_, row);
        }
    }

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
