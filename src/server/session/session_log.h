// The lines a session writes for the administrator at the default log level: a data source it
// refused (unknown, not for this user, or needing encryption) and the database connection it
// lost. Names that came from the client are written with their control characters replaced, so
// that a client cannot forge or split a log line.
//
// Threads: the client handler's one session thread.
#pragma once

#include <string>
#include <string_view>

// text cut to max characters, each byte below 0x20 and 0x7f shown as '?' (a line the client
// cannot split or forge).
std::string log_safe_text(std::string_view text, std::size_t max = 80);

// "Data source '%s' refused for user '%s' from %s: %s" (class S, warning).
void log_dsn_refused(const char* dsn, const char* user, const char* reason);
