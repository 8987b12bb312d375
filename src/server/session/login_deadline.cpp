// The deadline of the handshake and login (see login_deadline.h).
#include "server/session/login_deadline.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "common/gdebug.h"

LoginDeadline::LoginDeadline(int socket, int seconds, std::string peer, Ends ends)
    : socket_(socket), peer_(std::move(peer)), ends_(ends) {
    if (seconds <= 0 || socket < 0)
        return;
    if (const int rc = watcher_.Start([this, seconds] { Watch(seconds); }))
        gdebug_printf(GDEBUG_PROCESS, 0, "Cannot watch the login deadline of %s, %d: %s", peer_.c_str(), rc,
                      gdebug_syserr_text(static_cast<unsigned>(rc)));
}

LoginDeadline::~LoginDeadline() {
    Disarm();
}

void LoginDeadline::Disarm() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        disarmed_ = true;
    }
    wake_.notify_all();
    watcher_.Join();
}

bool LoginDeadline::Expired() {
    std::lock_guard<std::mutex> hold(lock_);
    return expired_;
}

void LoginDeadline::Watch(int seconds) {
    std::unique_lock<std::mutex> hold(lock_);
    if (wake_.wait_for(hold, std::chrono::seconds(seconds), [this] { return disarmed_; }))
        return;
    expired_ = true;
    gdebug_printf(GDEBUG_PROCESS, 0, "No login from %s within %d seconds - closing connection", peer_.c_str(),
                  seconds);
    // The session's blocked read returns; it ends as for a peer that closed.
    shutdown(socket_, SHUT_RDWR);
    if (ends_ != Ends::Process)
        return;
    // A session that waits on something else (a database host that never answers) does not see
    // the closing; its process holds a place among the listener's handlers until it ends.
    if (wake_.wait_for(hold, std::chrono::milliseconds(END_GRACE_MS), [this] { return disarmed_; }))
        return;
    gdebug_printf(GDEBUG_PROCESS, 0, "Login of %s still busy after the deadline - ending the client handler",
                  peer_.c_str());
    _exit(EXIT_CODE);
}
