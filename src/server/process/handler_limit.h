// The limit on client handlers at once: each costs the listener descriptors (its process handle
// and its output pipe) while it runs, so without a limit idle connections could use up the
// listener's file limit and lock out every real login. A connection over the limit is closed at
// once and logged.
//
// Threads: the listener's poll thread.
#pragma once

// Descriptors the listener keeps for itself (listen sockets, log, segment, status pages, a
// handler being started) before any are counted for running handlers.
inline constexpr long long HANDLER_FD_RESERVE = 64;
// Descriptors one running handler costs the listener, with room for one being started.
inline constexpr long long HANDLER_FDS = 3;

// The limit: the setting when above 0, else what file_limit descriptors hold (at least 1).
int handler_limit_for(int setting, long long file_limit);
// The limit for this process's current file limit.
int handler_limit(int setting);

// Whether the accepted socket may have a handler while running handlers are counted; when not,
// logs the refusal with the peer's address (the caller closes the socket).
bool handler_admitted(int socket, int running, int limit);
