// A refused login's log line (see login_refusal.h).
#include "server/session/login_refusal.h"

#include "common/gdebug.h"
#include "server/session/session_log.h"

namespace {

// The reason is the server's own text, which may carry a note for the administrator after the
// client's text.
constexpr std::size_t kReasonMax = 240;

} // namespace

std::string login_refusal_text(std::string_view user, std::string_view peer, std::string_view dsn,
                               std::string_view reason) {
    return "Login failed: user '" + log_safe_text(user) + "' from " + log_safe_text(peer) +
           ", data source '" + log_safe_text(dsn) + "': " + log_safe_text(reason, kReasonMax);
}

void login_refused(std::string_view user, std::string_view peer, std::string_view dsn,
                   std::string_view reason) {
    if (!reason.empty())
        gdebug_printf(GDEBUG_PROCESS, 0, "%s", login_refusal_text(user, peer, dsn, reason).c_str());
}
