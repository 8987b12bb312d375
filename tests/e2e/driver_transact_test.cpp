// An environment commit over two connections to the real vrexodbcd, the second one's server
// process killed while its transaction is open: the first connection's change is committed and the
// call fails. With the driver library loaded directly the driver walks the connections and the
// failure is on the second connection's queue; through the driver manager, which walks them itself
// and stops at the failing one, the environment carries the manager's own record.
#include <gtest/gtest.h>

#if defined(VREX_DRIVER_PATH)

#include <signal.h>
#include <sqlext.h>

#include <functional>
#include <string>
#include <vector>

#include "driver/support/odbc_fixture.h"
#include "e2e/odbc_server.h"

namespace {

// The ODBC calls of the test, through the driver manager or straight into the library.
struct Calls {
    decltype(&SQLAllocHandle) alloc;
    decltype(&SQLFreeHandle) free;
    decltype(&SQLDriverConnect) connect;
    decltype(&SQLSetConnectAttr) set_attr;
    decltype(&SQLExecDirect) exec;
    decltype(&SQLRowCount) row_count;
    decltype(&SQLEndTran) end_tran;
    decltype(&SQLDisconnect) disconnect;
    // The connection's first diagnostic; an empty SQLSTATE when it has none.
    std::function<vrex_test::DiagText(SQLHENV, SQLHDBC)> diag;
};

Calls ManagerCalls() {
    return {&SQLAllocHandle,
            &SQLFreeHandle,
            &SQLDriverConnect,
            &SQLSetConnectAttr,
            &SQLExecDirect,
            &SQLRowCount,
            &SQLEndTran,
            &SQLDisconnect,
            [](SQLHENV, SQLHDBC dbc) { return vrex_test::first_diag(SQL_HANDLE_DBC, dbc); }};
}

Calls LibraryCalls(const vrex_test::DriverLibrary& lib) {
    return {lib.fn<SQLRETURN SQL_API(SQLSMALLINT, SQLHANDLE, SQLHANDLE*)>("SQLAllocHandle"),
            lib.fn<SQLRETURN SQL_API(SQLSMALLINT, SQLHANDLE)>("SQLFreeHandle"),
            lib.fn<SQLRETURN SQL_API(SQLHDBC, SQLHWND, SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                                     SQLSMALLINT*, SQLUSMALLINT)>("SQLDriverConnect"),
            lib.fn<SQLRETURN SQL_API(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER)>("SQLSetConnectAttr"),
            lib.fn<SQLRETURN SQL_API(SQLHSTMT, SQLCHAR*, SQLINTEGER)>("SQLExecDirect"),
            lib.fn<SQLRETURN SQL_API(SQLHSTMT, SQLLEN*)>("SQLRowCount"),
            lib.fn<SQLRETURN SQL_API(SQLSMALLINT, SQLHANDLE, SQLSMALLINT)>("SQLEndTran"),
            lib.fn<SQLRETURN SQL_API(SQLHDBC)>("SQLDisconnect"),
            [&lib](SQLHENV env, SQLHDBC dbc) {
                vrex_test::DiagText d;
                if (lib.Error(env, dbc, SQL_NULL_HSTMT, d) == SQL_NO_DATA)
                    d.sqlstate.clear();
                return d;
            }};
}

class EnvironmentCommit : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(server_.start()); }

    SQLRETURN Connect(const Calls& c, SQLHDBC dbc) {
        // The driver named by the string, the server's data source named in it: no ODBC.INI section
        // is read, so every case of this program may connect this way.
        std::string text = server_.connect_string(vrex_test::kTestDriverName);
        SQLCHAR out[512];
        SQLSMALLINT out_length = 0;
        return c.connect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, out, sizeof out,
                         &out_length, SQL_DRIVER_NOPROMPT);
    }
    // Executes sql on a new statement; the row count in rows when it succeeded.
    static SQLRETURN Run(const Calls& c, SQLHDBC dbc, const std::string& sql, SQLLEN* rows) {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        if (c.alloc(SQL_HANDLE_STMT, dbc, &stmt) != SQL_SUCCESS)
            return SQL_INVALID_HANDLE;
        SQLRETURN rc = c.exec(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
        if (rc == SQL_SUCCESS && c.row_count(stmt, rows) != SQL_SUCCESS)
            rc = SQL_ERROR;
        c.free(SQL_HANDLE_STMT, stmt);
        return rc;
    }

    // The whole course with the given calls on an environment allocated (and set up) by the caller.
    void Course(const Calls& c, SQLHENV env, bool through_manager) {
        SQLHDBC first = SQL_NULL_HDBC;
        SQLHDBC second = SQL_NULL_HDBC;
        SQLHDBC checker = SQL_NULL_HDBC;
        // The driver walks its connections in the order they were allocated, the driver manager
        // the other way round: the connection each walk reaches first is the one that commits.
        for (SQLHDBC* dbc : through_manager ? std::vector<SQLHDBC*>{&checker, &second, &first}
                                            : std::vector<SQLHDBC*>{&first, &second, &checker})
            ASSERT_EQ(c.alloc(SQL_HANDLE_DBC, env, dbc), SQL_SUCCESS);
        ASSERT_EQ(Connect(c, first), SQL_SUCCESS) << c.diag(env, first).message;
        ASSERT_EQ(Connect(c, second), SQL_SUCCESS) << c.diag(env, second).message;
        const std::vector<pid_t> handlers = server_.handlers();
        ASSERT_EQ(handlers.size(), 2u);
        ASSERT_EQ(Connect(c, checker), SQL_SUCCESS) << c.diag(env, checker).message;
        SQLLEN rows = 0;
        for (auto [dbc, id] : {std::pair{first, 80}, std::pair{second, 81}}) {
            ASSERT_EQ(
                c.set_attr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
                SQL_SUCCESS);
            ASSERT_EQ(Run(c, dbc,
                          "INSERT INTO ITEMS (ID, NAME, QTY) VALUES (" + std::to_string(id) + ", 'env', 1)",
                          &rows),
                      SQL_SUCCESS)
                << c.diag(env, dbc).message;
        }
        ASSERT_EQ(kill(handlers.back(), SIGKILL), 0);
        ASSERT_TRUE(vrex_test::wait_process_end(handlers.back(), 20000));

        EXPECT_EQ(c.end_tran(SQL_HANDLE_ENV, env, SQL_COMMIT), SQL_ERROR);
        if (through_manager) {
            // The manager stops at the failing connection and answers for the environment itself;
            // the driver's record stays on that connection, where the manager does not look.
            const vrex_test::DiagText state = vrex_test::first_diag(SQL_HANDLE_ENV, env);
            EXPECT_EQ(state.sqlstate, "25S01") << state.message;
        } else {
            const vrex_test::DiagText lost = c.diag(env, second);
            EXPECT_EQ(lost.sqlstate, "08S01") << lost.message;
            EXPECT_NE(lost.message.find("communication failure"), std::string::npos) << lost.message;
            EXPECT_EQ(c.diag(env, first).sqlstate, "") << "the first connection committed";
            EXPECT_EQ(c.diag(env, checker).sqlstate, "");
        }
        rows = -1;
        EXPECT_EQ(Run(c, checker, "DELETE FROM ITEMS WHERE ID = 80", &rows), SQL_SUCCESS);
        EXPECT_EQ(rows, 1) << "the first connection's insert is committed";

        EXPECT_EQ(c.disconnect(first), SQL_SUCCESS) << c.diag(env, first).message;
        EXPECT_EQ(c.disconnect(second), SQL_SUCCESS_WITH_INFO);
        EXPECT_EQ(c.disconnect(checker), SQL_SUCCESS) << c.diag(env, checker).message;
        for (SQLHDBC dbc : {first, second, checker})
            EXPECT_EQ(c.free(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
    }

    vrex_test::OdbcSetup setup_;
    vrex_test::OdbcServer server_;
};

TEST_F(EnvironmentCommit, ThroughTheDriverManager) {
    vrex_test::DmHandles dm;
    ASSERT_TRUE(dm.Open());
    Course(ManagerCalls(), dm.env, true);
}

TEST_F(EnvironmentCommit, WithTheLibraryLoadedDirectly) {
    // A copy of the library: fresh process-wide state, whatever the driver manager holds.
    const vrex_test::DriverLibrary lib(vrex_test::copy_driver_library(setup_.dir()));
    ASSERT_TRUE(lib.loaded());
    const Calls calls = LibraryCalls(lib);
    SQLHENV env = SQL_NULL_HENV;
    ASSERT_EQ(calls.alloc(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    Course(calls, env, false);
    EXPECT_EQ(calls.free(SQL_HANDLE_ENV, env), SQL_SUCCESS);
}

} // namespace

#endif
