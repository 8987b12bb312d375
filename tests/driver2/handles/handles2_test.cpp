// The ODBC 2 handle functions in the driver module: each traces under its own name, refuses a null
// output place and unknown handles as the workers do, and reports an object it cannot allocate
// with "S1000" on the handle above it; the environment has no ODBC version.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <cstdio>
#include <string>

#include "common/alloc_seam.h"
#include "driver/handles/level2_entry.h"
#include "driver/handles/registry.h"
#include "driver/handles/sql_error.h"
#include "driver/stmt/stmt_entry.h"
#include "driver/support/trace_file.h"

namespace {

using namespace vrexdrv;

// Drives the ODBC 2 allocate and free calls without a login and checks return codes, output
// handles and trace text. Each test makes its own environment and frees it at the end. Allocation
// failures are provoked through the seam and then read back by newest(), which fetches a
// diagnostic through ApiError into a Record, since SQL_ERROR alone cannot tell one refusal from
// another.
struct Record {
    SQLRETURN rc;
    std::string sqlstate;
    SQLINTEGER native = 0;
    std::string message;
};

// Callers give one of the two handles and leave the other null, which picks the object whose
// record is read. The zero-filled buffers give empty strings if the call writes nothing, and six
// bytes hold a five-character state and its NUL.
Record newest(SQLHENV env, SQLHDBC dbc) {
    SQLCHAR state[6] = {}, text[256] = {};
    Record r{};
    SQLSMALLINT length = 0;
    r.rc = ApiError(env, dbc, SQL_NULL_HSTMT, state, &r.native, text, sizeof text, &length);
    r.sqlstate = reinterpret_cast<char*>(state);
    r.message = reinterpret_cast<char*>(text);
    return r;
}

std::string line(const char* format, const void* handle) {
    char text[96];
    std::snprintf(text, sizeof text, format, handle);
    return text;
}

TEST(Handles2, AllocationAndReleaseTraceTheirOwnNames) {
    vrex_test::DriverTrace trace("A2");
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    ASSERT_EQ(ApiAllocEnv(&env), SQL_SUCCESS);
    ASSERT_EQ(ApiAllocConnect(env, &dbc), SQL_SUCCESS);
    // No login: the statement is refused, after its entry line.
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    EXPECT_EQ(ApiAllocStmt(dbc, &stmt), SQL_ERROR);
    EXPECT_EQ(stmt, nullptr);
    EXPECT_EQ(ApiFreeStmt(dbc, SQL_DROP), SQL_ERROR) << "a connection is no statement";
    EXPECT_EQ(ApiFreeConnect(dbc), SQL_SUCCESS);
    EXPECT_EQ(ApiFreeEnv(env), SQL_SUCCESS);
    // Refused calls are listed too: the entry line appears even when the handle is then rejected,
    // so dbc shows up as an hstmt. SQL_DROP is 1, hence fOption=1.
    for (const std::string& body :
         {std::string("A2: SQLAllocEnv:"), line("A2: SQLAllocConnect: henv=%p", env),
          line("A2: SQLAllocStmt: hdbc=%p", dbc), line("A2: SQLFreeStmt: hstmt=%p, fOption=1", dbc),
          line("A2: SQLFreeConnect: hdbc=%p", dbc), line("A2: SQLFreeEnv: henv=%p", env)})
        EXPECT_TRUE(trace.has_body(body)) << body << "\n" << trace.text();
    EXPECT_EQ(trace.text().find("vrex_"), std::string::npos) << trace.text();
}

TEST(Handles2, NullOutputsAndUnknownHandles) {
    SQLHENV env = SQL_NULL_HENV;
    ASSERT_EQ(ApiAllocEnv(&env), SQL_SUCCESS);
    SQLHDBC dbc = SQL_NULL_HDBC;
    EXPECT_EQ(ApiAllocEnv(nullptr), SQL_ERROR);
    EXPECT_EQ(ApiAllocConnect(env, nullptr), SQL_ERROR);
    // env is no connection, yet the answer is SQL_ERROR, because the null output place is judged
    // before the handle. The same handle with an output place gives SQL_INVALID_HANDLE below.
    EXPECT_EQ(ApiAllocStmt(env, nullptr), SQL_ERROR);
    // A handle of another kind is unknown.
    EXPECT_EQ(ApiAllocConnect(&dbc, &dbc), SQL_INVALID_HANDLE);
    EXPECT_EQ(ApiAllocStmt(env, reinterpret_cast<SQLHSTMT*>(&dbc)), SQL_INVALID_HANDLE);
    // Freeing answers SQL_ERROR for an unknown handle, where allocating answers
    // SQL_INVALID_HANDLE.
    EXPECT_EQ(ApiFreeConnect(env), SQL_ERROR);
    EXPECT_EQ(ApiFreeEnv(&dbc), SQL_ERROR);
    EXPECT_EQ(ApiFreeEnv(env), SQL_SUCCESS);
    EXPECT_EQ(ApiFreeEnv(env), SQL_ERROR) << "freed twice";
}

TEST(Handles2, EnvironmentHasNoOdbcVersion) {
    SQLHENV env = SQL_NULL_HENV;
    ASSERT_EQ(ApiAllocEnv(&env), SQL_SUCCESS);
    {
        auto found = Environments().FindEnvironment(env);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->odbc_version, 0);
    }
    EXPECT_EQ(ApiFreeEnv(env), SQL_SUCCESS);
}

TEST(Handles2, ObjectsThatCannotBeAllocated) {
    SQLHENV env = SQL_NULL_HENV;
    ASSERT_EQ(ApiAllocEnv(&env), SQL_SUCCESS);
    // Starts non-null so that the null seen afterwards must have been written by the failing call.
    // The seam fails one allocation; the retry further down succeeds without a reset.
    SQLHDBC dbc = reinterpret_cast<SQLHDBC>(1);
    alloc_seam_fail_nth(1);
    EXPECT_EQ(ApiAllocConnect(env, &dbc), SQL_ERROR);
    EXPECT_EQ(dbc, nullptr);
    Record r = newest(env, SQL_NULL_HDBC);
    EXPECT_EQ(r.rc, SQL_SUCCESS);
    EXPECT_EQ(r.sqlstate, "S1000");
    EXPECT_EQ(r.native, 3008);
    EXPECT_NE(r.message.find("HDBC: Allocation failed"), std::string::npos) << r.message;

    ASSERT_EQ(ApiAllocConnect(env, &dbc), SQL_SUCCESS);
    SQLHSTMT stmt = reinterpret_cast<SQLHSTMT>(1);
    alloc_seam_fail_nth(1);
    // This connection has no login, which would also end in SQL_ERROR. The S1000 record read from
    // dbc shows that the failed allocation was the cause.
    EXPECT_EQ(ApiAllocStmt(dbc, &stmt), SQL_ERROR);
    EXPECT_EQ(stmt, nullptr);
    r = newest(SQL_NULL_HENV, dbc);
    EXPECT_EQ(r.rc, SQL_SUCCESS);
    EXPECT_EQ(r.sqlstate, "S1000");
    EXPECT_EQ(r.native, 3008);
    EXPECT_NE(r.message.find("HSTMT: Allocation failed"), std::string::npos) << r.message;

    // The environment itself fails without a record.
    SQLHENV second = reinterpret_cast<SQLHENV>(1);
    alloc_seam_fail_nth(1);
    EXPECT_EQ(ApiAllocEnv(&second), SQL_ERROR);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(ApiFreeEnv(env), SQL_SUCCESS);
}

} // namespace
