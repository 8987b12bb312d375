// A running vrexdll: started with the block's segment and events inherited under their numbers,
// called with a bounded wait on the reply event and the host's process descriptor together (so a
// host that dies mid-call fails the call at once), ended by the exit event or by a kill, reaped.
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ipc.h"
#include "platform/pidfd.h"
#include "platform/spawn.h"
#include "zvcall/zvcall.h"

namespace zvcall {

namespace {

// Runs one child process at a time and tracks it by pidfd_: running() holds from a successful
// start until wait_exit reaps the child, closes the descriptor and stores the exit code. A death
// noticed in call, an orderly end and a kill all go through wait_exit, so that state changes in
// one place. The order is start, then calls one after another, then end; the destructor kills a
// child that still runs. Call deadlines use the monotonic clock, so setting the system time
// neither stretches nor shortens a wait.
int64_t now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

Host::~Host() {
    if (running())
        kill();
}

int Host::start(const CallBlock& block, const HostOptions& options) {
    if (running() || block.segment_fd() < 0) {
        error_ = "host running already, or no block";
        return ZV_ERR_ARGUMENT;
    }
    SpawnRequest req;
    req.args.push_back(options.program);
    if (options.use_args)
        req.args.insert(req.args.end(), options.args.begin(), options.args.end());
    else
        req.args.push_back(std::to_string(block.segment_fd()) +
                           (block.layout() == Layout::Bits64 ? ":64" : ":32"));
    req.std_fds[1] = options.stdout_fd >= 0 ? options.stdout_fd : STDOUT_FILENO;
    req.std_fds[2] = options.stderr_fd >= 0 ? options.stderr_fd : STDERR_FILENO;
    // The child finds these descriptors by number, from its argument and the block's header, so
    // the numbers must survive the spawn.
    req.keep_fds = {block.segment_fd(), block.exit_event(), block.reply_event(), block.call_event()};
    exit_code_ = -1;
    if (platform_spawn(options.program.c_str(), req, &pid_) != 0) {
        error_ = "cannot start " + options.program + ": " + std::strerror(errno);
        return ZV_ERR_SYSTEM;
    }
    pidfd_ = platform_pidfd_open(pid_);
    if (pidfd_ < 0) {
        error_ = std::string("process descriptor: ") + std::strerror(errno);
        ::kill(pid_, SIGKILL);
        return ZV_ERR_SYSTEM;
    }
    return ZV_OK;
}

int Host::call(CallBlock& block, int timeout_ms) {
    if (!running()) {
        error_ = "no host runs";
        return ZV_ERR_HOST_ENDED;
    }
    // A reply left from a call that timed out must not answer this one.
    if (platform_event_reset(block.reply_event()) != 0 || platform_event_set(block.call_event()) != 0) {
        error_ = std::string("event: ") + std::strerror(errno);
        return ZV_ERR_SYSTEM;
    }
    // Fixed once, so that a poll interrupted by a signal waits only for the rest: of 60000 ms, an
    // interruption after 20000 leaves 40000.
    int64_t deadline = now_ms() + timeout_ms;
    for (;;) {
        pollfd fds[2] = {{block.reply_event(), POLLIN, 0}, {pidfd_, POLLIN, 0}};
        int64_t left = deadline - now_ms();
        int n = poll(fds, 2, left > 0 ? static_cast<int>(left) : 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error_ = std::string("poll: ") + std::strerror(errno);
            return ZV_ERR_SYSTEM;
        }
        // Tested before the process descriptor: a host that replied and then ended has still
        // answered this call.
        if (fds[0].revents & POLLIN) {
            platform_event_reset(block.reply_event());
            return ZV_OK;
        }
        if (fds[1].revents != 0) {
            int code;
            wait_exit(0, &code);
            error_ = "the host ended during the call (exit code " + std::to_string(code) + ")";
            return ZV_ERR_HOST_ENDED;
        }
        // The host is left running and may still reply later; the reset at the start of the next
        // call drops a reply that has come by then.
        if (n == 0) {
            error_ = "no reply within " + std::to_string(timeout_ms) + " ms";
            return ZV_ERR_TIMEOUT;
        }
    }
}

int Host::wait_exit(int timeout_ms, int* code) {
    *code = exit_code_;
    // Once the host is reaped, the stored code is given again without waiting; a host that never
    // ran has -1 and yields ZV_ERR_HOST_ENDED.
    if (!running())
        return exit_code_ >= 0 ? ZV_OK : ZV_ERR_HOST_ENDED;
    int rc = platform_pidfd_wait(pidfd_, timeout_ms);
    if (rc == 0)
        return ZV_ERR_TIMEOUT;
    PlatformExit how;
    if (rc < 0 || platform_pidfd_reap(pidfd_, &how) != 1) {
        error_ = std::string("reaping the host: ") + std::strerror(errno);
        return ZV_ERR_SYSTEM;
    }
    close(pidfd_);
    pidfd_ = -1;
    // A host ended by SIGKILL, signal 9, is stored as 137.
    exit_code_ = how.signaled ? 128 + how.code : how.code;
    *code = exit_code_;
    return ZV_OK;
}

int Host::end(const CallBlock& block, int timeout_ms) {
    if (!running())
        return ZV_ERR_HOST_ENDED;
    if (platform_event_set(block.exit_event()) != 0) {
        error_ = std::string("exit event: ") + std::strerror(errno);
        return ZV_ERR_SYSTEM;
    }
    int code;
    int rc = wait_exit(timeout_ms, &code);
    // kill also reaps the host, which sets exit_code(), but the caller still gets ZV_ERR_TIMEOUT.
    if (rc == ZV_ERR_TIMEOUT) {
        error_ = "the host did not end on the exit event";
        kill();
    }
    return rc;
}

int Host::kill() {
    if (!running())
        return ZV_ERR_HOST_ENDED;
    ::kill(pid_, SIGKILL);
    int code;
    return wait_exit(-1, &code);
}

} // namespace zvcall
