// A pipe to a command run by /bin/sh -c, seen as a stdio stream that counts the bytes written
// into it. Writing after the command has gone fails with EPIPE instead of killing the process.
//
// Threads: one owner; the SIGPIPE mask is changed only around each write of the calling thread.
#pragma once

#include <cstdio>
#include <sys/types.h>

namespace rpt {

struct PipeSink {
    int fd = -1;
    pid_t pid = -1;
    long long bytes = 0; // bytes written into the stream, whether the command took them or not
    int write_errno = 0; // of the first write the command did not take
    int wait_status = 0; // of the command, once the stream is closed
};

// Starts the command and returns the stream writing to its standard input, or null with errno.
std::FILE* pipe_open(PipeSink& sink, const char* command);

} // namespace rpt
