// Pipes to commands through posix_spawn and a counting cookie stream.

#include "report/format/outdev_pipe.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs a shell command and wraps the write end of its input pipe in a stdio stream. Writes to the
// stream reach sink_write, which records byte count and first error in the PipeSink; closing it
// runs sink_close, which waits for the command and stores its status. OutDevRef::CloseDev reads
// these fields after fclose, so the sink must outlive the stream.
extern char** environ;

namespace rpt {
namespace {

// Writes with SIGPIPE blocked; a SIGPIPE that the write raised is taken back before unblocking.
ssize_t write_all(int fd, const char* data, size_t size) {
    sigset_t pipe_set;
    sigset_t old_set;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
    size_t done = 0;
    ssize_t result = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int saved = errno;
            if (saved == EPIPE) {
                // The zero timeout collects a pending SIGPIPE without waiting. Left pending, it
                // would be delivered once the old mask is restored and by default end the process.
                timespec zero{};
                sigtimedwait(&pipe_set, nullptr, &zero);
            }
            errno = saved;
            result = -1;
            break;
        }
        done += static_cast<size_t>(n);
    }
    pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
    return result < 0 && done == 0 ? -1 : static_cast<ssize_t>(done);
}

ssize_t sink_write(void* cookie, const char* data, size_t size) {
    auto* sink = static_cast<PipeSink*>(cookie);
    // Counted before the write, so output the command refused still counts as output that can be
    // lost.
    sink->bytes += static_cast<long long>(size);
    ssize_t n = write_all(sink->fd, data, size);
    if (n < static_cast<ssize_t>(size) && sink->write_errno == 0)
        sink->write_errno = errno != 0 ? errno : EIO;
    return n < static_cast<ssize_t>(size) && n >= 0 ? -1 : n;
}

// A pipe has no position: asking for one fails as it does on the pipe itself.
int sink_seek(void* /*cookie*/, off64_t* /*offset*/, int /*whence*/) {
    errno = ESPIPE;
    return -1;
}

int sink_close(void* cookie) {
    auto* sink = static_cast<PipeSink*>(cookie);
    ::close(sink->fd);
    // The descriptor is closed before the wait: a command that reads to end of input would
    // otherwise not finish, and waitpid would block.
    sink->fd = -1;
    int status = 0;
    while (waitpid(sink->pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    sink->pid = -1;
    // This is the raw wait status, not the exit code: a command that exits with 1 gives 256.
    sink->wait_status = status;
    return 0;
}

} // namespace

std::FILE* pipe_open(PipeSink& sink, const char* command) {
    int fds[2];
    // Close-on-exec keeps the write end out of the command, which would otherwise hold its own
    // input open and miss the end of input. The dup2 onto standard input survives the exec.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return nullptr;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    char sh[] = "sh";
    char dash_c[] = "-c";
    char* argv[] = {sh, dash_c, const_cast<char*>(command), nullptr};
    pid_t pid = -1;
    int rc = posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (rc != 0) {
        ::close(fds[1]);
        // posix_spawn returns its error number instead of setting errno, where callers look for
        // it. A command the shell cannot find is no failure here; it shows up in the wait status.
        errno = rc;
        return nullptr;
    }
    sink.fd = fds[1];
    sink.pid = pid;
    cookie_io_functions_t io{};
    io.write = sink_write;
    io.seek = sink_seek;
    io.close = sink_close;
    std::FILE* fp = fopencookie(&sink, "w", io);
    if (fp == nullptr) {
        int saved = errno;
        sink_close(&sink);
        errno = saved;
    }
    return fp;
}

} // namespace rpt
