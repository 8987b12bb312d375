// Runs a child to its end (see run_to_end.h).
#include "support/run_to_end.h"

#include <signal.h>
#include <unistd.h>

#include "platform/pidfd.h"

namespace vrex_test {

// Spawns the child, waits on its process descriptor up to the guard time, kills it if that wait
// does not report the end, and then reaps it.
int run_to_end(const std::string& path, const SpawnRequest& req, int guard_ms) {
    pid_t pid = -1;
    if (platform_spawn(path.c_str(), req, &pid) != 0)
        return -1;
    int code = -1;
    int pidfd = platform_pidfd_open(pid);
    if (platform_pidfd_wait(pidfd, guard_ms) != 1)
        kill(pid, SIGKILL);
    PlatformExit how;
    platform_pidfd_wait(pidfd, -1);
    // Without a normal exit code stays -1, which covers a child killed above.
    if (platform_pidfd_reap(pidfd, &how) == 1 && !how.signaled)
        code = how.code;
    close(pidfd);
    return code;
}

} // namespace vrex_test
