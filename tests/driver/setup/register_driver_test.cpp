// Registering the driver: scripts/register-driver against a private ini folder (twice: one section,
// one use), the driver manager then loading the library by its registered name, and the installed
// script finding the installed library by itself.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "driver/support/odbc_fixture.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

using vrex_test::read_file;

int Shell(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Script() {
    return std::string(VREX_SOURCE_DIR) + "/scripts/register-driver";
}

TEST(RegisterDriver, OneSectionNamingTheLibraryAndTheManagerLoadsIt) {
    vrex_test::TempDir dir("vrexreg");
    const std::string ini = dir.path() + "/etc";
    const std::string args = " --name 'VREX Registered' --ini-dir " + ini + " --library " VREX_DRIVER_PATH;
    ASSERT_EQ(Shell(Script() + args), 0);
    ASSERT_EQ(Shell(Script() + args), 0);
    EXPECT_EQ(read_file(ini + "/odbcinst.ini"),
              "[VREX Registered]\nDescription=VREX ODBC 3 driver\n"
              "Driver=" VREX_DRIVER_PATH "\nSetup=" VREX_DRIVER_PATH "\nUsageCount=1\n\n");

    // The driver manager finds the library by that name: the driver itself names what is missing.
    vrex_test::EnvGuard env;
    env.set("ODBCSYSINI", ini.c_str());
    env.set("ODBCINSTINI", "odbcinst.ini");
    env.set("ODBCINI", dir.write("odbc.ini", "").c_str());
    vrex_test::DmHandles dm;
    ASSERT_TRUE(dm.Open());
    std::string in = "DRIVER={VREX Registered};Server=127.0.0.1";
    EXPECT_EQ(SQLDriverConnect(dm.dbc, nullptr, reinterpret_cast<SQLCHAR*>(in.data()), SQL_NTS, nullptr, 0,
                               nullptr, SQL_DRIVER_NOPROMPT),
              SQL_ERROR);
    const vrex_test::DiagText d = vrex_test::first_diag(SQL_HANDLE_DBC, dm.dbc);
    EXPECT_EQ(d.sqlstate, "IM007");
    EXPECT_EQ(d.native, 3047);
    EXPECT_NE(d.message.find("missing data source name"), std::string::npos) << d.message;
}

TEST(RegisterDriver, RefusesWithoutALibrary) {
    vrex_test::TempDir dir("vrexreg");
    EXPECT_EQ(Shell(Script() + " --ini-dir " + dir.path() + " --prefix " + dir.path()), 1);
    EXPECT_EQ(Shell(Script() + " --ini-dir " + dir.path() + " --library " + dir.file("none.so")), 1);
    EXPECT_EQ(Shell(Script() + " --unknown"), 2);
    EXPECT_EQ(read_file(dir.file("odbcinst.ini")), "");
}

TEST(RegisterDriver, InstalledScriptFindsTheInstalledLibrary) {
    vrex_test::TempDir dir("vrexinst");
    const std::string prefix = dir.path() + "/usr";
    ASSERT_EQ(Shell("cmake --install " VREX_BINARY_DIR " --prefix " + prefix), 0);
    const std::string ini = dir.path() + "/etc";
    ASSERT_EQ(Shell(prefix + "/bin/vrex-register-driver --ini-dir " + ini), 0);
    const std::string text = read_file(ini + "/odbcinst.ini");
    EXPECT_NE(text.find("Driver=" + prefix + "/lib"), std::string::npos) << text;
    EXPECT_NE(text.find("Setup=" + prefix + "/lib"), std::string::npos) << text;
}

} // namespace
