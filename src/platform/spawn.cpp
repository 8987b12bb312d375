// Process start with a chosen set of descriptors (see spawn.h).
//
// The child shares the parent's memory until it execs (clone with CLONE_VM | CLONE_VFORK, as
// posix_spawn does): nothing of the parent's address space is copied, and the calling thread is
// held only until the exec has replaced the child's memory, not until the new program runs. So
// that no handler of the parent runs in the child on that shared memory, the caller's signals are
// blocked over the clone and the child puts every caught signal back to its default before it
// unblocks them (all but those the request keeps blocked).
//
// A failed step's errno reaches the parent twice: in the shared plan, and through a pipe that
// closes on exec. The pipe is what tells when the child was copied rather than shared (a clone
// that an emulator turns into a plain fork): the parent then waits on it until the exec or the
// failure.
#include "platform/spawn.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

// The child runs on a stack of its own until the exec; the sanitizers' bookkeeping of the
// thread's stack would take that for a corrupt one, so the child's few functions are left out.
#define CHILD_CODE __attribute__((no_sanitize("address", "undefined")))

namespace {

// The child's stack: its few calls need little, the rest is room for libc.
constexpr size_t CHILD_STACK = 256 * 1024;

// Everything the child reads, prepared before the clone; error is the child's answer.
struct ChildPlan {
    const char* path;
    char* const* argv;
    const char* workdir; // null: keep the parent's
    const int* std_fds;  // three entries
    const int* keep;     // sorted, distinct
    size_t nkeep;
    int null_fd;
    unsigned fd_limit;
    int error_fd;  // the pipe's write end, closed by a successful exec
    int error;     // errno of the failed step, 0 after a successful exec
    int shared;    // set by the child: the parent sees it only when the memory was shared
    sigset_t mask; // the signals the new program starts with blocked
};

// Closes [low, high] in the child: close_range when the kernel has it, else one by one up to the
// descriptor limit.
CHILD_CODE void close_span(unsigned low, unsigned high, unsigned fd_limit) {
    if (low > high)
        return;
#ifdef SYS_close_range
    if (syscall(SYS_close_range, low, high, 0) == 0)
        return;
#endif
    for (unsigned fd = low; fd <= high && fd < fd_limit; ++fd)
        close(static_cast<int>(fd));
}

// Leaves errno where the parent reads it (in the plan while the memory is shared, and in the pipe)
// and ends the child.
[[noreturn]] CHILD_CODE void child_fail(ChildPlan* plan) {
    const int error = errno != 0 ? errno : EINVAL;
    plan->error = error;
    while (write(plan->error_fd, &error, sizeof error) < 0 && errno == EINTR) {
    }
    _exit(127);
}

// The child between clone and exec: async-signal-safe calls only, no memory allocated, nothing
// of the parent's written but the plan's answer fields.
CHILD_CODE int child_run(void* arg) {
    ChildPlan* plan = static_cast<ChildPlan*>(arg);
    plan->shared = 1;
    // A caught signal would run the parent's handler on the parent's memory: every one goes back to
    // its default (ignored ones stay ignored, as across any exec), SIGPIPE too, which the parent
    // may ignore and a new program does not. Only then are the signals unblocked, but for those
    // the new program is to find blocked (and pending, when sent meanwhile).
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction old = {};
        if (sig == SIGKILL || sig == SIGSTOP || sigaction(sig, nullptr, &old) != 0)
            continue;
        if (sig == SIGPIPE || (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN))
            sigaction(sig, &dfl, nullptr);
    }
    sigprocmask(SIG_SETMASK, &plan->mask, nullptr);

    // Sources move above every descriptor we keep first, so that dup2 onto 0-2 cannot overwrite a
    // source that is itself one of 0-2.
    int floor_fd = plan->null_fd >= 3 ? plan->null_fd + 1 : 3;
    if (plan->nkeep > 0 && plan->keep[plan->nkeep - 1] >= floor_fd)
        floor_fd = plan->keep[plan->nkeep - 1] + 1;
    int moved[3];
    for (int i = 0; i < 3; ++i) {
        int src = plan->std_fds[i] >= 0 ? plan->std_fds[i] : plan->null_fd;
        moved[i] = fcntl(src, F_DUPFD, floor_fd);
        if (moved[i] < 0) {
            // A floor at or above the file limit is refused as EINVAL; what it means is that no
            // descriptor is left.
            if (errno == EINVAL)
                errno = EMFILE;
            child_fail(plan);
        }
        floor_fd = moved[i] + 1;
    }
    // The error pipe moves above them too, out of the way of the dup2s and of the spans closed.
    const int error_fd = fcntl(plan->error_fd, F_DUPFD_CLOEXEC, floor_fd);
    if (error_fd < 0) {
        if (errno == EINVAL)
            errno = EMFILE;
        child_fail(plan);
    }
    plan->error_fd = error_fd;
    for (int i = 0; i < 3; ++i)
        if (dup2(moved[i], i) < 0)
            child_fail(plan);
    for (size_t i = 0; i < plan->nkeep; ++i)
        if (fcntl(plan->keep[i], F_SETFD, 0) < 0)
            child_fail(plan);
    if (plan->workdir != nullptr && chdir(plan->workdir) != 0)
        child_fail(plan);

    // Close everything from 3 up except the kept descriptors and the error pipe, which is above
    // them all and closes itself on the exec.
    unsigned next = 3;
    for (size_t i = 0; i < plan->nkeep; ++i) {
        close_span(next, static_cast<unsigned>(plan->keep[i]) - 1, plan->fd_limit);
        next = static_cast<unsigned>(plan->keep[i]) + 1;
    }
    close_span(next, static_cast<unsigned>(error_fd) - 1, plan->fd_limit);
    close_span(static_cast<unsigned>(error_fd) + 1, ~0U, plan->fd_limit);
    execv(plan->path, plan->argv);
    child_fail(plan);
}

bool valid(const SpawnRequest& request) {
    if (request.args.empty())
        return false;
    for (int sig : request.blocked_signals)
        if (sig <= 0 || sig >= NSIG)
            return false;
    for (int fd : request.keep_fds)
        if (fd < 3 || fcntl(fd, F_GETFD) < 0)
            return false;
    for (int fd : request.std_fds)
        if (fd >= 0 && fcntl(fd, F_GETFD) < 0)
            return false;
    return true;
}

// The child's stack, unmapped when the start is over (the child has left it by then).
class ChildStack {
  public:
    ChildStack() {
        void* area = mmap(nullptr, CHILD_STACK, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        base_ = area == MAP_FAILED ? nullptr : area;
    }
    ~ChildStack() {
        if (base_ != nullptr)
            munmap(base_, CHILD_STACK);
    }
    ChildStack(const ChildStack&) = delete;
    ChildStack& operator=(const ChildStack&) = delete;
    // The top (stacks grow down), or null when the map failed.
    void* top() const { return base_ != nullptr ? static_cast<char*>(base_) + CHILD_STACK : nullptr; }

  private:
    void* base_ = nullptr;
};

// The calling thread's signals blocked while it lives.
class AllSignalsBlocked {
  public:
    AllSignalsBlocked() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &saved_);
    }
    ~AllSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    AllSignalsBlocked(const AllSignalsBlocked&) = delete;
    AllSignalsBlocked& operator=(const AllSignalsBlocked&) = delete;

  private:
    sigset_t saved_;
};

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
    std::vector<int> keep = request.keep_fds;
    std::sort(keep.begin(), keep.end());
    keep.erase(std::unique(keep.begin(), keep.end()), keep.end());
    if (!keep.empty())
        fd_limit = std::max(fd_limit, static_cast<unsigned>(keep.back()) + 1);

    ChildStack stack;
    if (stack.top() == nullptr)
        return -1;
    int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0)
        return -1;
    int error_pipe[2];
    if (pipe2(error_pipe, O_CLOEXEC) != 0) {
        const int pipe_err = errno;
        close(null_fd);
        errno = pipe_err;
        return -1;
    }
    ChildPlan plan{path,
                   argv.data(),
                   request.workdir.empty() ? nullptr : request.workdir.c_str(),
                   request.std_fds,
                   keep.data(),
                   keep.size(),
                   null_fd,
                   fd_limit,
                   error_pipe[1],
                   0,
                   0,
                   {}};
    sigemptyset(&plan.mask);
    for (int sig : request.blocked_signals)
        sigaddset(&plan.mask, sig);
    pid_t child;
    {
        AllSignalsBlocked blocked;
#ifdef VREX_TSAN
        // The thread sanitizer cannot follow a child running on the parent's memory: a plain fork
        // there, whose exec the pipe tells as for a copying emulator.
        child = fork();
        if (child == 0)
            _exit(child_run(&plan));
#else
        // Returns once the child has exec'd or ended.
        child = clone(child_run, stack.top(), CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
#endif
    }
    int clone_err = errno;
    close(null_fd);
    close(error_pipe[1]);
    if (child < 0) {
        close(error_pipe[0]);
        errno = clone_err;
        return -1;
    }
    // With the memory shared the child has already exec'd or failed and the plan says which (the
    // pipe is not read then: a process forked meanwhile by another thread may hold its write end).
    // A copied child is waited for on the pipe: its end means the exec.
    if (plan.shared == 0) {
        int piped = 0;
        ssize_t got;
        while ((got = read(error_pipe[0], &piped, sizeof piped)) < 0 && errno == EINTR) {
        }
        if (got == static_cast<ssize_t>(sizeof piped))
            plan.error = piped != 0 ? piped : EINVAL;
    }
    close(error_pipe[0]);
    if (plan.error != 0) {
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        errno = plan.error;
        return -1;
    }
    *pid = child;
    return 0;
}

int platform_spawn_self(const SpawnRequest& request, pid_t* pid) {
    return platform_spawn("/proc/self/exe", request, pid);
}
