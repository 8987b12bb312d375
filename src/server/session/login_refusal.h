// A refused login: the log line at the default level (user name, peer, data source and reason,
// never the password). The delay that slows guessing comes before the check (login_attempt.h).
//
// Threads: the session's thread.
#pragma once

#include <string>
#include <string_view>

// The log line's text: the peer's texts cut to 80 characters (the reason to 240) with control
// characters shown as '?'.
std::string login_refusal_text(std::string_view user, std::string_view peer, std::string_view dsn,
                               std::string_view reason);

// Logs the refusal. An empty reason: the refusal has its line already (a data source refused).
void login_refused(std::string_view user, std::string_view peer, std::string_view dsn,
                   std::string_view reason);
