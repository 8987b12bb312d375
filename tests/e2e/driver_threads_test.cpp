// Many threads make their first connects at the same moment through the driver manager to the
// real vrexodbcd, each by the data source's name, so that the driver reads its settings from
// ODBC.INI in all of them at once; every thread then reads a row and disconnects. Run under the
// thread sanitizer, this shows whether the driver's calls into the installer library overlap.
#include <gtest/gtest.h>

#if defined(VREX_DRIVER_PATH)

#include <sqlext.h>

#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "driver/support/odbc_fixture.h"
#include "e2e/odbc_server.h"

namespace {

SQLCHAR* Sql(const char* text) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text));
}

// One thread's course on its own connection; an empty text when every step went as expected.
std::string ConnectReadDisconnect(SQLHENV env, std::barrier<>& start) {
    SQLHDBC dbc = SQL_NULL_HDBC;
    // The server starts a handler for each connection at once: on a loaded machine the handshake
    // may take longer than the driver's default wait.
    const bool allocated =
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc) == SQL_SUCCESS &&
        SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(300), 0) == SQL_SUCCESS;
    // Every thread arrives, whatever became of its handle, so that none waits for ever.
    start.arrive_and_wait();
    if (!allocated) {
        if (dbc != SQL_NULL_HDBC)
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        return "no connection handle";
    }
    std::string failure;
    if (SQLConnect(dbc, Sql("Shop"), SQL_NTS, Sql("fred"), SQL_NTS, Sql("fredpw"), SQL_NTS) != SQL_SUCCESS) {
        failure = "connect: " + vrex_test::first_diag(SQL_HANDLE_DBC, dbc).message;
    } else {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLINTEGER qty = 0;
        if (SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt) != SQL_SUCCESS ||
            SQLExecDirect(stmt, Sql("SELECT QTY FROM ITEMS WHERE ID = 2"), SQL_NTS) != SQL_SUCCESS ||
            SQLBindCol(stmt, 1, SQL_C_SLONG, &qty, 0, nullptr) != SQL_SUCCESS ||
            SQLFetch(stmt) != SQL_SUCCESS)
            failure = "query: " + vrex_test::first_diag(SQL_HANDLE_STMT, stmt).message;
        else if (qty != 250)
            failure = "read " + std::to_string(qty);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (SQLDisconnect(dbc) != SQL_SUCCESS && failure.empty())
            failure = "disconnect: " + vrex_test::first_diag(SQL_HANDLE_DBC, dbc).message;
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    return failure;
}

TEST(DriverThreads, FirstConnectsAtTheSameMoment) {
    vrex_test::OdbcSetup setup;
    vrex_test::OdbcServer server;
    ASSERT_TRUE(server.start());
    setup.add_dsn("Shop", "Server = 127.0.0.1\nService = " + std::to_string(server.port()) + "\n");
    vrex_test::DmHandles dm;
    ASSERT_TRUE(dm.Open());
    constexpr size_t kThreads = 16;
    std::barrier start(static_cast<std::ptrdiff_t>(kThreads));
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { failures[t] = ConnectReadDisconnect(dm.env, start); });
    for (std::thread& t : threads)
        t.join();
    for (size_t t = 0; t < kThreads; ++t)
        EXPECT_EQ(failures[t], "") << "thread " << t;
}

} // namespace

#endif
