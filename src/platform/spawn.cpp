// Process start with a chosen set of descriptors (see spawn.h).
#include "platform/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

// Closes [low, high] in the child: close_range when the kernel has it, else one by one up to the
// descriptor limit.
void close_span(unsigned low, unsigned high, unsigned fd_limit) {
    if (low > high)
        return;
#ifdef SYS_close_range
    if (syscall(SYS_close_range, low, high, 0) == 0)
        return;
#endif
    for (unsigned fd = low; fd <= high && fd < fd_limit; ++fd)
        close(static_cast<int>(fd));
}

// Reports errno to the parent through the status pipe and ends the child.
[[noreturn]] void child_fail(int status_fd) {
    int err = errno;
    ssize_t n = write(status_fd, &err, sizeof err);
    (void)n;
    _exit(127);
}

// The child between fork and exec: async-signal-safe calls only.
[[noreturn]] void child_run(const char* path, char* const* argv, const char* workdir, const int std_fds[3],
                            const int* keep, size_t nkeep, int status_fd, int null_fd, unsigned fd_limit) {
    // The parent may block signals for its signal thread and ignore SIGPIPE; a new program starts
    // with neither.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &dfl, nullptr);

    // Sources move above every descriptor we keep first, so that dup2 onto 0-2 cannot overwrite a
    // source that is itself one of 0-2.
    int floor_fd = 3;
    for (size_t i = 0; i < nkeep; ++i)
        floor_fd = std::max(floor_fd, keep[i] + 1);
    floor_fd = std::max({floor_fd, status_fd + 1, null_fd + 1});
    int moved[3];
    for (int i = 0; i < 3; ++i) {
        int src = std_fds[i] >= 0 ? std_fds[i] : null_fd;
        moved[i] = fcntl(src, F_DUPFD, floor_fd);
        if (moved[i] < 0) {
            // A floor at or above the file limit is refused as EINVAL; what it means is that no
            // descriptor is left.
            if (errno == EINVAL)
                errno = EMFILE;
            child_fail(status_fd);
        }
        floor_fd = moved[i] + 1;
    }
    for (int i = 0; i < 3; ++i)
        if (dup2(moved[i], i) < 0)
            child_fail(status_fd);
    for (size_t i = 0; i < nkeep; ++i)
        if (keep[i] != status_fd && fcntl(keep[i], F_SETFD, 0) < 0)
            child_fail(status_fd);
    if (workdir != nullptr && chdir(workdir) != 0)
        child_fail(status_fd);

    // Close everything from 3 up except the kept descriptors (sorted; the status pipe among them,
    // which closes itself at exec).
    unsigned next = 3;
    for (size_t i = 0; i < nkeep; ++i) {
        close_span(next, static_cast<unsigned>(keep[i]) - 1, fd_limit);
        next = static_cast<unsigned>(keep[i]) + 1;
    }
    close_span(next, ~0U, fd_limit);
    execv(path, argv);
    child_fail(status_fd);
}

bool valid(const SpawnRequest& request) {
    if (request.args.empty())
        return false;
    for (int fd : request.keep_fds)
        if (fd < 3 || fcntl(fd, F_GETFD) < 0)
            return false;
    for (int fd : request.std_fds)
        if (fd >= 0 && fcntl(fd, F_GETFD) < 0)
            return false;
    return true;
}

} // namespace

int platform_spawn(const char* path, const SpawnRequest& request, pid_t* pid) {
    if (path == nullptr || pid == nullptr || !valid(request)) {
        errno = EINVAL;
        return -1;
    }
    // Everything the child touches is made here.
    std::vector<char*> argv;
    for (const std::string& a : request.args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    struct rlimit lim = {};
    unsigned fd_limit = 65536;
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY && lim.rlim_cur < fd_limit)
        fd_limit = static_cast<unsigned>(lim.rlim_cur);
    const char* workdir = request.workdir.empty() ? nullptr : request.workdir.c_str();

    int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0)
        return -1;
    int status_pipe[2];
    if (pipe2(status_pipe, O_CLOEXEC) != 0) {
        int err = errno;
        close(null_fd);
        errno = err;
        return -1;
    }
    std::vector<int> keep = request.keep_fds;
    keep.push_back(status_pipe[1]);
    std::sort(keep.begin(), keep.end());
    keep.erase(std::unique(keep.begin(), keep.end()), keep.end());
    fd_limit = std::max(fd_limit, static_cast<unsigned>(keep.back()) + 1);
    pid_t child = fork();
    if (child == 0)
        child_run(path, argv.data(), workdir, request.std_fds, keep.data(), keep.size(), status_pipe[1],
                  null_fd, fd_limit);
    int fork_err = errno;
    close(status_pipe[1]);
    close(null_fd);
    if (child < 0) {
        close(status_pipe[0]);
        errno = fork_err;
        return -1;
    }
    // The pipe closes at a successful exec; an errno arriving instead means the start failed.
    int child_err = 0;
    ssize_t n;
    do
        n = read(status_pipe[0], &child_err, sizeof child_err);
    while (n < 0 && errno == EINTR);
    close(status_pipe[0]);
    if (n == static_cast<ssize_t>(sizeof child_err)) {
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        errno = child_err;
        return -1;
    }
    *pid = child;
    return 0;
}

int platform_spawn_self(const SpawnRequest& request, pid_t* pid) {
    return platform_spawn("/proc/self/exe", request, pid);
}
