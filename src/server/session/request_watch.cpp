// The watch over a session's requests for a client that hangs up (see request_watch.h).
#include "server/session/request_watch.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "common/gdebug.h"
#include "platform/ipc.h"

RequestWatch::RequestWatch(int socket, std::string peer, std::string user, Ends ends)
    : socket_(socket), peer_(std::move(peer)), user_(std::move(user)), ends_(ends) {
    if (socket_ >= 0 && (wake_ = platform_event_create()) < 0)
        CannotWatch(errno);
}

void RequestWatch::CannotWatch(int err) {
    gdebug_printf(GDEBUG_PROCESS, 0, "Cannot watch client %s (user %s) for a hang-up, %d: %s", peer_.c_str(),
                  user_.c_str(), err, gdebug_syserr_text(static_cast<unsigned>(err)));
}

RequestWatch::~RequestWatch() {
    stop_.store(true);
    if (wake_ < 0)
        return;
    platform_event_set(wake_);
    watcher_.Join();
    close(wake_);
}

void RequestWatch::Begin() {
    if (wake_ >= 0 && !watcher_.Joinable()) {
        if (const int rc = watcher_.Start([this] { Watch(); })) {
            CannotWatch(rc);
            close(wake_);
            wake_ = -1;
        }
    }
    busy_.store(true);
    // Both sides store before they load: either the watcher sees the request, or this sees the
    // hang-up and wakes it.
    if (hungUp_.load())
        platform_event_set(wake_);
}

bool RequestWatch::AwaitHangUp() {
    // Only the end of the client's side counts, not bytes it sends ahead; no time-out, since the
    // event is signalled when the watch ends.
    pollfd p[2] = {{wake_, POLLIN, 0}, {socket_, POLLRDHUP, 0}};
    for (;;) {
        const int rc = poll(p, 2, -1);
        if (stop_.load())
            return false;
        if (rc > 0 && p[1].revents != 0)
            return true;
        // A failing poll cannot watch; it is taken as a failed connection.
        if (rc < 0 && errno != EINTR)
            return true;
    }
}

void RequestWatch::Sleep(int ms) {
    platform_event_wait(wake_, ms);
    platform_event_reset(wake_);
}

void RequestWatch::Watch() {
    if (!AwaitHangUp())
        return;
    // Gone between requests: the session's own read ends it. A request that starts meanwhile (its
    // bytes came before the hang-up) is abandoned once seen.
    hungUp_.store(true);
    while (!busy_.load()) {
        if (stop_.load())
            return;
        Sleep(-1);
    }
    if (!stop_.load())
        Abandon();
}

void RequestWatch::Abandon() {
    gdebug_printf(GDEBUG_PROCESS, 0, "Client %s (user %s) hung up during a request - abandoning it",
                  peer_.c_str(), user_.c_str());
    // The session's next read or send fails: it ends as soon as the request returns.
    shutdown(socket_, SHUT_RDWR);
    abandoned_ = true;
    if (ends_ != Ends::Process)
        return;
    // The request's return ends the session and so the watch; only a request still running at
    // the deadline is left here.
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::milliseconds(END_GRACE_MS);
    for (;;) {
        if (stop_.load() || !busy_.load())
            return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0)
            break;
        Sleep(static_cast<int>(left));
    }
    gdebug_printf(
        GDEBUG_PROCESS, 0,
        "Request of %s (user %s) still running after its client hung up - ending the client handler",
        peer_.c_str(), user_.c_str());
    _exit(EXIT_CODE);
}
