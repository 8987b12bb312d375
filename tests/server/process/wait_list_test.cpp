// Wait lists with real child processes: more than one list's worth of children, each reaped and
// called back once when it ends, and the lists closed with children still running.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

#include "platform/pidfd.h"
#include "server/process/wait_list.h"

namespace {

std::mutex g_lock;
std::condition_variable g_changed;
std::multiset<int> g_called;

void on_exit(int pidfd, const PlatformExit*) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_called.insert(pidfd);
    g_changed.notify_all();
}

void other_callback(int, const PlatformExit*) {}

// Children that end when the write end of their pipe closes.
struct Children {
    std::vector<pid_t> pids;
    std::vector<int> pidfds;
    int pipe_fds[2] = {-1, -1};

    void start(int n) {
        ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
        for (int i = 0; i < n; ++i) {
            pid_t pid = fork();
            if (pid == 0) {
                close(pipe_fds[1]);
                char c;
                ssize_t r = read(pipe_fds[0], &c, 1);
                _exit(r == 0 ? 0 : 1);
            }
            ASSERT_GT(pid, 0);
            int fd = platform_pidfd_open(pid);
            ASSERT_GE(fd, 0);
            pids.push_back(pid);
            pidfds.push_back(fd);
        }
        close(pipe_fds[0]);
    }
    void release() {
        close(pipe_fds[1]);
        pipe_fds[1] = -1;
    }
};

bool wait_called(size_t n) {
    std::unique_lock<std::mutex> hold(g_lock);
    return g_changed.wait_for(hold, std::chrono::seconds(30), [&] { return g_called.size() >= n; });
}

TEST(WaitLists, ChildrenPastOneListAreReapedAndCalledBackOnce) {
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_called.clear();
    }
    const int n = WAIT_LIST_CHILDREN * 2 + 4;
    Children kids;
    kids.start(n);
    for (int fd : kids.pidfds)
        ASSERT_EQ(WatchChildProcess(fd, on_exit), 0);
    EXPECT_EQ(ChildWaitListCount(), 3);
    EXPECT_EQ(WatchedChildCount(), n);
    // The callback is the process's one: another is refused.
    EXPECT_EQ(WatchChildProcess(kids.pidfds[0], other_callback), -1);

    kids.release();
    ASSERT_TRUE(wait_called(static_cast<size_t>(n)));
    {
        std::lock_guard<std::mutex> hold(g_lock);
        EXPECT_EQ(g_called, std::multiset<int>(kids.pidfds.begin(), kids.pidfds.end()));
    }
    EXPECT_EQ(WatchedChildCount(), 0);
    // Every child was reaped by its list: none is left for waitpid.
    for (pid_t pid : kids.pids)
        EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);

    // The emptied lists keep waiting and take new children again, without a new list.
    Children more;
    more.start(2);
    for (int fd : more.pidfds)
        ASSERT_EQ(WatchChildProcess(fd, on_exit), 0);
    EXPECT_EQ(ChildWaitListCount(), 3);
    more.release();
    ASSERT_TRUE(wait_called(static_cast<size_t>(n + 2)));

    CloseWaitLists();
    EXPECT_EQ(ChildWaitListCount(), 0);
}

TEST(WaitLists, ClosingCallsBackForChildrenStillRunning) {
    {
        std::lock_guard<std::mutex> hold(g_lock);
        g_called.clear();
    }
    Children kids;
    kids.start(3);
    for (int fd : kids.pidfds)
        ASSERT_EQ(WatchChildProcess(fd, on_exit), 0);
    CloseWaitLists();
    {
        std::lock_guard<std::mutex> hold(g_lock);
        EXPECT_EQ(g_called, std::multiset<int>(kids.pidfds.begin(), kids.pidfds.end()));
    }
    EXPECT_EQ(ChildWaitListCount(), 0);
    kids.release();
    for (pid_t pid : kids.pids)
        EXPECT_EQ(waitpid(pid, nullptr, 0), pid);
}

TEST(WaitLists, MainListEndsOnItsEventAndLeavesItOpen) {
    int pipe_fds[2];
    ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
    WaitList* list = MakeMainWaitList(&pipe_fds[0], 1, 2);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(write(pipe_fds[1], "x", 1), 1);
    EXPECT_EQ(WaitOnList(list, 0), pipe_fds[0]);
    // The role's own descriptor stays open; the list has only its change event left.
    EXPECT_GE(fcntl(pipe_fds[0], F_GETFD), 0);
    // Put back, it is waited on again (as a signal descriptor is); a closed list takes nothing.
    ASSERT_EQ(AddToMainWaitList(pipe_fds[0]), 0);
    EXPECT_EQ(WaitOnList(list, 0), pipe_fds[0]);
    CloseWaitLists();
    EXPECT_EQ(AddToMainWaitList(pipe_fds[0]), -1);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
}

} // namespace
