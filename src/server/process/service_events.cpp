// The listener's own life in the log (see service_events.h).
#include "server/process/service_events.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "common/gdebug.h"
#include "server/process/child_list.h"
#include "server/process/listener.h"
#include "server/process/server_main.h"

// Words the listener's signal events for the log and passes a hangup on to the client handlers.
// The signal thread calls log_hangup with the result of reopening the log, then
// forward_hangup_to_handlers. The stop line comes later, from the main thread after its wait, and
// must precede the closing of the wait lists, which forgets the handlers it counts.
const char* const SRV_READ_AT_START =
    "every new connection is served on the configuration, data-source, user and passwords files and "
    "the [Access] and [Encryption] rules as they stand once an edit's writer has closed them, read and "
    "checked once; the files are read afresh now, and MaxClients, MaxLoginsPerPeer, "
    "LoginFailuresFree, LoginDelay, LoginDelayMax, LoginFailureForget and a removed [Access] or "
    "[Encryption] section or TmpDsn = no count from now on; read only at start (restart to change): "
    "the command line, Service, HttpService, HttpsService, UseKeepAlive, RsaExchangeKeySize, "
    "KeyRefreshInterval, LogFile, LogFlags, Panic, TLSCertChainFile, TLSCertKeyFile and what the "
    "status page shows (the peers it admits are judged by the [Access] rules in force)";

namespace {

const char* signal_name(int sig) {
    switch (sig) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

} // namespace

void log_hangup(int reopened) {
    // With reopened at 0 or below the first %s is empty, so the line still reads "SIGHUP received
    // - still serving".
    gdebug_printf(GDEBUG_PROCESS, 9, "SIGHUP received - %sstill serving; %s",
                  reopened > 0 ? "log file reopened, " : "", SRV_READ_AT_START);
}

// Any value but SIGUSR1 is logged as SIGUSR2, so callers must pass one of these two.
void log_unused_signal(int sig) {
    gdebug_printf(GDEBUG_PROCESS, 9, "%s received - not used by this server, ignored (SIGTERM stops it)",
                  sig == SIGUSR1 ? "SIGUSR1" : "SIGUSR2");
}

void log_stop_request(int sig) {
    gdebug_printf(GDEBUG_PROCESS, 0,
                  "Vrex ODBCD %s stopping on %s with %d client session(s) running; they end with it",
                  SRV_VERSION, signal_name(sig), child_count_all() + sessions_in_listener());
}

int forward_hangup_to_handlers() {
    // Counts successful sends only: of three records, one with handle -1 and one whose send fails,
    // the result is 1.
    int sent = 0;
    // By the process descriptor: a handler that has just ended leaves its number to no other.
    for (ChildRecord* child = first_child(); child != nullptr; child = next_child(child))
        if (child->process_handle >= 0 &&
            syscall(SYS_pidfd_send_signal, child->process_handle, SIGHUP, nullptr, 0) == 0)
            ++sent;
    // The loop has no early exit, so the unlock is reached even for an empty list; a return added
    // inside it would leave the list locked.
    unlock_child_list();
    return sent;
}
