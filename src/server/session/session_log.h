// The lines a session writes for the administrator at the default log level: a data source it
// refused (unknown, not for this user, or needing encryption) and the database connection it
// lost. Names that came from the client are written with their control characters replaced, so
// that a client cannot forge or split a log line.
//
// Threads: the client handler's one session thread.
#pragma once

#include <string>

// text cut to max characters, each byte below 0x20 and 0x7f shown as '?'.
std::string log_safe_text(const char* text, std::size_t max = 80);

// "Data source '%s' refused for user '%s' from %s: %s" (class S, warning).
void log_dsn_refused(const char* dsn, const char* user, const char* reason);
