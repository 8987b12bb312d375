// Waiting for a file (see file_wait.h).
#include "support/file_wait.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace vrex_test {

namespace {

// Waits for a path by watching its directory with inotify and asking stat after each wake-up.
// Events only say that something in the directory changed; file_exists alone decides the result.
// The directory must already exist, or the watch fails and the wait returns false.
bool file_exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Milliseconds left until deadline, at least 0.
int remaining_ms(std::chrono::steady_clock::time_point deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A negative time-out would make poll wait without limit, so a passed deadline becomes 0.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

bool wait_for_path(const std::string& path, int guard_ms, int stop_fd) {
    std::string dir = ".", name = path;
    if (auto slash = path.rfind('/'); slash != std::string::npos) {
        // "/tmp/a/port" watches "/tmp/a", "/port" watches "/", and a bare "port" watches ".".
        dir = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
    int ifd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (ifd < 0)
        return false;
    bool found = false;
    if (inotify_add_watch(ifd, dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE) >= 0) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(guard_ms);
        // Checked after the watch is in place, so a file written in between is not missed.
        found = file_exists(path);
        while (!found) {
            // poll skips a negative descriptor, so a stop_fd of -1 needs no case of its own.
            struct pollfd fds[2] = {{ifd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
            int n = ::poll(fds, 2, remaining_ms(deadline));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            if (fds[0].revents & POLLIN) {
                alignas(struct inotify_event) char buf[4096];
                // Empties the queue, since leftover events would make the next poll return at
                // once. The descriptor is non-blocking, so the last read fails instead of hanging.
                while (::read(ifd, buf, sizeof buf) > 0) {
                }
            }
            // Looked up before stop_fd is considered, so a file written just before the writer
            // ended still counts.
            found = file_exists(path);
            if (!found && (fds[1].revents & POLLIN))
                break; // the writer ended without it
        }
    }
    ::close(ifd);
    return found;
}

} // namespace vrex_test
