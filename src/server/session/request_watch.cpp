// The watch over a session's requests for a client that hangs up (see request_watch.h).
#include "server/session/request_watch.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "common/gdebug.h"

namespace {

// Whether the peer has hung up (or the connection failed): only the end of its side counts, not
// bytes it sends ahead. Waits up to ms.
bool hung_up(int socket, int ms) {
    pollfd p{socket, POLLRDHUP, 0};
    const int rc = poll(&p, 1, ms);
    return rc > 0 || (rc < 0 && errno != EINTR);
}

} // namespace

RequestWatch::RequestWatch(int socket, std::string peer, std::string user, Ends ends)
    : socket_(socket), peer_(std::move(peer)), user_(std::move(user)), ends_(ends) {
    if (socket_ >= 0)
        watcher_ = std::thread([this] { Watch(); });
}

RequestWatch::~RequestWatch() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    }
    wake_.notify_all();
    if (watcher_.joinable())
        watcher_.join();
}

void RequestWatch::Watch() {
    std::unique_lock<std::mutex> hold(lock_);
    while (!stop_) {
        hold.unlock();
        const bool gone = hung_up(socket_, POLL_MS);
        hold.lock();
        if (stop_ || !gone)
            continue;
        // Gone between requests: the session's own read ends it. A request that starts meanwhile
        // (its bytes came before the hang-up) is abandoned once seen.
        while (!stop_ && !busy_.load(std::memory_order_acquire))
            wake_.wait_for(hold, std::chrono::milliseconds(POLL_MS));
        if (!stop_)
            Abandon(hold);
        return;
    }
}

void RequestWatch::Abandon(std::unique_lock<std::mutex>& hold) {
    gdebug_printf(GDEBUG_PROCESS, 0, "Client %s (user %s) hung up during a request - abandoning it",
                  peer_.c_str(), user_.c_str());
    // The session's next read or send fails: it ends as soon as the request returns.
    shutdown(socket_, SHUT_RDWR);
    abandoned_ = true;
    if (ends_ != Ends::Process)
        return;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(END_GRACE_MS);
    while (!stop_ && busy_.load(std::memory_order_acquire))
        if (wake_.wait_until(hold, until) == std::cv_status::timeout)
            break;
    if (stop_ || !busy_.load(std::memory_order_acquire))
        return;
    gdebug_printf(
        GDEBUG_PROCESS, 0,
        "Request of %s (user %s) still running after its client hung up - ending the client handler",
        peer_.c_str(), user_.c_str());
    _exit(EXIT_CODE);
}
