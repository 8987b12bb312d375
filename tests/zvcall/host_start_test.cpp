// vrexdll as a real process: the ways its start fails (each message and exit code), and the two
// ways it ends once serving, by the exit event and by the death of its caller.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/pidfd.h"
#include "support/temp_dir.h"
#include "zvcall/host_path.h"
#include "zvcall/zvcall.h"

using namespace zvcall;
using vrex_test::read_file;
using vrex_test::TempDir;

namespace {

#define NEED_HOST()                                                                                          \
    if (kHost == nullptr)                                                                                    \
    GTEST_SKIP() << "vrexdll is not built here"

HostOptions host_options() {
    HostOptions opt;
    opt.program = kHost;
    return opt;
}

// Version through the block: the call a serving host always answers.
void expect_version(CallBlock& block, Host& host) {
    int verstr = 0;
    ASSERT_EQ(block.begin("Version"), ZV_OK);
    ASSERT_EQ(block.add_string("", 16, true, &verstr), ZV_OK);
    ASSERT_EQ(host.call(block, kBoundMs), ZV_OK) << host.error();
    EXPECT_EQ(block.result(), 0);
    std::string text;
    EXPECT_EQ(block.get_string(verstr, 0, &text), ZV_OK);
    EXPECT_EQ(text, "A.04.20");
}

struct StartRun {
    std::string arg; // the first argument the host got
    int code = -1;
    std::string err;
};

// Starts the host on a fresh block (after edit has changed it) with the given arguments, waits
// for its end and collects standard error.
template <typename Edit, typename Args> StartRun start_and_end(Layout layout, Edit edit, Args args) {
    TempDir dir("zvcall");
    CallBlock block;
    StartRun run;
    EXPECT_EQ(block.create(layout, 65536), ZV_OK) << block.error();
    edit(block);
    std::string err_path = dir.file("err");
    int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    EXPECT_GE(err_fd, 0);
    HostOptions opt;
    opt.program = kHost;
    opt.use_args = true;
    opt.args = args(block);
    if (!opt.args.empty())
        run.arg = opt.args[0];
    opt.stderr_fd = err_fd;
    Host host;
    EXPECT_EQ(host.start(block, opt), ZV_OK) << host.error();
    EXPECT_EQ(host.wait_exit(kBoundMs, &run.code), ZV_OK);
    close(err_fd);
    run.err = read_file(err_path);
    return run;
}

std::string fd_arg(const CallBlock& block, const char* suffix) {
    return std::to_string(block.segment_fd()) + suffix;
}

TEST(HostStart, EachFailureHasItsMessageAndExitCode) {
    NEED_HOST();
    const std::string prog = kHost;
    auto keep = [](CallBlock&) {};
    struct Case {
        const char* name;
        StartRun run;
        int code;
        std::string err; // whole text ("{arg}" stands for the argument), or its start when prefix
        bool prefix;
    };
    long pid_max = 0;
    std::ifstream("/proc/sys/kernel/pid_max") >> pid_max;
    ASSERT_GT(pid_max, 0);
    Case cases[] = {
        {"no argument",
         start_and_end(Layout::Bits32, keep, [](CallBlock&) { return std::vector<std::string>{}; }), 2,
         prog + ": Illegal call\n", false},
        {"two arguments",
         start_and_end(Layout::Bits32, keep,
                       [](CallBlock& b) {
                           return std::vector{fd_arg(b, ""), fd_arg(b, "")};
                       }),
         2, prog + ": Illegal call\n", false},
        {"suffix 16",
         start_and_end(Layout::Bits32, keep, [](CallBlock& b) { return std::vector{fd_arg(b, ":16")}; }), 2,
         prog + ": Illegal argument: {arg}\n", false},
        {"no handle",
         start_and_end(Layout::Bits32, keep, [](CallBlock&) { return std::vector<std::string>{"x12"}; }), 2,
         "DLL ipc_setup [1] [", true},
        {"handle not open",
         start_and_end(Layout::Bits32, keep, [](CallBlock&) { return std::vector<std::string>{"999:32"}; }),
         2, "DLL ipc_setup [1] [", true},
        {"handle with trailing text",
         start_and_end(Layout::Bits32, keep, [](CallBlock& b) { return std::vector{fd_arg(b, "x")}; }), 2,
         "DLL ipc_setup [1] [", true},
        {"bad magic",
         start_and_end(
             Layout::Bits64, [](CallBlock& b) { b.bytes()[2] = 'X'; },
             [](CallBlock& b) { return std::vector{fd_arg(b, ":64")}; }),
         2, "Bad DLL_MAGIC\n", false},
        {"bad version",
         start_and_end(
             Layout::Bits32, [](CallBlock& b) { b.set_u32(8, 0x102); },
             [](CallBlock& b) { return std::vector{fd_arg(b, "")}; }),
         2, "Unsupported DLL_VERSION 102\n", false},
        {"no such caller",
         start_and_end(
             Layout::Bits64, [&](CallBlock& b) { b.set_u32(12, static_cast<uint32_t>(pid_max)); },
             [](CallBlock& b) { return std::vector{fd_arg(b, ":0")}; }),
         2, "DLL ipc_setup [2] [", true},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.run.code, c.code);
        if (size_t at = c.err.find("{arg}"); at != std::string::npos)
            c.err.replace(at, 5, c.run.arg);
        if (c.prefix)
            EXPECT_EQ(c.run.err.substr(0, c.err.size()), c.err) << c.run.err;
        else
            EXPECT_EQ(c.run.err, c.err);
    }
}

class HostEnd : public ::testing::TestWithParam<Layout> {};

// The exit event ends a serving host with exit code 0.
TEST_P(HostEnd, ExitEventEndsTheHost) {
    NEED_HOST();
    CallBlock block;
    ASSERT_EQ(block.create(GetParam()), ZV_OK) << block.error();
    Host host;
    ASSERT_EQ(host.start(block, host_options()), ZV_OK) << host.error();
    expect_version(block, host);
    ASSERT_EQ(host.end(block, kBoundMs), ZV_OK) << host.error();
    EXPECT_EQ(host.exit_code(), 0);
}

// A caller killed with SIGKILL never sets the exit event: the host sees its caller's end and ends
// with exit code 0. The caller is a child of this test that starts the host and is then killed;
// the test adopts the orphaned host as a subreaper to read its exit code.
TEST_P(HostEnd, CallerKilledEndsTheHost) {
    NEED_HOST();
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int report[2];
    ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
    pid_t caller = fork();
    ASSERT_GE(caller, 0);
    if (caller == 0) {
        close(report[0]);
        CallBlock block;
        Host host;
        pid_t served = -1; // the host's pid once it answered a call, else -1
        if (block.create(GetParam()) == ZV_OK && host.start(block, host_options()) == ZV_OK) {
            block.begin("Version");
            block.add_string("", 16, true);
            if (host.call(block, kBoundMs) == ZV_OK && block.result() == 0)
                served = host.pid();
        }
        if (write(report[1], &served, sizeof served) != sizeof served)
            _exit(1);
        pause(); // until killed
        _exit(1);
    }
    close(report[1]);
    pid_t host_pid = -1;
    ssize_t n = read(report[0], &host_pid, sizeof host_pid);
    close(report[0]);
    kill(caller, SIGKILL);
    int wstatus = 0;
    ASSERT_EQ(waitpid(caller, &wstatus, 0), caller);
    EXPECT_TRUE(WIFSIGNALED(wstatus));
    ASSERT_EQ(n, static_cast<ssize_t>(sizeof host_pid));
    ASSERT_GT(host_pid, 0) << "the host did not serve its caller";
    // The host is our child now; wait for its end within the bound, then reap it.
    int pidfd = platform_pidfd_open(host_pid);
    ASSERT_GE(pidfd, 0);
    int ended = platform_pidfd_wait(pidfd, kBoundMs);
    if (ended != 1)
        kill(host_pid, SIGKILL);
    PlatformExit how;
    platform_pidfd_wait(pidfd, kBoundMs);
    EXPECT_EQ(platform_pidfd_reap(pidfd, &how), 1);
    close(pidfd);
    EXPECT_EQ(ended, 1) << "the host outlived its caller";
    EXPECT_FALSE(how.signaled);
    EXPECT_EQ(how.code, 0);
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, HostEnd, ::testing::Values(Layout::Bits32, Layout::Bits64),
                         [](const auto& info) { return info.param == Layout::Bits64 ? "Bits64" : "Bits32"; });

} // namespace
