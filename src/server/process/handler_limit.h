// The limits on client handlers at once. Each handler costs the listener descriptors (its process
// handle and its output pipe) while it runs, so without a limit idle connections could use up the
// listener's file limit and lock out every real login; and since one peer could still take every
// place within that limit, the handlers of one peer that have not logged in yet have a limit of
// their own. A connection over either limit is closed at once. The refusals are logged, each kind
// at most once per interval with the count of those not logged one by one, so a flood of
// connections cannot flood the log.
//
// Threads: the listener's poll thread; RefusalLogs also from the thread that stops the listener.
#pragma once

#include <cstdint>
#include <string>

#include "common/gdebug.h"
#include "server/process/rate_limited_log.h"

// Descriptors the listener keeps for itself (listen sockets, log, segment, status pages, a
// handler being started) before any are counted for running handlers.
inline constexpr long long HANDLER_FD_RESERVE = 64;
// Descriptors one running handler costs the listener, with room for one being started.
inline constexpr long long HANDLER_FDS = 3;
// The per-peer limit when not set: this part of the handler limit, and at most this many.
inline constexpr int PEER_LOGINS_AUTO_SHARE = 4;
inline constexpr int PEER_LOGINS_AUTO_MAX = 32;
// Refusals of one kind are logged at most this often.
inline constexpr int64_t REFUSAL_LOG_INTERVAL_MS = 60000;

// The limit: what file_limit descriptors hold (at least 1), or the setting when above 0 and not
// more than that.
int handler_limit_for(int setting, long long file_limit);
// The limit for this process's current file limit.
int handler_limit(int setting);
// Logs at start that the setting is more than the file limit holds, when it is.
void log_handler_limit(int setting);
// The limit on one peer's handlers that have not logged in: the setting when above 0, else a
// quarter of the handler limit, at least 1 and at most PEER_LOGINS_AUTO_MAX.
int peer_login_limit(int setting, int handler_limit);

// The listener's log lines of what it turns away, one rate-limited line per kind.
struct RefusalLogs {
    RateLimitedLog over_limit{GDEBUG_PROCESS, 0, REFUSAL_LOG_INTERVAL_MS};
    RateLimitedLog over_peer_limit{GDEBUG_PROCESS, 0, REFUSAL_LOG_INTERVAL_MS};
    RateLimitedLog accept_failed{GDEBUG_PROCESS, 0, REFUSAL_LOG_INTERVAL_MS};
    // A handler that could not be started (no descriptor for its pipe, thread or process).
    RateLimitedLog start_failed{GDEBUG_PROCESS, 0, REFUSAL_LOG_INTERVAL_MS};
    // A handler that ended with a failure code (refused at start, a failed handshake): a burst of
    // such connections would otherwise cost a line each. A handler ended by a signal is not
    // counted here: that is rare and serious, and each is logged.
    RateLimitedLog handler_failed{GDEBUG_PROCESS, 0, REFUSAL_LOG_INTERVAL_MS};
    // A handler that found the configuration files invalid (edited while the server runs): only
    // the handler whose refusal this line tells logs its reasons, so a broken edit costs the log
    // one set of reasons per interval however many connections come.
    RateLimitedLog config_invalid{GDEBUG_PROCESS, 0, REFUSAL_LOG_INTERVAL_MS};
    // The same for a data source whose section an edit broke, one line per data source.
    KeyedRateLimitedLog dsn_invalid{GDEBUG_PROCESS, 0, REFUSAL_LOG_INTERVAL_MS};
    // A connection served on the files checked before, since a file is still being written.
    RateLimitedLog config_unsettled{GDEBUG_PROCESS, 0, REFUSAL_LOG_INTERVAL_MS};
    // The same for a file that could not be read (another process's write lease on it, say).
    RateLimitedLog config_unreadable{GDEBUG_PROCESS, 0, REFUSAL_LOG_INTERVAL_MS};
    // The counts held back, once their interval has passed (with force: at once).
    void Flush(int64_t now_ms, bool force = false);
    void Reset();
};

// What a new connection is measured against.
struct AdmissionCounts {
    int running = 0;      // client handlers running
    int limit = 1;        // handler_limit
    int peer_pending = 0; // those of the connection's peer group (peer_group.h) not logged in yet
    int peer_limit = 1;   // peer_login_limit
};

// Whether a new connection from the peer at address (numeric; empty when unknown) in group may
// have a handler; when not, logs the refusal (the caller closes the socket).
bool handler_admitted(RefusalLogs& logs, int64_t now_ms, const std::string& address, const std::string& group,
                      const AdmissionCounts& counts);

// The numeric address of a connected socket's peer, or "" when it has none (already gone).
std::string numeric_peer_address(int socket);
