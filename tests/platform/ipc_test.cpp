// Shared segment, manual-reset events, the robust mutex and process descriptors, across real
// processes made by fork (the children only call these primitives and _exit).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "platform/ipc.h"
#include "platform/pidfd.h"

namespace {

// A segment mapped in this process that forked children share.
struct Segment {
    explicit Segment(size_t n) : size(n), fd(platform_shm_create(n)), base(platform_shm_map(fd, n)) {}
    ~Segment() {
        platform_shm_unmap(base, size);
        close(fd);
    }
    size_t size;
    int fd;
    void* base;
};

TEST(PlatformIpc, SegmentIsSharedAcrossMappingsAndProcesses) {
    Segment seg(4096);
    ASSERT_GE(seg.fd, 0);
    ASSERT_NE(seg.base, nullptr);
    EXPECT_EQ(platform_shm_size(seg.fd), 4096);
    auto* bytes = static_cast<unsigned char*>(seg.base);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[4095], 0);
    EXPECT_EQ(fcntl(seg.fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);

    pid_t pid = fork();
    if (pid == 0) {
        // A second mapping of the same descriptor, as a child process makes it.
        void* again = platform_shm_map(seg.fd, seg.size);
        if (again != nullptr)
            std::memcpy(static_cast<char*>(again) + 100, "shared", 6);
        _exit(again != nullptr ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(std::memcmp(bytes + 100, "shared", 6), 0);
    EXPECT_EQ(platform_shm_map(seg.fd, 0), nullptr);
}

TEST(PlatformIpc, EventsStaySignalledUntilReset) {
    int ev = platform_event_create();
    ASSERT_GE(ev, 0);
    EXPECT_EQ(platform_event_wait(ev, 0), 0);
    EXPECT_EQ(platform_event_set(ev), 0);
    EXPECT_EQ(platform_event_set(ev), 0);
    // Waiting does not consume the signal.
    EXPECT_EQ(platform_event_wait(ev, 0), 1);
    EXPECT_EQ(platform_event_wait(ev, -1), 1);
    EXPECT_EQ(platform_event_reset(ev), 0);
    EXPECT_EQ(platform_event_wait(ev, 0), 0);
    // Resetting a clear event is no error.
    EXPECT_EQ(platform_event_reset(ev), 0);

    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(platform_event_wait(ev, 50), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));

    // Another process signals it.
    pid_t pid = fork();
    if (pid == 0)
        _exit(platform_event_set(ev) == 0 ? 0 : 1);
    EXPECT_EQ(platform_event_wait(ev, 10000), 1);
    waitpid(pid, nullptr, 0);
    close(ev);
    EXPECT_EQ(platform_event_wait(ev, 0), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST(PlatformIpc, WaitAnyNamesTheFirstReadyInOrderAndRefusesBadDescriptors) {
    int a = platform_event_create();
    int b = platform_event_create();
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    int fds[2] = {a, b};
    ASSERT_EQ(platform_event_set(b), 0);
    EXPECT_EQ(platform_wait_any(fds, 2), 1);
    ASSERT_EQ(platform_event_set(a), 0);
    EXPECT_EQ(platform_wait_any(fds, 2), 0);

    // A descriptor set by another process wakes a wait that had nothing ready.
    ASSERT_EQ(platform_event_reset(a), 0);
    ASSERT_EQ(platform_event_reset(b), 0);
    pid_t pid = fork();
    if (pid == 0)
        _exit(platform_event_set(b) == 0 ? 0 : 1);
    EXPECT_EQ(platform_wait_any(fds, 2), 1);
    waitpid(pid, nullptr, 0);

    // A negative or closed descriptor fails instead of being skipped (the wait would never end).
    int with_negative[2] = {a, -1};
    EXPECT_EQ(platform_wait_any(with_negative, 2), -1);
    EXPECT_EQ(errno, EBADF);
    close(b);
    EXPECT_EQ(platform_wait_any(fds, 2), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(platform_wait_any(fds, 0), -1);
    EXPECT_EQ(errno, EINVAL);
    close(a);
}

// Sends sig to the child behind pidfd, waits for its end and reaps it by the descriptor.
void kill_and_reap(pid_t pid, int pidfd, int sig) {
    kill(pid, sig);
    ASSERT_EQ(platform_pidfd_wait(pidfd, 10000), 1);
    PlatformExit how;
    EXPECT_EQ(platform_pidfd_reap(pidfd, &how), 1);
    EXPECT_TRUE(how.signaled);
    EXPECT_EQ(how.code, sig);
}

// The mutex in a segment, as the request channel keeps it.
struct Channel {
    pthread_mutex_t mutex;
};

TEST(PlatformIpc, MutexOfAKilledHolderPassesOnWithinTheBound) {
    Segment seg(sizeof(Channel));
    auto* ch = static_cast<Channel*>(seg.base);
    ASSERT_EQ(platform_mutex_init(&ch->mutex), 0);
    int held = platform_event_create();
    ASSERT_GE(held, 0);

    pid_t pid = fork();
    if (pid == 0) {
        if (platform_mutex_lock(&ch->mutex, 5000) != PLATFORM_LOCK_OK)
            _exit(1);
        platform_event_set(held);
        for (;;)
            pause();
    }
    ASSERT_EQ(platform_event_wait(held, 10000), 1);
    // A live holder: the timed lock gives up.
    EXPECT_EQ(platform_mutex_lock(&ch->mutex, 50), ETIMEDOUT);

    int pidfd = platform_pidfd_open(pid);
    ASSERT_GE(pidfd, 0);
    kill_and_reap(pid, pidfd, SIGKILL);
    close(pidfd);

    // The holder died holding it: the next locker gets it at once and is told so; after that the
    // mutex works as before.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(platform_mutex_lock(&ch->mutex, 5000), PLATFORM_LOCK_OWNER_DIED);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(platform_mutex_unlock(&ch->mutex), 0);
    EXPECT_EQ(platform_mutex_lock(&ch->mutex, 0), PLATFORM_LOCK_OK);
    EXPECT_EQ(platform_mutex_unlock(&ch->mutex), 0);
    EXPECT_EQ(platform_mutex_lock(&ch->mutex, -1), PLATFORM_LOCK_OK);
    EXPECT_EQ(platform_mutex_unlock(&ch->mutex), 0);
    EXPECT_EQ(platform_mutex_destroy(&ch->mutex), 0);
    close(held);
}

TEST(PlatformPidfd, WaitAndReapByDescriptor) {
    pid_t pid = fork();
    if (pid == 0) {
        // Runs until the signal below ends it.
        pause();
        _exit(0);
    }
    int running = platform_pidfd_open(pid);
    ASSERT_GE(running, 0);
    EXPECT_EQ(fcntl(running, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    EXPECT_EQ(platform_pidfd_wait(running, 0), 0);
    EXPECT_EQ(platform_pidfd_reap(running, nullptr), 0);
    kill_and_reap(pid, running, SIGTERM);
    PlatformExit how;
    // Reaped once only.
    EXPECT_EQ(platform_pidfd_reap(running, &how), -1);
    EXPECT_EQ(errno, ECHILD);
    close(running);

    pid = fork();
    if (pid == 0)
        _exit(7);
    int ended = platform_pidfd_open(pid);
    ASSERT_GE(ended, 0);
    EXPECT_EQ(platform_pidfd_wait(ended, 10000), 1);
    EXPECT_EQ(platform_pidfd_reap(ended, &how), 1);
    EXPECT_FALSE(how.signaled);
    EXPECT_EQ(how.code, 7);
    close(ended);

    // Our own process: readable only once it ends, and no child of ours to reap.
    int self = platform_pidfd_open(getpid());
    ASSERT_GE(self, 0);
    EXPECT_EQ(platform_pidfd_wait(self, 0), 0);
    EXPECT_EQ(platform_pidfd_reap(self, &how), -1);
    close(self);
    EXPECT_EQ(platform_pidfd_open(-5), -1);
}

} // namespace
