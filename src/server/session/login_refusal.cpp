// A refused login's log line and delay (see login_refusal.h).
#include "server/session/login_refusal.h"

#include <chrono>
#include <thread>

#include "common/gdebug.h"
#include "server/process/child_link.h"

namespace {

constexpr std::size_t kShownMax = 80;

// A text from the peer as the log shows it: one line, cut.
std::string shown(std::string_view text) {
    std::string out(text.substr(0, kShownMax));
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return out;
}

} // namespace

std::string login_refusal_text(std::string_view user, std::string_view peer, std::string_view dsn,
                               std::string_view reason) {
    return "Login failed: user '" + shown(user) + "' from " + shown(peer) + ", data source '" + shown(dsn) +
           "': " + shown(reason);
}

void login_refused(std::string_view user, std::string_view peer, std::string_view dsn,
                   std::string_view reason) {
    gdebug_printf(GDEBUG_PROCESS, 0, "%s", login_refusal_text(user, peer, dsn, reason).c_str());
    const std::string address(peer);
    const int64_t delay = report_failed_login(address.c_str());
    // The refusal goes out only when the delay is over: a peer trying password after password
    // waits longer each time.
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
}
