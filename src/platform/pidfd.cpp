// Process descriptors (see pidfd.h).
#include "platform/pidfd.h"

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ipc.h"

int platform_pidfd_open(pid_t pid) {
    // pidfd_open hands out close-on-exec descriptors.
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

int platform_pidfd_wait(int pidfd, int timeout_ms) {
    // A process descriptor turns readable when its process ends.
    return platform_wait_readable(pidfd, timeout_ms);
}

int platform_pidfd_reap(int pidfd, PlatformExit* exit) {
    siginfo_t info = {};
    int rc;
    do
        rc = waitid(P_PIDFD, static_cast<id_t>(pidfd), &info, WEXITED | WNOHANG);
    while (rc < 0 && errno == EINTR);
    if (rc < 0)
        return -1;
    if (info.si_pid == 0)
        return 0;
    if (exit != nullptr) {
        exit->signaled = info.si_code != CLD_EXITED;
        exit->code = info.si_status;
    }
    return 1;
}
