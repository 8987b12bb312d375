// Python programs through pyodbc: the script next to this file runs under the system interpreter
// (the one python3-pyodbc is built for) against the live stack (session host, SQL engine, stand-in
// database server with the SHOP database) and the private ODBC.INI files; its unittest report is
// this case's failure text.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "driver/support/live_host.h"
#include "driver/support/odbc_fixture.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/zvdbsrv_process.h"

namespace {

const std::string kFixtures = VREX_SOURCE_DIR "/tests/fixtures/";
const std::string kPython = "/usr/bin/python3";

// The environment the interpreter needs to load the driver: an instrumented driver needs the
// sanitizer's runtime (the one this program runs with) loaded first in a program that is not.
std::vector<std::string> PythonEnv() {
    std::vector<std::string> env;
#if defined(__SANITIZE_ADDRESS__)
    Dl_info info{};
    if (void* init = dlsym(RTLD_DEFAULT, "__asan_init"); init != nullptr && dladdr(init, &info) != 0)
        env = {std::string("LD_PRELOAD=") + info.dli_fname, "ASAN_OPTIONS=detect_leaks=0"};
#endif
    return env;
}

// The exit code of the interpreter run with args, its output in out_path; -1 when it did not end.
int RunPython(const std::vector<std::string>& args, const std::string& out_path) {
    vrex_test::ChildProcess python;
    if (!python.start(kPython, args, out_path, PythonEnv()))
        return -1;
    const int status = python.wait_exit(120000);
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LivePyodbc, Script) {
    vrex_test::TempDir work{"pyodbc"};
    if (!std::filesystem::exists(kPython) || RunPython({"-c", "import pyodbc"}, work.file("probe")) != 0)
        GTEST_SKIP() << kPython << " has no pyodbc";

    // The script writes: the database gets a copy of its own.
    std::filesystem::copy(kFixtures + "e2e/SHOP", work.file("SHOP"));
    vrex_test::ZvdbsrvProcess db;
    // Capabilities: 0x2 transactions, 0x8 logons, 0x10 scans, 0x4000 full-text words.
    ASSERT_TRUE(db.start(ZVDBSRV_PATH, {"--root", work.path(), "--capabilities", "0x401a", "--users",
                                        kFixtures + "server/db.users"}));
    const std::string dsn = "PyShop";
    vrex_test::LiveHost host;
    ASSERT_TRUE(host.start({"--no-crypto"},
                           "[" + dsn + "]\nDatabase = " + db.address() +
                               "/SHOP\nLogin = dbuser\nPassword = dbpass\nEnableWrite = full\n",
                           vrex_test::read_file(kFixtures + "e2e/odbc.user")))
        << host.stderr_text();
    vrex_test::OdbcSetup setup;
    setup.add_dsn(dsn, "Server = 127.0.0.1\nService = " + std::to_string(host.port()) + "\n");
    setup.set_env("VREX_PYODBC_DSN", dsn.c_str());

    const std::string report = work.file("report");
    const int code = RunPython({VREX_SOURCE_DIR "/tests/driver/pyodbc/pyodbc_check.py"}, report);
    EXPECT_EQ(code, 0) << vrex_test::read_file(report);
}

} // namespace
