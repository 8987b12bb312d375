// Starting a process of our own executable with exactly the descriptors it should see.
//
// The client handler is a new process of the same program: it gets an argument vector, a working
// directory, its three standard descriptors and the few descriptors it inherits by number (the
// connected socket, the shared segment, the parent handle, the two events). Every other descriptor
// of the parent is closed in the child, whatever its close-on-exec flag says, so a handler never
// holds another handler's socket. Until its exec the child shares the parent's memory (nothing is
// copied) and makes only async-signal-safe calls; all memory it needs is prepared before. The
// calling thread waits only until the exec has begun, not for the new program's start.
//
// Signals come to the child unblocked, except those the request names: they stay blocked across
// the exec, so that one sent before the new program is ready for it waits pending (a program that
// takes a signal through a signal descriptor or a wait is never ended by its default action
// while it starts).
//
// Threads: any; the parent's other threads may keep running (and opening descriptors) meanwhile;
// the calling thread's signals are held back during the start.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

struct SpawnRequest {
    // The argument vector, argument 0 included; at least one entry.
    std::vector<std::string> args;
    // Working directory of the child; empty keeps the parent's.
    std::string workdir;
    // Descriptors that become the child's 0, 1 and 2; -1 gives it /dev/null there.
    int std_fds[3] = {-1, -1, -1};
    // Descriptors the child keeps under the same numbers (each 3 or above, open in the parent).
    std::vector<int> keep_fds;
    // Signals the child starts its program with blocked (all others unblocked).
    std::vector<int> blocked_signals;
};

// Starts path with the request. Returns 0 and the child's id in *pid, or -1 with errno set: EINVAL
// for a bad request, else the error of the start or of the exec in the child (which then ends
// with status 127 and has been reaped).
int platform_spawn(const char* path, const SpawnRequest& request, pid_t* pid);

// Starts the running program itself (/proc/self/exe).
int platform_spawn_self(const SpawnRequest& request, pid_t* pid);
