// The log of a running vrexodbcd rotated as logrotate does: the file moved away, SIGHUP, and the
// next lines in a new file of the configured name; signals the server does not use change nothing.
#ifdef VREXODBCD_PATH

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "support/child_process.h"
#include "support/file_wait.h"
#include "support/temp_dir.h"
#include "support/vrexodbcd_process.h"

namespace {

using vrex_test::read_file;

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(LogRotation, SighupReopensTheLogFileAndUnusedSignalsAreIgnored) {
    vrex_test::TempDir dir("rotate");
    std::string log = dir.file("server.log");
    vrex_test::VrexodbcdSetup setup;
    setup.binary = VREXODBCD_PATH;
    setup.config = "[config]\nService = 0/4\nNoDns = 1\nLogFile = " + log + "\n";
    vrex_test::ChildProcess process;
    int port = 0, http_port = 0;
    ASSERT_TRUE(vrex_test::start_vrexodbcd(dir, setup, process, &port, &http_port));
    ASSERT_TRUE(has(read_file(log), "Listening for ODBC on ")) << read_file(log);

    std::string moved = dir.file("server.log.1");
    ASSERT_EQ(std::rename(log.c_str(), moved.c_str()), 0);
    ASSERT_EQ(kill(process.pid(), SIGHUP), 0);
    // The server makes the file afresh when it takes the signal.
    ASSERT_TRUE(vrex_test::wait_for_path(log, 30000));
    ASSERT_EQ(kill(process.pid(), SIGUSR1), 0);
    ASSERT_EQ(kill(process.pid(), SIGUSR2), 0);
    // The stop ends the server normally: the unused signals did not end it.
    int status = process.stop();
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::string old_text = read_file(moved);
    std::string new_text = read_file(log);
    EXPECT_TRUE(has(old_text, "Vrex ODBCD A.04.20 started")) << old_text;
    EXPECT_FALSE(has(old_text, "SIGHUP")) << old_text;
    for (const char* line :
         {"SIGHUP received - log file reopened, still serving", "SIGUSR1 received - not used",
          "SIGUSR2 received - not used", "stopping on SIGTERM"})
        EXPECT_TRUE(has(new_text, line)) << line << "\n" << new_text;
    // Made as the first one was: private to its owner.
    struct stat st = {};
    ASSERT_EQ(stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

} // namespace

#endif
