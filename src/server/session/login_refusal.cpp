// A refused login's log line (see login_refusal.h).
#include "server/session/login_refusal.h"

#include "common/gdebug.h"
#include "server/session/session_log.h"

std::string login_refusal_text(std::string_view user, std::string_view peer, std::string_view dsn,
                               std::string_view reason) {
    return "Login failed: user '" + log_safe_text(user) + "' from " + log_safe_text(peer) +
           ", data source '" + log_safe_text(dsn) + "': " + log_safe_text(reason);
}

void login_refused(std::string_view user, std::string_view peer, std::string_view dsn,
                   std::string_view reason) {
    gdebug_printf(GDEBUG_PROCESS, 0, "%s", login_refusal_text(user, peer, dsn, reason).c_str());
}
