// ODBC 2 diagnostics of the library loaded directly (the driver manager would map the states for an
// application of the other level): the ODBC 2 state and, with [Debug] Debug set, the raising
// place as its whole path from the project root.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <regex>
#include <string>

#include "driver/support/odbc_fixture.h"
#include "support/temp_dir.h"

namespace {

using AllocEnvFn = SQLRETURN(SQLHENV*);
using AllocConnectFn = SQLRETURN(SQLHENV, SQLHDBC*);
using GetInfoFn = SQLRETURN(SQLHDBC, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*);
using FreeFn = SQLRETURN(SQLHANDLE);

// Each case loads its own copy, since the key is read once per library.
TEST(LoadedDiagnostics2, StateAndTheWholePath) {
    const struct {
        const char* settings;
        bool place;
    } cases[] = {{"[Debug]\nDebug = 1\n", true}, {"", false}};
    for (const auto& c : cases) {
        vrex_test::TempDir dir("vrexdebugkey2");
        vrex_test::OdbcSetup setup(c.settings);
        vrex_test::DriverLibrary lib(vrex_test::copy_driver_library(dir));
        ASSERT_TRUE(lib.loaded());
        SQLHENV env = nullptr;
        SQLHDBC dbc = nullptr;
        ASSERT_EQ(lib.fn<AllocEnvFn>("SQLAllocEnv")(&env), SQL_SUCCESS);
        ASSERT_EQ(lib.fn<AllocConnectFn>("SQLAllocConnect")(env, &dbc), SQL_SUCCESS);
        char buf[16];
        EXPECT_EQ(lib.fn<GetInfoFn>("SQLGetInfo")(dbc, 116, buf, sizeof buf, nullptr), SQL_ERROR);
        vrex_test::DiagText d;
        EXPECT_EQ(lib.Error(nullptr, dbc, nullptr, d), SQL_SUCCESS);
        EXPECT_EQ(d.sqlstate, "S1C00");
        EXPECT_EQ(d.native, 1075);
        const std::string text = "\\[Brannholt\\]\\[Vrex ODBC Client\\]Info request is not supported";
        const std::regex expected(c.place ? text + R"( \(src/driver/info/get_info\.cpp:\d+\))" : text);
        EXPECT_TRUE(std::regex_match(d.message, expected)) << c.settings << d.message;
        EXPECT_EQ(lib.fn<FreeFn>("SQLFreeConnect")(dbc), SQL_SUCCESS);
        EXPECT_EQ(lib.fn<FreeFn>("SQLFreeEnv")(env), SQL_SUCCESS);
    }
}

} // namespace
