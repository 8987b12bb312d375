// The limits on client handlers at once (see handler_limit.h).
#include "server/process/handler_limit.h"

#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "common/gdebug.h"
#include "common/tcputil.h"

namespace {

// Long enough for any numeric address, an IPv6 zone included.
constexpr int ADDRESS_TEXT = 64;

// "2001:db8::5 (2001:db8::/64)" when the group is more than the address itself.
std::string who(const std::string& address, const std::string& group) {
    // Without an address the group is left out as well.
    if (address.empty())
        return "unknown peer";
    return group == address ? address : address + " (" + group + ")";
}

} // namespace

int handler_limit_for(int setting, long long file_limit) {
    // Clamped while still a long long, before the narrowing to int. An unlimited file limit
    // arrives as LLONG_MAX and ends at INT_MAX at most; a file limit below the reserve gives a
    // negative number and ends at 1, so one handler is still allowed.
    const long long held = (file_limit - HANDLER_FD_RESERVE) / HANDLER_FDS;
    const int most = static_cast<int>(std::clamp(held, 1LL, static_cast<long long>(INT_MAX)));
    // More handlers than the descriptors hold would only turn connections away at the start of
    // their handlers, one log line each, instead of at the limit.
    return setting > 0 ? std::min(setting, most) : most;
}

// This is the soft limit, the one the system enforces on the process. When it cannot be read, 1024
// is assumed.
long long process_file_limit() {
    struct rlimit limit = {};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    return limit.rlim_cur == RLIM_INFINITY ? LLONG_MAX : static_cast<long long>(limit.rlim_cur);
}

int handler_limit(int setting) {
    return handler_limit_for(setting, process_file_limit());
}

void log_handler_limit(int setting) {
    const long long files = process_file_limit();
    const int limit = handler_limit_for(setting, files);
    // True only for a positive setting that was cut down. With a setting of 0 or less the limit is
    // worked out automatically and is at least 1, so nothing is logged.
    if (setting > limit)
        gdebug_printf(
            GDEBUG_PROCESS, 0,
            "MaxClients = %d is more than the file limit of %lld descriptors holds - at most %d client "
            "handlers at once",
            setting, files, limit);
}

// A positive setting is used as it is, even above the handler limit. Otherwise the peer gets a
// share of the handler limit, which the lower bound keeps at 1 or more when the division gives 0.
int peer_login_limit(int setting, int handler_limit) {
    if (setting > 0)
        return setting;
    return std::clamp(handler_limit / PEER_LOGINS_AUTO_SHARE, 1, PEER_LOGINS_AUTO_MAX);
}

// The logs are named one by one, so a log added to RefusalLogs must be added here and in Reset
// too; otherwise its held-back count would not be flushed or cleared with the others.
void RefusalLogs::Flush(int64_t now_ms, bool force) {
    over_limit.Flush(now_ms, force);
    over_peer_limit.Flush(now_ms, force);
    accept_failed.Flush(now_ms, force);
    start_failed.Flush(now_ms, force);
    handler_failed.Flush(now_ms, force);
    config_invalid.Flush(now_ms, force);
    dsn_invalid.Flush(now_ms, force);
    config_unsettled.Flush(now_ms, force);
    config_unreadable.Flush(now_ms, force);
}

void RefusalLogs::Reset() {
    over_limit.Reset();
    over_peer_limit.Reset();
    accept_failed.Reset();
    start_failed.Reset();
    handler_failed.Reset();
    config_invalid.Reset();
    dsn_invalid.Reset();
    config_unsettled.Reset();
    config_unreadable.Reset();
}

// The counts are the caller's snapshot; no lock is taken and nothing is reserved here. With a
// limit of 5, a count of 4 is admitted and a count of 5 refused.
bool handler_admitted(RefusalLogs& logs, int64_t now_ms, const std::string& address, const std::string& group,
                      const AdmissionCounts& counts) {
    char line[256];
    // The peer's own limit is tested first, so a connection over both limits is logged once,
    // against the peer.
    if (counts.peer_pending >= counts.peer_limit) {
        std::snprintf(line, sizeof line,
                      "Too many connections not logged in from %s (limit %d) - dropping connection",
                      who(address, group).c_str(), counts.peer_limit);
        logs.over_peer_limit.Event(now_ms, line);
        return false;
    }
    if (counts.running >= counts.limit) {
        // snprintf cuts a longer text to fit the buffer and still terminates it.
        std::snprintf(line, sizeof line, "Too many client handlers (limit %d) - dropping connection from %s",
                      counts.limit, address.empty() ? "unknown peer" : address.c_str());
        logs.over_limit.Event(now_ms, line);
        return false;
    }
    return true;
}

// An empty result means the address could not be had; handler_admitted then writes "unknown peer"
// in its place.
std::string numeric_peer_address(int socket) {
    char address[ADDRESS_TEXT] = "";
    if (net_peer_addr(socket, NET_ADDR_NUMERICHOST | NET_ADDR_NOSERV, nullptr, address, sizeof address) ==
        nullptr)
        return "";
    return address;
}
