// A login attempt's turn under the throttle (see login_attempt.h).
#include "server/session/login_attempt.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "common/gdebug.h"
#include "server/process/child_link.h"

// Puts a login attempt through its delay before the credentials are checked, and reports how it
// ended. The attempt is announced first, and the delay that comes back decides between refusal, an
// immediate check and a wait that watches the socket. After Check the caller must finish with
// login_attempt_checked; a client that leaves during the wait is reported here as withdrawn.
LoginTurn login_attempt_turn(const std::string& peer, const std::string& user, int socket,
                             int* retry_seconds) {
    bool unasked = false;
    const int64_t delay = report_login_attempt(peer.c_str(), user.c_str(), &unasked);
    if (unasked)
        gdebug_printf(GDEBUG_PROCESS, 9,
                      "The listener did not answer in time: the login of %s waits as after counted failures",
                      peer.c_str());
    // A refusal is encoded in the delay value itself, so it is decoded before that value is used
    // as milliseconds.
    if (ipc_login_refused(delay)) {
        if (retry_seconds != nullptr)
            *retry_seconds = ipc_login_retry_seconds(delay);
        return LoginTurn::Refused;
    }
    if (delay <= 0)
        return LoginTurn::Check;
    gdebug_printf(GDEBUG_PROCESS, 2, "Login of %s waits %lld ms", peer.c_str(),
                  static_cast<long long>(delay));
    if (client_gone_within(socket, delay)) {
        gdebug_printf(GDEBUG_PROCESS, 1, "Client %s left during its login delay", peer.c_str());
        // Nothing was checked: no failure.
        report_login_end(peer.c_str(), user.c_str(), IPC_LOGIN_WITHDRAWN);
        return LoginTurn::ClientGone;
    }
    return LoginTurn::Check;
}

void login_attempt_checked(const std::string& peer, const std::string& user, LoginChecked checked) {
    // Unchecked ends as withdrawn, like a client that left, so only Wrong is reported as failed.
    const int how = checked == LoginChecked::Right   ? IPC_LOGIN_PASSED
                    : checked == LoginChecked::Wrong ? IPC_LOGIN_FAILED
                                                     : IPC_LOGIN_WITHDRAWN;
    report_login_end(peer.c_str(), user.c_str(), how);
}

std::string login_throttled_text(int retry_seconds) {
    return "Too many failed logins - try again in " + std::to_string(retry_seconds) +
           (retry_seconds == 1 ? " second" : " seconds");
}

bool client_gone_within(int socket, int64_t ms) {
    using Clock = std::chrono::steady_clock;
    // The end point is fixed once, so interrupted or repeated polls do not lengthen the wait.
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // Rounding up turns 0.4 ms left into 1, where truncation would give 0 and end the wait
        // early.
        const int64_t left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0)
            return false;
        if (socket < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(left));
            continue;
        }
        // Only the end of the peer's side wakes the wait, not bytes it sends ahead.
        pollfd p{socket, POLLRDHUP, 0};
        // The cap keeps the cast within int: 2,500,000 ms becomes polls of 1,000,000, 1,000,000
        // and 500,000.
        const int rc = poll(&p, 1, static_cast<int>(std::min<int64_t>(left, 1000 * 1000)));
        if (rc > 0)
            return true; // POLLRDHUP, POLLHUP, POLLERR or POLLNVAL: the connection is over
        // An interrupted poll goes round again with the time left; any other error counts as the
        // client being gone.
        if (rc < 0 && errno != EINTR)
            return true;
    }
}
