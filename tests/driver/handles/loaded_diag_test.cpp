// Diagnostics of the loaded library: the [Debug] Debug key of the settings file adds the raising
// place to driver records; threads allocating, reading diagnostics and freeing at once.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "driver/support/odbc_fixture.h"
#include "support/temp_dir.h"

namespace {

using vrex_test::DiagText;
using vrex_test::DriverLibrary;
using vrex_test::OdbcSetup;

using SetEnvAttrFn = SQLRETURN(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER);
using SetConnectAttrFn = SQLRETURN(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER);

// Each case loads its own copy, since the key is read once per process (per library).
TEST(LoadedDiagnostics, DebugKeyAddsThePlace) {
    const struct {
        const char* settings;
        bool place;
    } cases[] = {{"[Debug]\nDebug = 1\n", true},
                 {"[Debug]\nDebug = -3\n", true},
                 {"[Debug]\nDebug = 0\n", false},
                 {"", false}};
    for (const auto& c : cases) {
        vrex_test::TempDir dir("vrexdebugkey");
        OdbcSetup setup(c.settings);
        DriverLibrary lib(vrex_test::copy_driver_library(dir));
        ASSERT_TRUE(lib.loaded());
        SQLHANDLE env = nullptr;
        ASSERT_EQ(lib.AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
        EXPECT_EQ(lib.fn<SetEnvAttrFn>("SQLSetEnvAttr")(env, 201, nullptr, 0), SQL_ERROR);
        DiagText d;
        EXPECT_EQ(lib.Error(env, nullptr, nullptr, d), SQL_SUCCESS);
        if (c.place) {
            EXPECT_TRUE(std::regex_match(
                d.message,
                std::regex(R"(\[Brannholt\]\[Vrex ODBC Client\]invalid option \([a-z_]+\.cpp:\d+\))")))
                << c.settings << d.message;
        } else {
            EXPECT_EQ(d.message, "[Brannholt][Vrex ODBC Client]invalid option") << c.settings;
        }
        EXPECT_EQ(lib.FreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
    }
}

// Workers allocate an environment with two connections, raise and read diagnostics on one and
// free it, and hand the environment with its other connection to a thread that frees those while
// the workers go on with new handles. (An application never frees a handle while another thread is
// inside a call on it or its children, so each handle is freed by one thread.) The run is bounded.
TEST(LoadedDiagnostics, ThreadsAllocateReadAndFree) {
    OdbcSetup setup;
    DriverLibrary lib;
    ASSERT_TRUE(lib.loaded());
    auto set_connect = lib.fn<SetConnectAttrFn>("SQLSetConnectAttr");
    constexpr int kWorkers = 4;
    constexpr int kRounds = 150;
    std::atomic<int> wrong{0};
    std::mutex handed_lock;
    std::vector<std::pair<SQLHANDLE, SQLHANDLE>> handed; // (environment, connection) to free
    std::atomic<bool> done{false};

    auto worker = [&] {
        for (int i = 0; i < kRounds; ++i) {
            SQLHANDLE env = nullptr, a = nullptr, b = nullptr;
            if (lib.AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env) != SQL_SUCCESS ||
                lib.AllocHandle(SQL_HANDLE_DBC, env, &a) != SQL_SUCCESS ||
                lib.AllocHandle(SQL_HANDLE_DBC, env, &b) != SQL_SUCCESS) {
                ++wrong;
                continue;
            }
            if (set_connect(a, SQL_ATTR_ACCESS_MODE, nullptr, 0) != SQL_ERROR)
                ++wrong;
            DiagText d;
            if (lib.Error(nullptr, a, nullptr, d) != SQL_SUCCESS || d.sqlstate != "08003")
                ++wrong;
            if (lib.Error(nullptr, a, nullptr, d) != SQL_NO_DATA)
                ++wrong;
            if (lib.FreeHandle(SQL_HANDLE_DBC, a) != SQL_SUCCESS ||
                lib.FreeHandle(SQL_HANDLE_DBC, a) != SQL_ERROR)
                ++wrong;
            std::lock_guard<std::mutex> hold(handed_lock);
            handed.emplace_back(env, b);
        }
    };
    std::thread freer([&] {
        while (!done.load()) {
            std::vector<std::pair<SQLHANDLE, SQLHANDLE>> take;
            {
                std::lock_guard<std::mutex> hold(handed_lock);
                take.swap(handed);
            }
            for (const auto& [env, conn] : take) {
                if (lib.FreeHandle(SQL_HANDLE_DBC, conn) != SQL_SUCCESS)
                    ++wrong;
                if (lib.FreeHandle(SQL_HANDLE_ENV, env) != SQL_SUCCESS)
                    ++wrong;
            }
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back(worker);
    for (auto& t : workers)
        t.join();
    done = true;
    freer.join();
    for (const auto& [env, conn] : handed) {
        EXPECT_EQ(lib.FreeHandle(SQL_HANDLE_DBC, conn), SQL_SUCCESS);
        EXPECT_EQ(lib.FreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
    }
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace

namespace {

// The entry points every loader of the library may call first.
TEST(LoadedEntries, DllMainAndLoadByOrdinal) {
    DriverLibrary lib;
    ASSERT_TRUE(lib.loaded());
    auto dll_main = lib.fn<int(void*, unsigned, void*)>("DllMain");
    ASSERT_NE(dll_main, nullptr);
    for (unsigned reason : {0u, 1u, 2u, 3u})
        EXPECT_EQ(dll_main(nullptr, reason, nullptr), 1) << reason;
    auto load = lib.fn<void()>("LoadByOrdinal");
    ASSERT_NE(load, nullptr);
    load();
    EXPECT_NE(lib.symbol("SQLConnect"), nullptr);
    EXPECT_NE(lib.symbol("vrex_setDsnCredentials"), nullptr);
    EXPECT_NE(lib.symbol("SQLBindCol"), nullptr);
    EXPECT_NE(lib.symbol("SQLColumns"), nullptr);
    EXPECT_EQ(lib.symbol("vrex_AllocEnv"), nullptr) << "internal functions never leave the library";
}

} // namespace
