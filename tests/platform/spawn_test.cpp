// Starting processes with a chosen set of descriptors: what the child holds is read from
// /proc/<pid>/fd while it runs.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>

#include "platform/pidfd.h"
#include "platform/spawn.h"
#include "support/temp_dir.h"

namespace {

// Descriptor number -> what it points at, for a running process.
std::map<int, std::string> open_fds(pid_t pid) {
    std::map<int, std::string> out;
    std::string dir = "/proc/" + std::to_string(pid) + "/fd/";
    for (int fd = 0; fd < 1024; ++fd) {
        char target[PATH_MAX];
        ssize_t n = readlink((dir + std::to_string(fd)).c_str(), target, sizeof target - 1);
        if (n >= 0)
            out[fd] = std::string(target, static_cast<size_t>(n));
    }
    return out;
}

// What a started child holds once it has settled into its program: right after the exec the
// dynamic loader briefly holds the files it maps, so the set is read again until it has `want`
// entries or a bound passes. A descriptor that leaked stays, so a leak still shows.
std::map<int, std::string> settled_fds(pid_t pid, size_t want) {
    std::map<int, std::string> fds = open_fds(pid);
    for (int tries = 0; fds.size() != want && tries < 2000; ++tries) {
        struct timespec pause = {0, 1000000};
        nanosleep(&pause, nullptr);
        fds = open_fds(pid);
    }
    return fds;
}

std::string fd_target(int fd) {
    return open_fds(getpid())[fd];
}

void end_child(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

TEST(PlatformSpawn, ChildHoldsOnlyStandardAndKeptDescriptors) {
    vrex_test::TempDir dir("spawn");
    int out = open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    // One kept descriptor close-on-exec like all of ours, one stray descriptor that would be
    // inherited (no close-on-exec) and must not be.
    int kept = open(dir.write("kept", "k").c_str(), O_RDONLY | O_CLOEXEC);
    int stray = open(dir.write("stray", "s").c_str(), O_RDONLY);
    ASSERT_GE(out, 0);
    ASSERT_GE(kept, 0);
    ASSERT_GE(stray, 0);

    SpawnRequest req;
    req.args = {"sleep", "30"};
    req.workdir = dir.path();
    req.std_fds[1] = out;
    req.std_fds[2] = out;
    req.keep_fds = {kept};
    pid_t pid = -1;
    ASSERT_EQ(platform_spawn("/bin/sleep", req, &pid), 0);
    std::map<int, std::string> fds = settled_fds(pid, 4);
    char cwd[PATH_MAX];
    ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/cwd").c_str(), cwd, sizeof cwd - 1);
    end_child(pid);

    ASSERT_EQ(fds.size(), 4u);
    EXPECT_EQ(fds[0], "/dev/null");
    EXPECT_EQ(fds[1], fd_target(out));
    EXPECT_EQ(fds[2], fd_target(out));
    EXPECT_EQ(fds[kept], fd_target(kept));
    EXPECT_EQ(fds.count(stray), 0u);
    ASSERT_GT(n, 0);
    char real[PATH_MAX];
    ASSERT_NE(realpath(dir.path().c_str(), real), nullptr);
    EXPECT_EQ(std::string(cwd, static_cast<size_t>(n)), real);
    close(out);
    close(kept);
    close(stray);
}

TEST(PlatformSpawn, StandardSourcesMayBeStandardDescriptors) {
    // The parent's stdout given as the child's stdin and its stdin as the child's stdout: the swap
    // must not let one dup2 overwrite the other's source.
    SpawnRequest req;
    req.args = {"sleep", "30"};
    req.std_fds[0] = 1;
    req.std_fds[1] = 0;
    pid_t pid = -1;
    ASSERT_EQ(platform_spawn("/bin/sleep", req, &pid), 0);
    std::map<int, std::string> fds = settled_fds(pid, 3);
    end_child(pid);
    EXPECT_EQ(fds[0], fd_target(1));
    EXPECT_EQ(fds[1], fd_target(0));
    EXPECT_EQ(fds[2], "/dev/null");
}

TEST(PlatformSpawn, RefusedRequestsAndFailedStarts) {
    pid_t pid = -1;
    SpawnRequest empty;
    EXPECT_EQ(platform_spawn("/bin/sleep", empty, &pid), -1);
    EXPECT_EQ(errno, EINVAL);

    SpawnRequest low;
    low.args = {"sleep", "1"};
    low.keep_fds = {2};
    EXPECT_EQ(platform_spawn("/bin/sleep", low, &pid), -1);
    EXPECT_EQ(errno, EINVAL);

    SpawnRequest closed;
    closed.args = {"sleep", "1"};
    closed.keep_fds = {1000};
    EXPECT_EQ(platform_spawn("/bin/sleep", closed, &pid), -1);
    EXPECT_EQ(errno, EINVAL);

    SpawnRequest no_signal;
    no_signal.args = {"sleep", "1"};
    no_signal.blocked_signals = {SIGHUP, 0};
    EXPECT_EQ(platform_spawn("/bin/sleep", no_signal, &pid), -1);
    EXPECT_EQ(errno, EINVAL);

    SpawnRequest missing;
    missing.args = {"nothing"};
    EXPECT_EQ(platform_spawn("/nonexistent/program", missing, &pid), -1);
    EXPECT_EQ(errno, ENOENT);

    SpawnRequest bad_dir;
    bad_dir.args = {"sleep", "1"};
    bad_dir.workdir = "/nonexistent/folder";
    EXPECT_EQ(platform_spawn("/bin/sleep", bad_dir, &pid), -1);
    EXPECT_EQ(errno, ENOENT);
}

// A descriptor to keep that sits just below the file limit leaves no room above it for the
// standard sources: the start fails as "too many open files", the truth, not as a bad argument.
TEST(PlatformSpawn, NoDescriptorLeftIsReportedAsEmfile) {
    pid_t tester = fork();
    ASSERT_GE(tester, 0);
    if (tester == 0) {
        // In a child of its own, so the lowered limit stays there.
        int highest = 2;
        for (const auto& [fd, target] : open_fds(getpid()))
            highest = std::max(highest, fd);
        const int limit = highest + 8;
        struct rlimit lim {};
        getrlimit(RLIMIT_NOFILE, &lim);
        lim.rlim_cur = static_cast<rlim_t>(limit);
        if (setrlimit(RLIMIT_NOFILE, &lim) != 0 || dup2(0, limit - 1) != limit - 1)
            _exit(100);
        SpawnRequest request;
        request.args = {"true"};
        request.keep_fds = {limit - 1};
        pid_t pid = -1;
        const int rc = platform_spawn("/bin/true", request, &pid);
        _exit(rc == 0 ? 101 : errno);
    }
    int status = 0;
    ASSERT_EQ(waitpid(tester, &status, 0), tester);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), EMFILE);
}

// The child shares the parent's memory until its exec, so the parent's signals are held back over
// the start; the new program starts with none blocked, SIGPIPE at its default and caught signals
// at theirs, and the parent's own mask is as it was.
TEST(PlatformSpawn, ChildStartsWithNoSignalBlockedAndTheParentKeepsItsMask) {
    struct sigaction catcher = {};
    catcher.sa_handler = [](int) {};
    struct sigaction old_usr2 = {}, old_pipe = {};
    ASSERT_EQ(sigaction(SIGUSR2, &catcher, &old_usr2), 0);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGPIPE, &ignore, &old_pipe), 0);
    sigset_t blocked, before, after;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &before), 0);

    vrex_test::TempDir dir("spawn");
    int out = open(dir.file("status").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);
    SpawnRequest req;
    req.args = {"cat", "/proc/self/status"};
    req.std_fds[1] = out;
    pid_t pid = -1;
    const int rc = platform_spawn("/bin/cat", req, &pid);
    pthread_sigmask(SIG_SETMASK, nullptr, &after);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    sigaction(SIGUSR2, &old_usr2, nullptr);
    sigaction(SIGPIPE, &old_pipe, nullptr);
    ASSERT_EQ(rc, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(out);

    EXPECT_EQ(sigismember(&after, SIGUSR1), 1);
    EXPECT_EQ(sigismember(&after, SIGUSR2), 0);
    EXPECT_EQ(sigismember(&after, SIGTERM), 0);
    const std::string text = vrex_test::read_file(dir.file("status"));
    EXPECT_NE(text.find("SigBlk:\t0000000000000000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("SigCgt:\t0000000000000000\n"), std::string::npos) << text;
    // SIGPIPE is signal 13: bit 12 of the ignored set.
    const size_t at = text.find("SigIgn:\t");
    ASSERT_NE(at, std::string::npos) << text;
    const unsigned long long ignored = std::strtoull(text.c_str() + at + 8, nullptr, 16);
    EXPECT_EQ(ignored & (1ULL << (SIGPIPE - 1)), 0u) << text;
}

// A field of /proc/<pid>/status holding a signal mask ("SigBlk", "ShdPnd"), or ~0 when missing.
unsigned long long signal_field(pid_t pid, const std::string& name) {
    const std::string text = vrex_test::read_file("/proc/" + std::to_string(pid) + "/status");
    const size_t at = text.find("\n" + name + ":\t");
    return at == std::string::npos ? ~0ULL : std::strtoull(text.c_str() + at + name.size() + 3, nullptr, 16);
}

unsigned long long signal_bit(int sig) {
    return 1ULL << (sig - 1);
}

// Signals the request names start the program blocked: one sent at any moment of its start waits
// pending instead of taking its default action (which would end it).
TEST(PlatformSpawn, SignalsTheRequestNamesStayBlockedAcrossTheExec) {
    SpawnRequest req;
    req.args = {"sleep", "30"};
    req.blocked_signals = {SIGHUP, SIGUSR1};
    pid_t pid = -1;
    ASSERT_EQ(platform_spawn("/bin/sleep", req, &pid), 0);
    const unsigned long long blocked = signal_field(pid, "SigBlk");
    ASSERT_EQ(kill(pid, SIGHUP), 0);
    ASSERT_EQ(kill(pid, SIGUSR1), 0);
    const unsigned long long pending = signal_field(pid, "ShdPnd");
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0) << "a blocked signal ended the child";
    end_child(pid);
    EXPECT_EQ(blocked, signal_bit(SIGHUP) | signal_bit(SIGUSR1));
    EXPECT_EQ(pending, signal_bit(SIGHUP) | signal_bit(SIGUSR1));
}

TEST(PlatformSpawn, SelfRunsThisProgram) {
    vrex_test::TempDir dir("spawn");
    int out = open(dir.file("list").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(out, 0);
    SpawnRequest req;
    req.args = {"self", "--gtest_list_tests", "--gtest_filter=PlatformSpawn.SelfRunsThisProgram"};
    req.std_fds[1] = out;
    pid_t pid = -1;
    ASSERT_EQ(platform_spawn_self(req, &pid), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(vrex_test::read_file(dir.file("list")).find("SelfRunsThisProgram"), std::string::npos);
}

} // namespace
