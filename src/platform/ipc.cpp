// Shared segment, events and robust mutex (see ipc.h).
#include "platform/ipc.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

// Wraps Linux memory files, eventfds, poll and pthread mutexes as calls that work across
// processes. A segment is created and sized here, then mapped by whoever holds its descriptor, and
// a mutex must be initialised once inside that mapping before anyone locks it. Events carry their
// state in the eventfd counter: set adds to it, reset empties it, and the waits only poll it.
// Waits and timed locks measure time on the monotonic clock, so a change of the wall clock neither
// shortens nor stretches them.
int platform_shm_create(std::size_t size) {
    int fd = memfd_create("vrex-segment", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        // close may overwrite errno, so the cause of the failed ftruncate is kept across it.
        int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

long platform_shm_size(int fd) {
    struct stat st = {};
    if (fstat(fd, &st) != 0)
        return -1;
    return static_cast<long>(st.st_size);
}

void* platform_shm_map(int fd, std::size_t size) {
    if (size == 0) {
        errno = EINVAL;
        return nullptr;
    }
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // mmap reports failure as MAP_FAILED, which is not null; callers test for null only.
    return p == MAP_FAILED ? nullptr : p;
}

void platform_shm_unmap(void* address, std::size_t size) {
    if (address != nullptr)
        munmap(address, size);
}

int platform_event_create() {
    // Non-blocking matters to reset: reading a zero counter then fails with EAGAIN instead of
    // hanging until somebody signals.
    return eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

int platform_event_set(int fd) {
    // An eventfd takes its increment as an 8-byte integer; a shorter write fails with EINVAL.
    uint64_t one = 1;
    for (;;) {
        if (write(fd, &one, sizeof one) == static_cast<ssize_t>(sizeof one))
            return 0;
        // A counter at its maximum is signalled already.
        if (errno == EAGAIN)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

int platform_event_reset(int fd) {
    uint64_t value;
    for (;;) {
        // One read returns the whole counter and zeroes it, so three sets are cleared by a single
        // reset. EAGAIN means it was zero already, which is the state wanted.
        if (read(fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value) || errno == EAGAIN)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

namespace {

int64_t now_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

int platform_wait_readable(int fd, int timeout_ms) {
    // Fixed once, so signals cannot prolong the wait: a 500 ms wait interrupted after 200 ms polls
    // again for 300. A timeout of 0 still polls once.
    int64_t deadline = timeout_ms < 0 ? 0 : now_ms() + timeout_ms;
    for (;;) {
        int left = -1;
        if (timeout_ms >= 0) {
            int64_t rest = deadline - now_ms();
            left = rest > 0 ? static_cast<int>(rest) : 0;
        }
        struct pollfd p = {fd, POLLIN, 0};
        int n = poll(&p, 1, left);
        if (n > 0) {
            // poll counts a descriptor that is not open as ready, so this must be told apart from
            // success. A hang-up or error condition does return 1; the caller's next read shows
            // which it was.
            if ((p.revents & POLLNVAL) != 0) {
                errno = EBADF;
                return -1;
            }
            return 1;
        }
        if (n == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

int platform_wait_any(const int* fds, int count) {
    constexpr int kMax = 8;
    if (fds == nullptr || count <= 0 || count > kMax) {
        errno = EINVAL;
        return -1;
    }
    struct pollfd p[kMax];
    for (int i = 0; i < count; ++i) {
        // poll skips a negative descriptor silently; a wait on it would never end.
        if (fds[i] < 0) {
            errno = EBADF;
            return -1;
        }
        p[i] = {fds[i], POLLIN, 0};
    }
    for (;;) {
        int n = poll(p, static_cast<nfds_t>(count), -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        for (int i = 0; i < count; ++i) {
            // Checked over the whole set before a ready one is chosen, so a bad descriptor is
            // reported even when an earlier one is readable.
            if ((p[i].revents & POLLNVAL) != 0) {
                errno = EBADF;
                return -1;
            }
        }
        for (int i = 0; i < count; ++i) {
            // The lowest index wins, so a descriptor that stays ready hides those after it until
            // it is drained or reset.
            if (p[i].revents != 0)
                return i;
        }
    }
}

int platform_event_wait(int fd, int timeout_ms) {
    return platform_wait_readable(fd, timeout_ms);
}

int platform_mutex_init(pthread_mutex_t* mutex) {
    pthread_mutexattr_t attr;
    int rc = pthread_mutexattr_init(&attr);
    if (rc != 0)
        return rc;
    rc = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    // Each step runs only if the one before succeeded, and the first failure is what the caller
    // gets; the attributes are destroyed either way, as the mutex does not need them once
    // initialised.
    if (rc == 0)
        rc = pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    if (rc == 0)
        rc = pthread_mutex_init(mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    return rc;
}

int platform_mutex_lock(pthread_mutex_t* mutex, int timeout_ms) {
    int rc;
    if (timeout_ms < 0) {
        rc = pthread_mutex_lock(mutex);
    } else {
        // The timed lock wants an absolute time. From 10.7 s, 1500 ms gives 11 s and 1,200,000,000
        // ns, carried to 12.2 s. Both nanosecond parts are below one second, so one carry is
        // enough. With a timeout of 0 a free mutex is still taken.
        struct timespec until;
        clock_gettime(CLOCK_MONOTONIC, &until);
        until.tv_sec += timeout_ms / 1000;
        until.tv_nsec += static_cast<long>(timeout_ms % 1000) * 1000000L;
        if (until.tv_nsec >= 1000000000L) {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000L;
        }
        rc = pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &until);
    }
    if (rc == EOWNERDEAD) {
        // The holder died inside its critical section: the mutex passes on to us, consistent
        // again, and the caller learns that the data it guards may be half written.
        rc = pthread_mutex_consistent(mutex);
        // The caller holds the lock on this result too and must unlock it after any repair. Had
        // the mutex not been made consistent, that unlock would leave it permanently unusable.
        return rc == 0 ? PLATFORM_LOCK_OWNER_DIED : rc;
    }
    return rc;
}

int platform_mutex_unlock(pthread_mutex_t* mutex) {
    return pthread_mutex_unlock(mutex);
}

int platform_mutex_destroy(pthread_mutex_t* mutex) {
    return pthread_mutex_destroy(mutex);
}
