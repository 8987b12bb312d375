// Process descriptors: a process watched by a descriptor that becomes readable when it ends, so
// ended processes can be waited for with poll alongside other descriptors and reaped by
// descriptor, never by a process id that may already belong to someone else.
//
// Threads: any.
#pragma once

#include <sys/types.h>

// A close-on-exec descriptor for process pid (a child, or any process, the caller's own included).
// Returns it, or -1 with errno set.
int platform_pidfd_open(pid_t pid);

// Waits until the process has ended, at most timeout_ms (negative: no limit). 1 ended, 0 timed
// out, -1 with errno set.
int platform_pidfd_wait(int pidfd, int timeout_ms);

// How a reaped child ended.
struct PlatformExit {
    bool signaled = false; // ended by a signal (code is the signal number)
    int code = 0;          // exit code, or signal number
};

// Reaps the child behind pidfd without blocking. 1 reaped (*exit filled when not null), 0 still
// running, -1 with errno set (ECHILD: not our child, or reaped already).
int platform_pidfd_reap(int pidfd, PlatformExit* exit);
