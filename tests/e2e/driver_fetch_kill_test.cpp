// A result read through the driver manager from the real vrexodbcd whose client handler is killed
// after the first fetch, with batches of rows and with one row per request: the rows already
// received are still handed out, the next request fails with a communication error and the result
// stays failed; the end of the data is never reported.
#include <gtest/gtest.h>

#if defined(VREX_DRIVER_PATH)

#include <signal.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "driver/support/odbc_fixture.h"
#include "e2e/odbc_server.h"

namespace {

SQLCHAR* Sql(const char* text) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text));
}

// The parameter: whether the connection keeps bulk fetch on.
class KilledMidResult : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.start());
        ASSERT_TRUE(dm_.Open());
        // The driver named by the string: no ODBC.INI section is read.
        ASSERT_TRUE(vrex_test::driver_connect(dm_.dbc, server_.connect_string(vrex_test::kTestDriverName) +
                                                           ";Bulkfetch=" + (GetParam() ? "1" : "0")));
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dm_.dbc, &stmt_), SQL_SUCCESS);
    }
    void TearDown() override {
        if (stmt_ != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
        if (dm_.dbc != SQL_NULL_HDBC)
            SQLDisconnect(dm_.dbc);
    }

    vrex_test::OdbcSetup setup_;
    vrex_test::OdbcServer server_;
    vrex_test::DmHandles dm_;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
};

TEST_P(KilledMidResult, NextRequestFailsNeverEndOfData) {
    // The five items nine times over: 45 rows, more than two batches.
    std::string sql = "SELECT ID FROM ITEMS";
    for (int i = 1; i < 9; ++i)
        sql += " UNION ALL SELECT ID FROM ITEMS";
    ASSERT_EQ(SQLExecDirect(stmt_, Sql(sql.c_str()), SQL_NTS), SQL_SUCCESS)
        << vrex_test::first_diag(SQL_HANDLE_STMT, stmt_).message;
    SQLINTEGER id = 0;
    ASSERT_EQ(SQLBindCol(stmt_, 1, SQL_C_SLONG, &id, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt_), SQL_SUCCESS) << vrex_test::first_diag(SQL_HANDLE_STMT, stmt_).message;

    const std::vector<pid_t> handlers = server_.handlers();
    ASSERT_EQ(handlers.size(), 1u);
    ASSERT_EQ(kill(handlers[0], SIGKILL), 0);
    ASSERT_TRUE(vrex_test::wait_process_end(handlers[0], 20000));

    // The rest of the batch in hand comes out; the request after it fails. With batches, the first
    // one's arrival sent the request for the second ahead: whether the server answered it before it
    // was killed is a race, and rows received are handed out, so a whole second batch may come too
    // (20 rows a batch), but never part of one and never the third.
    int kept = 0;
    SQLRETURN rc;
    while ((rc = SQLFetch(stmt_)) == SQL_SUCCESS && kept < 45)
        ++kept;
    EXPECT_EQ(rc, SQL_ERROR);
    if (GetParam())
        EXPECT_TRUE(kept == 19 || kept == 39) << kept;
    else
        EXPECT_EQ(kept, 0);
    const vrex_test::DiagText lost = vrex_test::first_diag(SQL_HANDLE_STMT, stmt_);
    EXPECT_EQ(lost.sqlstate, "08S01") << lost.message;

    // Later fetches keep failing: a failed batch marks the result incomplete; with one row per
    // request each fetch asks the lost session again.
    EXPECT_EQ(SQLFetch(stmt_), SQL_ERROR);
    const vrex_test::DiagText again = vrex_test::first_diag(SQL_HANDLE_STMT, stmt_);
    EXPECT_EQ(again.sqlstate, GetParam() ? "HY000" : "08S01") << again.message;
    EXPECT_NE(again.message.find(GetParam() ? "result incomplete" : "communication failure"),
              std::string::npos)
        << again.message;
}

INSTANTIATE_TEST_SUITE_P(BulkAndSingle, KilledMidResult, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Bulk" : "SingleRow";
                         });

} // namespace

#endif
