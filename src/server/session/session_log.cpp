// A session's lines at the default log level (see session_log.h).
#include "server/session/session_log.h"

#include "common/gdebug.h"
#include "server/process/child_link.h"

// Makes text from the client fit for one log line and uses it to report a refused data source with
// the peer's address.
std::string log_safe_text(std::string_view text, std::size_t max) {
    std::string out(text.substr(0, max));
    // The cast keeps bytes from 0x80 up, negative where char is signed, out of the control range.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return out;
}

void log_dsn_refused(const char* dsn, const char* user, const char* reason) {
    const char* peer = child_peer_address();
    gdebug_printf(GDEBUG_SESSION, 9, "Data source '%s' refused for user '%s' from %s: %s",
                  log_safe_text(dsn != nullptr ? dsn : "").c_str(),
                  log_safe_text(user != nullptr ? user : "").c_str(),
                  *peer != '\0' ? peer : "an unregistered peer", reason);
}
