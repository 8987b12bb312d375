// Logins through the driver manager to the real vrexodbcd (with the stand-in database behind it):
// a login, a wrong password refused in the server's own words, and a disconnect after the
// client's server process was killed, followed by a new connect on the same handle, and the data
// source moved to a second server.
#include <gtest/gtest.h>

#if defined(VREX_DRIVER_PATH)

#include <odbcinst.h>
#include <signal.h>
#include <sqlext.h>

#include <string>
#include <vector>

#include "driver/support/odbc_fixture.h"
#include "e2e/odbc_server.h"

namespace {

using vrex_test::DiagText;

class LiveServer : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.start());
        // The server's data source of that name; the installer caches sections per process, and
        // no other case of this program names it.
        setup_.add_dsn("Shop", "Server = 127.0.0.1\nService = " + std::to_string(server_.port()) + "\n");
        ASSERT_TRUE(dm_.Open());
    }
    SQLRETURN Connect(const char* password) {
        return SQLConnect(dm_.dbc, reinterpret_cast<SQLCHAR*>(const_cast<char*>("Shop")), SQL_NTS,
                          reinterpret_cast<SQLCHAR*>(const_cast<char*>("fred")), SQL_NTS,
                          reinterpret_cast<SQLCHAR*>(const_cast<char*>(password)), SQL_NTS);
    }
    DiagText Diag() const { return vrex_test::first_diag(SQL_HANDLE_DBC, dm_.dbc); }

    vrex_test::OdbcSetup setup_;
    vrex_test::OdbcServer server_;
    vrex_test::DmHandles dm_;
};

// One case, as the data source's section is read once per process: every step uses it.
TEST_F(LiveServer, LoginRefusalKilledSessionAndASecondServer) {
    EXPECT_EQ(Connect("not-his"), SQL_ERROR);
    const DiagText refused = Diag();
    EXPECT_EQ(refused.sqlstate, "28000") << refused.message;
    EXPECT_NE(refused.message.find("[Vrex ODBC Server]Invalid login"), std::string::npos) << refused.message;

    ASSERT_EQ(Connect("fredpw"), SQL_SUCCESS) << Diag().message;
    std::vector<pid_t> handlers = server_.handlers();
    ASSERT_FALSE(handlers.empty());
    ASSERT_EQ(kill(handlers.back(), SIGKILL), 0);
    ASSERT_TRUE(vrex_test::wait_process_end(handlers.back(), 20000));

    // The session is dead: the handle is disconnected anyway, with a warning.
    EXPECT_EQ(SQLDisconnect(dm_.dbc), SQL_SUCCESS_WITH_INFO);
    const DiagText lost = Diag();
    EXPECT_EQ(lost.sqlstate, "01002") << lost.message;
    EXPECT_NE(lost.message.find("disconnect error"), std::string::npos) << lost.message;

    ASSERT_EQ(Connect("fredpw"), SQL_SUCCESS) << Diag().message;
    EXPECT_EQ(server_.handlers().size(), handlers.size() + 1) << "a new session gets a new handler";
    EXPECT_EQ(SQLDisconnect(dm_.dbc), SQL_SUCCESS) << Diag().message;

    // The data source moves to a second server; the handle's next connect reaches it there.
    vrex_test::OdbcServer second;
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(
        SQLWritePrivateProfileString("Shop", "Service", std::to_string(second.port()).c_str(), "ODBC.INI"));
    ASSERT_EQ(Connect("fredpw"), SQL_SUCCESS) << Diag().message;
    EXPECT_EQ(second.handlers().size(), 1u);
    EXPECT_EQ(server_.handlers().size(), handlers.size() + 1) << "the first server sees no new session";
    EXPECT_EQ(SQLDisconnect(dm_.dbc), SQL_SUCCESS) << Diag().message;
}

} // namespace

#endif
