// Logins through the driver manager that reach a database: the session host with data sources
// on the stand-in database server, plain and encrypted, a wrong password refused by the server,
// and a password registered with the library used for an empty one.
#include <gtest/gtest.h>
#include <sqlext.h>

#include <string>

#include "driver/support/live_host.h"
#include "driver/support/odbc_fixture.h"
#include "support/temp_dir.h"
#include "support/zvdbsrv_process.h"

namespace {

const std::string kFixtures = VREX_SOURCE_DIR "/tests/fixtures/server/";

std::string Fixture(const char* name, const std::string& db) {
    std::string text = vrex_test::read_file(kFixtures + name);
    for (size_t at; (at = text.find("@DB@")) != std::string::npos;)
        text.replace(at, 4, db);
    return text;
}

class LiveDatabase : public ::testing::Test {
  protected:
    void Start(const std::vector<std::string>& host, const std::string& keys) {
        ASSERT_TRUE(db_.start(ZVDBSRV_PATH, {"--root", kFixtures + "db", "--capabilities", "0x4018",
                                             "--users", kFixtures + "db.users"}));
        // The installer caches sections per process: each case has a data source of its own name,
        // on the host as in ODBC.INI.
        static int count = 0;
        dsn_ = "Sales" + std::to_string(++count);
        const std::string dsn_text = Fixture("odbc.dsn", db_.address()) + "\n[" + dsn_ +
                                     "]\nDatabase = " + db_.address() +
                                     "/SALES\nLogin = dbuser\nPassword = dbpass\n";
        ASSERT_TRUE(host_.start(host, dsn_text, Fixture("odbc.user", ""))) << host_.stderr_text();
        setup_.add_dsn(dsn_, "Server = 127.0.0.1\nService = " + std::to_string(host_.port()) + "\n" + keys);
        ASSERT_TRUE(dm_.Open());
    }
    SQLRETURN Connect(const char* user, const char* password) {
        return SQLConnect(dm_.dbc, reinterpret_cast<SQLCHAR*>(dsn_.data()), SQL_NTS,
                          reinterpret_cast<SQLCHAR*>(const_cast<char*>(user)), SQL_NTS,
                          reinterpret_cast<SQLCHAR*>(const_cast<char*>(password)), SQL_NTS);
    }

    vrex_test::OdbcSetup setup_;
    vrex_test::ZvdbsrvProcess db_;
    vrex_test::LiveHost host_;
    std::string dsn_;
    vrex_test::DmHandles dm_;
};

struct LiveMode {
    const char* name;
    const char* keys;     // plain, or encryption demanded of a host that encrypts
    const char* password; // fred's, or a wrong one
};

class LiveDatabaseModes : public LiveDatabase, public ::testing::WithParamInterface<LiveMode> {};

// One login per case: the driver manager's own look-up of a data source is not reliable after the
// ODBC.INI files changed in the process.
TEST_P(LiveDatabaseModes, LoginThenLogout) {
    const LiveMode& m = GetParam();
    Start({}, m.keys);
    const SQLRETURN rc = Connect("fred", m.password);
    const auto d = vrex_test::first_diag(SQL_HANDLE_DBC, dm_.dbc);
    if (std::string(m.password) == "fredpw") {
        ASSERT_EQ(rc, SQL_SUCCESS) << d.message;
        EXPECT_EQ(SQLDisconnect(dm_.dbc), SQL_SUCCESS);
    } else {
        EXPECT_EQ(rc, SQL_ERROR);
        EXPECT_EQ(d.sqlstate.size(), 5u) << d.message;
        EXPECT_NE(d.message.find("[Vrex ODBC Server]"), std::string::npos) << d.message;
    }
}

const LiveMode kModes[] = {
    {"plain", "", "fredpw"},
    {"encrypted", "Encrypt = Yes\n", "fredpw"},
    {"wrong_password", "", "not-his"},
    {"wrong_password_encrypted", "Encrypt = Yes\n", "not-his"},
};

INSTANTIATE_TEST_SUITE_P(Driver, LiveDatabaseModes, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<LiveMode>& info) {
                             return std::string(info.param.name);
                         });

// A password registered with the library loaded in the same process stands in for an empty one.
TEST_F(LiveDatabase, RegisteredPassword) {
    Start({"--no-crypto"}, "");
    vrex_test::DriverLibrary lib; // the driver manager's instance: the same file
    auto set = lib.fn<void(const char*, const char*, const char*)>("vrex_setDsnCredentials");
    ASSERT_NE(set, nullptr);
    set(dsn_.c_str(), "FRED", "fredpw");
    ASSERT_EQ(Connect("fred", ""), SQL_SUCCESS) << vrex_test::first_diag(SQL_HANDLE_DBC, dm_.dbc).message;
    EXPECT_EQ(SQLDisconnect(dm_.dbc), SQL_SUCCESS);
    set(dsn_.c_str(), "fred", nullptr);
}

} // namespace
