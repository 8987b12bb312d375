// Product directories from the settings store, the stop without them, and Ini::CheckError texts.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "server/config/ini_check.h"
#include "server/config/product_dirs.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/trace_capture.h"

namespace {

// The store files written by these tests start with this section line, so their entries fall
// inside one section. The doubled backslashes reach the file as single ones.
const char* const kHeader = "[SOFTWARE\\Brannholt\\VREX\\4.2\\Directories]\n";

// A null text is not an empty file: nothing is written, and the variable names a path that does
// not exist.
struct DirCase {
    const char* user;    // user file text after the header (null: no user file)
    const char* machine; // machine file text after the header (null: no machine file)
    const char* etc;     // expected etc directory (null: none)
    const char* lib;
};

// The search has three steps: the name in the user file, the name in the machine file, then
// BaseDirectory with the name appended. In the fourth case etc is /m/etc although the user file
// has a BaseDirectory, while lib is named in neither file and becomes /opt/vrex/lib.
TEST(ProductDirs, UserFileThenMachineFile) {
    const DirCase cases[] = {
        {"etc = /u/etc\nlib = /u/lib\n", "etc = /m/etc\nlib = /m/lib\n", "/u/etc", "/u/lib"},
        {"etc = /u/etc\n", "etc = /m/etc\nlib = /m/lib\n", "/u/etc", "/m/lib"},
        {nullptr, "etc = /m/etc\nlib = /m/lib\n", "/m/etc", "/m/lib"},
        // A named directory in either file wins over BaseDirectory.
        {"BaseDirectory = /opt/vrex\n", "etc = /m/etc\n", "/m/etc", "/opt/vrex/lib"},
        {"lib = /u/lib\n", "BaseDirectory = /base\n", "/base/etc", "/u/lib"},
        {"other = 1\n", nullptr, nullptr, nullptr},
        {nullptr, nullptr, nullptr, nullptr},
    };
    for (const DirCase& c : cases) {
        SCOPED_TRACE(std::string(c.user ? c.user : "-") + " / " + (c.machine ? c.machine : "-"));
        vrex_test::TempDir dir("dirs");
        vrex_test::EnvGuard env;
        env.set("VREX_REGISTRY_USER", c.user ? dir.write("user", std::string(kHeader) + c.user).c_str()
                                             : dir.file("none-u").c_str());
        env.set("VREX_REGISTRY_MACHINE", c.machine
                                             ? dir.write("machine", std::string(kHeader) + c.machine).c_str()
                                             : dir.file("none-m").c_str());
        const char* etc = product_dir_lookup("etc");
        // A null result is turned into text first, because building a std::string from a null
        // pointer is undefined.
        EXPECT_EQ(etc ? std::string(etc) : "<none>", c.etc ? c.etc : "<none>");
        const char* lib = product_dir_lookup("lib");
        EXPECT_EQ(lib ? std::string(lib) : "<none>", c.lib ? c.lib : "<none>");
        // product_etc_dir() ends the process when it finds no directory, so it is called just for
        // the cases that expect one.
        if (c.etc != nullptr) {
            EXPECT_STREQ(product_etc_dir(), c.etc);
            char buf[8];
            EXPECT_EQ(product_registry_value("Directories", "nothing", buf, sizeof buf), -1);
        }
    }
}

TEST(ProductDirs, ValueTooLongForTheBufferIsMissing) {
    vrex_test::TempDir dir("dirs");
    vrex_test::EnvGuard env;
    env.set("VREX_REGISTRY_USER", dir.write("user", std::string(kHeader) + "etc = /abcdefgh\n").c_str());
    env.set("VREX_REGISTRY_MACHINE", dir.file("none").c_str());
    // The value has 9 characters and needs 10 bytes with its terminator. A 9-byte buffer gives -1
    // rather than a cut value; a 10-byte one gives 9, the length without the terminator.
    char buf[9];
    EXPECT_EQ(product_registry_value("Directories", "etc", buf, sizeof buf), -1);
    char fits[10];
    EXPECT_EQ(product_registry_value("Directories", "etc", fits, sizeof fits), 9);
    EXPECT_STREQ(fits, "/abcdefgh");
}

TEST(ProductDirsDeathTest, StopsWithExitCodeTwo) {
    vrex_test::TempDir dir("dirs");
    vrex_test::EnvGuard env;
    env.set("VREX_REGISTRY_USER", dir.file("none-u").c_str());
    env.set("VREX_REGISTRY_MACHINE", dir.file("none-m").c_str());
    // This style runs the test again from its top in a fresh process, so the variables are set
    // there too before the call that exits.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Four backslashes in the source are two in the pattern and match one in the output. The
    // anchors pin the whole stderr text.
    EXPECT_EXIT(product_etc_dir(), ::testing::ExitedWithCode(2),
                "^Unable to obtain VREX\\\\Directories\\\\BaseDirectory\n"
                "Vrex: Unable to obtain VREX\\\\Directories\\\\BaseDirectory\\.\n"
                "Please check Vrex Registry settings\\.\n$");
    EXPECT_EXIT(product_lib_dir(), ::testing::ExitedWithCode(2), "Unable to obtain");
}

TEST(IniCheckError, Texts) {
    vrex_test::TempDir dir("ini");
    vrex_test::TraceCapture trace("C0");
    // Zero and one come back unchanged and leave the trace empty; the negative results below give
    // -1 and a trace line.
    EXPECT_EQ(Ini::CheckError(0, "Ini::NextEntry()"), 0);
    EXPECT_EQ(Ini::CheckError(1, "Ini::NextEntry()"), 1);
    EXPECT_EQ(trace.text(), "");
    // A handle that was never opened.
    EXPECT_EQ(Ini::CheckError(Ini::FindSection(2, "x"), "Ini::FindSection()"), -1);
    std::string line = trace.lines().back();
    // rfind at position 0 is a prefix test, so the text after the opening bracket may change
    // freely as long as it ends with a closing one.
    EXPECT_EQ(line.rfind("C0: Ini::FindSection() failed: Invalid argument, errno=22, ini.cpp(", 0), 0u)
        << line;
    EXPECT_EQ(line.back(), ')');
    // An open failure keeps the system's errno; a path that is no regular file is refused at its
    // open, never read.
    EXPECT_EQ(Ini::CheckError(Ini::Open(dir.file("none").c_str(), ""), "Ini::Open()"), -1);
    line = trace.lines().back();
    EXPECT_EQ(line.rfind("C0: Ini::Open() failed: No such file or directory, errno=2, ini.cpp(", 0), 0u)
        << line;
    for (const std::string& path : {dir.path(), std::string("/dev/zero")}) {
        EXPECT_EQ(Ini::CheckError(Ini::Open(path.c_str(), ""), "Ini::Open()"), -1) << path;
        // The code here is the Ini layer's own, unlike the system errno 2 of the missing file
        // above.
        EXPECT_EQ(ini_errno(), Ini::NOT_REGULAR);
    }
}

} // namespace
