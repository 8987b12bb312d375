// Where the driver's trace comes from when the library starts: VREX_LOG_FLAGS with VREX_LOG_FILE
// or standard error, else [Debug] LogMode and LogFile of the settings file. Each case loads its own
// copy of the library, so the once-per-process set-up runs for it. A trace file it makes is 0600.
#include <gtest/gtest.h>

#include <sqlext.h>
#include <sys/stat.h>

#include <string>

#include "driver/support/odbc_fixture.h"
#include "support/temp_dir.h"

namespace {

using vrex_test::DriverLibrary;
using vrex_test::OdbcSetup;

struct StartupCase {
    const char* name;
    const char* env_flags;    // VREX_LOG_FLAGS (null: unset)
    const char* env_file;     // VREX_LOG_FILE: "log" names the case's log file, "bad" an unopenable one
    const char* ini;          // settings file text; "@log" stands for the log file's path
    bool to_file;             // the banner and calls land in the log file
    bool to_stderr;           // ... or on standard error
    const char* banner_flags; // the flags the banner shows
};

std::string replace_all(std::string text, const std::string& what, const std::string& with) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

TEST(DriverTraceStartup, Sources) {
    const StartupCase cases[] = {
        {"environment to file", "A2", "log", "", true, false, "A2"},
        {"environment to stderr", "A2", nullptr, "", false, true, "A2"},
        {"unopenable file falls back to stderr", "A2", "bad", "", false, true, "A2"},
        {"environment wins over settings", "A2", "log", "[Debug]\nLogMode = N1\nLogFile = @log\n", true,
         false, "A2"},
        {"settings file", nullptr, nullptr, "[debug]\nlogmode = *2\nLogFile = @log\n", true, false, "*2"},
        {"settings without LogFile", nullptr, nullptr, "[Debug]\nLogMode = A2\n", false, false, ""},
        {"settings with unopenable LogFile", nullptr, nullptr,
         "[Debug]\nLogMode = A2\nLogFile = /nonexistent/x/y\n", false, false, ""},
        {"nothing set", nullptr, nullptr, "", false, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vrex_test::TempDir dir("vrexstartup");
        const std::string log = dir.file("driver.log");
        OdbcSetup setup(replace_all(c.ini, "@log", log));
        setup.set_env("VREX_LOG_FLAGS", c.env_flags);
        const std::string env_file = !c.env_file                        ? ""
                                     : std::string(c.env_file) == "log" ? log
                                                                        : "/nonexistent/x/y";
        setup.set_env("VREX_LOG_FILE", c.env_file ? env_file.c_str() : nullptr);

        testing::internal::CaptureStderr();
        {
            DriverLibrary lib(vrex_test::copy_driver_library(dir));
            ASSERT_TRUE(lib.loaded());
            SQLHANDLE env = nullptr;
            EXPECT_EQ(lib.AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
            EXPECT_EQ(lib.FreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string file = vrex_test::read_file(log);
        const std::string banner =
            std::string("Vrex A.04.20 PID:") + std::to_string(getpid()) + " Flags:[" + c.banner_flags + "]";
        const std::string& traced = c.to_file ? file : err;
        if (c.to_file || c.to_stderr) {
            EXPECT_NE(traced.find(banner), std::string::npos) << traced;
            EXPECT_NE(traced.find("A2: SQLAllocHandle: HandleType=1"), std::string::npos) << traced;
            EXPECT_NE(traced.find("A2: Return code: SQL_SUCCESS"), std::string::npos) << traced;
        }
        if (!c.to_file) {
            EXPECT_EQ(file, "");
        } else {
            // Traces hold statements and data: a file the driver makes is its owner's alone.
            struct stat st {};
            ASSERT_EQ(stat(log.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        }
        if (!c.to_stderr) {
            EXPECT_EQ(err.find("START"), std::string::npos) << err;
        }
    }
}

} // namespace
