// Child processes for integration tests (see child_process.h).
#include "support/child_process.h"

#include "support/file_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

// Runs one child at a time with fork and execve and holds a process descriptor for it, so that its
// end can be awaited with poll and a time limit. start sets pid_ and pidfd_, the waits poll the
// descriptor, and reap, reached from wait_exit or stop, collects the status and clears both
// fields, after which start can be used again. A pid_ above 0 means a child not yet reaped, even
// if it has already ended.
extern char** environ;

namespace vrex_test {

namespace {

int pidfd_open_compat(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

} // namespace

ChildProcess::~ChildProcess() {
    stop();
}

bool ChildProcess::start(const std::string& program, const std::vector<std::string>& args,
                         const std::string& stderr_path, const std::vector<std::string>& env) {
    if (pid_ > 0)
        return false;
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e)
        envs.emplace_back(*e);
    envs.insert(envs.end(), env.begin(), env.end());
    // Both pointer arrays are finished before fork, so the child only has to call dup2, execve and
    // _exit. They point into program, args and envs, which must stay unchanged until then.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : envs)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int errfd = -1;
    if (!stderr_path.empty()) {
        errfd = ::open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (errfd < 0)
            return false;
    }
    pid_t pid = fork();
    if (pid < 0) {
        if (errfd >= 0)
            ::close(errfd);
        return false;
    }
    if (pid == 0) {
        if (errfd >= 0) {
            // The copies made by dup2 lack the close-on-exec flag of errfd, so they survive
            // execve.
            dup2(errfd, 1);
            dup2(errfd, 2);
        }
        execve(program.c_str(), argv.data(), envp.data());
        // Reached only when execve fails; start has no part in this, and the caller sees it as
        // exit code 127 (wait status 32512).
        _exit(127);
    }
    if (errfd >= 0)
        ::close(errfd);
    pid_ = pid;
    pidfd_ = pidfd_open_compat(pid);
    return pidfd_ >= 0;
}

bool ChildProcess::wait_for_file(const std::string& path, int guard_ms) {
    return pid_ > 0 && wait_for_path(path, guard_ms, pidfd_);
}

bool ChildProcess::wait_pidfd(int guard_ms) {
    struct pollfd pfd = {pidfd_, POLLIN, 0};
    for (;;) {
        int n = ::poll(&pfd, 1, guard_ms);
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0;
    }
}

int ChildProcess::reap() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(pidfd_);
    pidfd_ = -1;
    pid_ = -1;
    return status;
}

int ChildProcess::wait_exit(int guard_ms) {
    if (pid_ <= 0)
        return -1;
    // On a time-out the child stays owned and running, so a later stop can still end it.
    if (!wait_pidfd(guard_ms))
        return -1;
    return reap();
}

int ChildProcess::stop(int guard_ms) {
    if (pid_ <= 0)
        return -1;
    ::kill(pid_, SIGTERM);
    // Until reap the ended child keeps its pid, so this signal cannot hit another process.
    if (!wait_pidfd(guard_ms))
        ::kill(pid_, SIGKILL);
    return reap();
}

} // namespace vrex_test
