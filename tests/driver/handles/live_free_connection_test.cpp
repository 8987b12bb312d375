// Freeing a logged-in connection that still holds statements in the middle of their results,
// through the driver module's own entry points (the driver manager refuses to free a connected
// handle), against the live stack: each statement's clean-up settles the batch it asked for ahead
// while the session is still there, and the statements go with the connection. The test build runs
// under the address sanitizer, which reports a clean-up that reaches freed memory.
#include <gtest/gtest.h>
#include <sqlext.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/connect/connect_entry.h"
#include "driver/handles/entry.h"
#include "driver/stmt/stmt_entry.h"
#include "driver/support/live_stack.h"
#include "driver/support/trace_file.h"

namespace {

using namespace vrexdrv;

constexpr const char* kSchema = "item K I2\n"
                                "set VALS detail\n"
                                "  items K\n";
// More than two batches, so that each result has a batch asked for ahead after its first row.
constexpr int kRows = 45;

const SQLCHAR* Sql(const char* text) {
    return reinterpret_cast<const SQLCHAR*>(text);
}

// The position of the first trace line whose text (after the stamp) starts with prefix; the
// number of lines when there is none.
size_t FirstLine(const std::vector<std::string>& bodies, const std::string& prefix) {
    const auto found = std::find_if(bodies.begin(), bodies.end(),
                                    [&](const std::string& b) { return b.rfind(prefix, 0) == 0; });
    return static_cast<size_t>(found - bodies.begin());
}

TEST(LiveFreeConnection, StatementsMidResultGoBeforeTheSession) {
    vrex_test::LiveStack live{"freedb"};
    ASSERT_TRUE(live.Start("Free", kSchema, "EnableWrite = full\n", "Bulkfetch = 1\n"));
    SQLHANDLE env = SQL_NULL_HANDLE, dbc = SQL_NULL_HANDLE;
    ASSERT_EQ(ApiAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    ASSERT_EQ(ApiAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    ASSERT_EQ(ApiConnect(dbc, Sql(live.dsn().c_str()), SQL_NTS, Sql("fred"), SQL_NTS, Sql("fredpw"), SQL_NTS),
              SQL_SUCCESS);
    SQLHANDLE stmts[2] = {};
    for (SQLHANDLE& stmt : stmts)
        ASSERT_EQ(ApiAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
    for (int k = 1; k <= kRows; ++k) {
        const std::string insert = "INSERT INTO VALS (K) VALUES (" + std::to_string(k) + ")";
        ASSERT_EQ(ApiExecDirect(stmts[0], Sql(insert.c_str()), SQL_NTS), SQL_SUCCESS);
    }
    // Both results read to their first row; the second statement's request read the first one's
    // batch in flight, and its own is owed now.
    for (SQLHANDLE stmt : stmts) {
        ASSERT_EQ(ApiExecDirect(stmt, Sql("SELECT K FROM VALS"), SQL_NTS), SQL_SUCCESS);
        ASSERT_EQ(ApiFetch(stmt), SQL_SUCCESS);
    }

    vrex_test::DriverTrace trace("N2P2");
    ASSERT_EQ(ApiFreeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
    const std::vector<std::string> bodies = trace.bodies();
    // A reply's elements are traced as they are read.
    const size_t received = FirstLine(bodies, "P2: ");
    const size_t session_gone = FirstLine(bodies, "N2: ClibConnection::~ClibConnection");
    ASSERT_LT(session_gone, bodies.size()) << trace.text();
    EXPECT_LT(received, session_gone) << "the owed batch is read by the statement, before the session goes\n"
                                      << trace.text();
    for (SQLHANDLE stmt : stmts)
        EXPECT_EQ(ApiFetch(stmt), SQL_INVALID_HANDLE);
    EXPECT_EQ(ApiFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
}

} // namespace
