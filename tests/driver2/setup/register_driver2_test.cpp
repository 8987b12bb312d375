// Registering the ODBC 2 driver: scripts/register-driver --level 2 picks the ODBC 2 library of an
// installation that holds both, under its own driver name and description; an unknown level is refused.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace {

using vrex_test::read_file;

int Shell(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string kScript = std::string(VREX_SOURCE_DIR) + "/scripts/register-driver";

TEST(RegisterDriver2, Level2RegistersTheOdbc2LibraryUnderItsOwnName) {
    vrex_test::TempDir dir("vrexreg2");
    std::filesystem::create_directories(dir.file("usr/lib"));
    const std::string lib = dir.file("usr/lib/libvrexo64.so");
    std::filesystem::copy_file(VREX_DRIVER2_PATH, lib);
    std::filesystem::copy_file(VREX_DRIVER2_PATH, dir.file("usr/lib/libvrex3o64.so"));
    const std::string ini = dir.file("etc");
    ASSERT_EQ(Shell(kScript + " --level 2 --ini-dir " + ini + " --prefix " + dir.file("usr")), 0);
    EXPECT_EQ(read_file(ini + "/odbcinst.ini"), "[VREX ODBC 2]\nDescription=VREX ODBC 2 driver\nDriver=" +
                                                    lib + "\nSetup=" + lib + "\nUsageCount=1\n\n");
    EXPECT_EQ(Shell(kScript + " --level 4 --ini-dir " + ini + " --prefix " + dir.file("usr")), 2);
}

} // namespace
