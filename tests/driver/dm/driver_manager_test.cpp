// The driver through the unixODBC driver manager with the private odbcinst.ini: the manager loads
// the library when a connection is opened, allocates the driver's environment and connection,
// hands it the attributes set so far and frees both when the connection fails; the functions the
// driver does not have yet answer as the manager answers for a missing function.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <string>

#include "driver/support/odbc_fixture.h"
#include "support/temp_dir.h"

namespace {

using vrex_test::first_diag;
using vrex_test::OdbcSetup;

// The driver manager keeps the library loaded once it has loaded it, so the driver's trace is set
// up once per process: every test names the same file, and reads what was added during the test.
const std::string& trace_path() {
    static const vrex_test::TempDir dir("vrexdmtrace");
    static const std::string path = dir.file("driver.log");
    return path;
}

class DriverManager : public ::testing::Test {
  protected:
    void SetUp() override {
        setup_.set_env("VREX_LOG_FLAGS", "A2P2");
        setup_.set_env("VREX_LOG_FILE", trace_path().c_str());
        trace_start_ = vrex_test::read_file(trace_path()).size();
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_), SQL_SUCCESS);
        ASSERT_EQ(SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(version()), 0),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_), SQL_SUCCESS);
    }
    void TearDown() override {
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, dbc_), SQL_SUCCESS);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, env_), SQL_SUCCESS);
    }
    virtual SQLULEN version() const { return SQL_OV_ODBC3; }
    SQLRETURN connect() {
        auto dsn = reinterpret_cast<SQLCHAR*>(const_cast<char*>(vrex_test::kTestDsn));
        return SQLConnect(dbc_, dsn, SQL_NTS, nullptr, 0, nullptr, 0);
    }
    std::string trace() const { return vrex_test::read_file(trace_path()).substr(trace_start_); }

    OdbcSetup setup_;
    std::size_t trace_start_ = 0;
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
};

class DriverManagerOdbc2 : public DriverManager {
  protected:
    SQLULEN version() const override { return SQL_OV_ODBC2; }
};

TEST_F(DriverManager, LoadsTheDriverAndWorksItsHandles) {
    // Nothing listens on the data source's port: the driver itself answers.
    EXPECT_EQ(connect(), SQL_ERROR);
    const auto d = first_diag(SQL_HANDLE_DBC, dbc_);
    EXPECT_EQ(d.sqlstate, "08001") << d.message;
    EXPECT_EQ(d.native, 3047);
    EXPECT_NE(d.message.find("connection failure"), std::string::npos) << d.message;
    const std::string t = trace();
    for (const char* call :
         {"SQLAllocHandle: HandleType=1", "SQLSetEnvAttr: Handle=", "SQLAllocHandle: HandleType=2",
          "SQLFreeHandle: HandleType=2", "SQLFreeHandle: HandleType=1"})
        EXPECT_NE(t.find(call), std::string::npos) << call << "\n" << t;
    // The failed connect is the one call that returns an error.
    const size_t error = t.find("SQL_ERROR");
    EXPECT_EQ(error, t.rfind("SQL_ERROR")) << t;
    EXPECT_LT(t.find("SQLConnect: hdbc="), error) << t;
}

// Attributes set before the connection opens reach the driver before it logs in: autocommit and
// login timeout are kept; anything else needs an open connection.
TEST_F(DriverManager, ConnectionAttributesBeforeLogin) {
    ASSERT_EQ(SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(7), 0),
              SQL_SUCCESS);
    ASSERT_EQ(
        SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
        SQL_SUCCESS);
    EXPECT_EQ(connect(), SQL_ERROR);
    const std::string t = trace();
    EXPECT_NE(t.find("SQLSetConnectAttr: hdbc="), std::string::npos) << t;
    EXPECT_NE(t.find("    AUTOCOMMIT=0"), std::string::npos) << t;
}

// An attribute the driver refuses before login: the manager reads the driver's record with SQLError.
TEST_F(DriverManager, DriverDiagnosticsReachTheApplication) {
    ASSERT_EQ(
        SQLSetConnectAttr(dbc_, SQL_ATTR_ACCESS_MODE, reinterpret_cast<SQLPOINTER>(SQL_MODE_READ_ONLY), 0),
        SQL_SUCCESS);
    EXPECT_EQ(connect(), SQL_ERROR);
    const auto d = first_diag(SQL_HANDLE_DBC, dbc_);
    printf("%s %d %s\n%s", d.sqlstate.c_str(), (int)d.native, d.message.c_str(), trace().c_str());
}

TEST_F(DriverManagerOdbc2, AnOdbc2ApplicationIsToldTheVersionChanged) {
    EXPECT_EQ(connect(), SQL_ERROR);
    const std::string t = trace();
    EXPECT_NE(t.find(" SQL_ATTR_ODBC_VERSION: 2"), std::string::npos) << t;
    EXPECT_NE(t.find("State=01S02, Text=option value changed"), std::string::npos) << t;
}

} // namespace
