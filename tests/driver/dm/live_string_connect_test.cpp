// Connection strings through the driver manager to the session host: the server's refusal of a
// login by string, a browse request, and a DRIVER string that names no data source.
#include <gtest/gtest.h>
#include <sqlext.h>

#include <string>

#include "driver/support/live_host.h"
#include "driver/support/odbc_fixture.h"

namespace {

class LiveStringConnect : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(host_.start({"--no-crypto"})) << host_.stderr_text();
        // A section of its own each time: the installer caches keys by section for the process.
        static int count = 0;
        dsn_ = "strhost" + std::to_string(++count);
        setup_.add_dsn(dsn_, "Server = 127.0.0.1\nService = " + std::to_string(host_.port()) + "\n");
        ASSERT_TRUE(dm_.Open());
    }
    static SQLCHAR* Text(std::string& s) { return reinterpret_cast<SQLCHAR*>(s.data()); }

    vrex_test::OdbcSetup setup_;
    vrex_test::LiveHost host_;
    std::string dsn_;
    vrex_test::DmHandles dm_;
};

TEST_F(LiveStringConnect, ThroughTheManager) {
    std::string refused = "DSN=" + dsn_ + ";UID=joe;PWD={Sw0rd;fish}";
    SQLCHAR out[256] = {};
    SQLSMALLINT length = -1;
    EXPECT_EQ(SQLDriverConnect(dm_.dbc, nullptr, Text(refused), SQL_NTS, out, sizeof out, &length,
                               SQL_DRIVER_NOPROMPT),
              SQL_ERROR);
    const vrex_test::DiagText d = vrex_test::first_diag(SQL_HANDLE_DBC, dm_.dbc);
    EXPECT_EQ(d.sqlstate, "28000") << d.message;

    std::string browse = "DSN=" + dsn_ + ";UID=;";
    EXPECT_EQ(SQLBrowseConnect(dm_.dbc, Text(browse), SQL_NTS, out, sizeof out, &length), SQL_NEED_DATA);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), "UID:User=?");
    EXPECT_EQ(length, 10);
    // The manager ends an unfinished browse dialogue with a disconnect.
    SQLDisconnect(dm_.dbc);

    std::string no_dsn = std::string("DRIVER={") + vrex_test::kTestDriverName + "};Server=127.0.0.1";
    EXPECT_EQ(SQLDriverConnect(dm_.dbc, nullptr, Text(no_dsn), SQL_NTS, out, sizeof out, &length,
                               SQL_DRIVER_NOPROMPT),
              SQL_ERROR);
    const vrex_test::DiagText missing = vrex_test::first_diag(SQL_HANDLE_DBC, dm_.dbc);
    EXPECT_EQ(missing.sqlstate, "IM007") << missing.message;
    EXPECT_NE(missing.message.find("missing data source name"), std::string::npos) << missing.message;
}

} // namespace
