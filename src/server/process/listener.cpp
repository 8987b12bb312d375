// run_listener: the listener's set-up (segment, key pair, channel, listen sockets) and its poll
// loop with the key pair's renewal; listener_cleanup.
#include "server/process/listener.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/gdebug.h"
#include "common/tcputil.h"
#include "engine/util/panic.h"
#include "platform/ipc.h"
#include "server/config/config.h"
#include "server/http/http.h"
#include "server/http/http_server.h"
#include "server/process/handler_limit.h"
#include "server/process/key_area.h"
#include "server/process/listener_config.h"
#include "server/process/listener_sockets.h"
#include "server/process/listener_state.h"
#include "server/process/rate_limited_log.h"
#include "server/process/service_host.h"
#include "server/session/vrex_binding.h"

namespace {

// Poll rounds per minute of KeyRefreshInterval.
constexpr int ROUNDS_PER_MINUTE = 60;
constexpr int POLL_MS = 1000;

int fail_errno(const char* format, int err) {
    gdebug_printf(GDEBUG_PROCESS, 0, format, static_cast<unsigned>(err),
                  gdebug_syserr_text(static_cast<unsigned>(err)));
    return 1;
}

int terminating() {
    gdebug_printf(GDEBUG_PROCESS, 0, "Vrex ODBC server terminating");
    return 1;
}

// The trace levels in force, as a flag text ("D3X1"); empty when every letter is off.
std::string current_trace_flags() {
    constexpr int MAX_LEVEL = 9;
    std::string flags;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        int level = 0;
        while (level < MAX_LEVEL && gdebug_enabled(letter, level + 1))
            ++level;
        if (level > 0)
            flags += std::string(1, letter) + static_cast<char>('0' + level);
    }
    return flags;
}

// The option words every client handler gets: the configuration file when not the default one,
// the trace flags when set, and how its output reaches the log.
std::vector<std::string> handler_options(const Config& config, FILE* log) {
    std::vector<std::string> options;
    if (const char* file = config.ConfigFileArg()) {
        options.push_back("-c");
        options.push_back(file);
    }
    std::string flags = current_trace_flags();
    if (!flags.empty()) {
        options.push_back("-d");
        options.push_back(flags);
    }
    if (log != nullptr)
        options.push_back((log == stdout || log == stderr) && isatty(fileno(log)) ? "-L" : "-l");
    return options;
}

// The segment with the key pair when the crypto layer is there, and the channel's two events.
int setup_segment(const Config& config) {
    ListenerState& state = listener_state();
    EncBlobPtr private_key, public_key;
    bool crypto = vrex_enc__available();
    if (crypto && vrex_enc__rsa_genkey(config.rsa_exchange_key_size(), &private_key, &public_key) != 0)
        return 1;
    const char* what = "";
    if (segment_create(&state.segment, private_key.get(), public_key.get(), &what) != 0) {
        int err = errno;
        if (std::strcmp(what, "map") == 0)
            return fail_errno("Unable to map shared memory segment, errno %u: %s", err);
        if (std::strcmp(what, "mutex") == 0)
            return fail_errno("Unable to create shared memory semaphore, errno %u: %s", err);
        return fail_errno("Unable to create shared memory segment, errno %u: %s", err);
    }
    if (state.segment.key_area != nullptr)
        gdebug_printf(GDEBUG_PROCESS, 2, "Initialized crypto subsystem.");
    state.parent_event = platform_event_create();
    if (state.parent_event < 0)
        return fail_errno("Unable to create shared memory parent event, errno %u: %s", errno);
    state.child_event = platform_event_create();
    if (state.child_event < 0)
        return fail_errno("Unable to create shared memory child event, errno %u: %s", errno);
    state.segment.header->parent_event = static_cast<uint64_t>(state.parent_event);
    state.segment.header->child_event = static_cast<uint64_t>(state.child_event);
    return 0;
}

void renew_key_pair(const Config& config) {
    gdebug_printf(GDEBUG_PROCESS, 2, "Refreshing RSA private/public key pair.");
    EncBlobPtr private_key, public_key;
    if (vrex_enc__rsa_genkey(config.rsa_exchange_key_size(), &private_key, &public_key) != 0 ||
        key_area_renew(listener_state().segment.key_area, *private_key, *public_key) != 0)
        PANIC("failed to generate RSA private/public key pair");
}

int open_sockets(ListenSockets* sockets, const Config& config, const char* service, const char* http_service,
                 const char* https_service) {
    if (open_service(sockets, SERVICE_ODBC, service, config.service()) != 0)
        return -1;
    if (*http_service != '\0' &&
        open_service(sockets, SERVICE_HTTP, http_service, config.http_service()) != 0)
        return -1;
    if (*https_service != '\0' && http_tls_ready() &&
        open_service(sockets, SERVICE_HTTPS, https_service, config.https_service()) != 0)
        return -1;
    return 0;
}

} // namespace

int run_listener(const char* service, const char* http_service, const char* https_service, int foreground) {
    Config* config = Vrex::GetConfig();
    if (config == nullptr)
        return terminating();
    net_set_keepalive(config->use_keep_alive());
    char module[PATH_MAX];
    if (readlink("/proc/self/exe", module, sizeof module - 1) < 0)
        return fail_errno("Unable to determine module file name, errno %u: %s", errno);
    FILE* log = gdebug_get_output();
    const std::vector<std::string> command = {"vrexodbcd"};
    const std::vector<std::string> options = handler_options(*config, log);

    // The configuration's guards and limits are the ones in force.
    listener_config_started(*config);
    ListenerState& state = listener_state();
    // A stop asked for while the server was starting holds: nothing is set up for it.
    if (state.stop_requested.load())
        return 0;
    if (state.wake_event.load() < 0)
        state.wake_event = platform_event_create();
    state.refusals.Reset();
    if (setup_segment(*config) != 0)
        return 1;
    // Sessions served on this thread take their keys from the listener's own area.
    child_set_key_area(state.segment.key_area);
    int rc = start_response_thread();
    if (rc != 0) {
        gdebug_printf(GDEBUG_PROCESS, 0, "Unable to create ipc response thread, errno %d: %s", rc,
                      gdebug_syserr_text(static_cast<unsigned>(rc)));
        return 1;
    }
    ListenSockets sockets;
    if (open_sockets(&sockets, *config, service, http_service, https_service) != 0) {
        close_listen_sockets(&sockets);
        return terminating();
    }
    gdebug_printf(GDEBUG_PROCESS, 1, "Vrex ODBC server active");
    if (foreground < 2)
        log_handler_limit(config->max_clients());
    ServiceListening();
    if (const char* port_file = std::getenv("VREXODBCD_PORT_FILE");
        port_file != nullptr && *port_file != '\0')
        if (write_port_file(port_file, sockets) != 0)
            gdebug_printf(GDEBUG_PROCESS, 0, "Unable to write port file %s", port_file);

    // The status page is served on threads of its own: this thread waits on ODBC clients only.
    // The ODBC sockets, then the wake event when there is one.
    int odbc[7] = {};
    int odbc_count = 0;
    std::vector<HttpListenSocket> status;
    for (int i = 0; i < sockets.count; ++i) {
        if (sockets.service[i] == SERVICE_ODBC)
            odbc[odbc_count++] = sockets.socket[i];
        else
            status.push_back(HttpListenSocket{sockets.socket[i], sockets.service[i] == SERVICE_HTTPS});
    }
    if (int err = http_server_start(status); err != 0) {
        close_listen_sockets(&sockets);
        fail_errno("Unable to create status page thread, errno %u: %s", err);
        return terminating();
    }
    const int refresh_rounds = config->key_refresh_interval() * ROUNDS_PER_MINUTE;
    int countdown = refresh_rounds;
    const int wake = state.wake_event.load();
    if (wake >= 0)
        odbc[odbc_count] = wake;
    const int polled = odbc_count + (wake >= 0 ? 1 : 0);
    while (!state.stop_requested.load()) {
        int revents[7] = {};
        if (net_poll(polled, odbc, POLL_MS, revents) > 0) {
            for (int i = 0; i < odbc_count; ++i)
                if (revents[i] != 0 && !state.stop_requested.load())
                    spawn_client_handler(odbc[i], foreground, log, command, options);
            if (polled > odbc_count && revents[odbc_count] != 0)
                platform_event_reset(wake);
        }
        listener_config_poll();
        state.refusals.Flush(rate_limited_log_now_ms());
        if (--countdown <= 0) {
            // A pair nobody has taken yet is as fresh as a new one.
            void* area = state.segment.key_area;
            if (area != nullptr && vrex_enc__available() && key_area_used(area) != 0)
                renew_key_pair(*config);
            countdown = refresh_rounds;
        }
    }
    http_server_stop();
    close_listen_sockets(&sockets);
    return 0;
}

void listener_request_stop() {
    ListenerState& state = listener_state();
    state.stop_requested = true;
    if (int wake = state.wake_event.load(); wake >= 0)
        platform_event_set(wake);
}

void listener_cleanup() {
    ListenerState& state = listener_state();
    // Refusals counted and not yet logged are told before the process ends.
    state.refusals.Flush(rate_limited_log_now_ms(), true);
    stop_response_thread();
    child_set_key_area(nullptr);
    if (state.parent_event >= 0)
        close(state.parent_event);
    if (state.child_event >= 0)
        close(state.child_event);
    state.parent_event = state.child_event = -1;
    segment_release(&state.segment);
    listener_config_reset();
    vrex_enc__cleanup();
    // A listener run again in this process (the in-process tests) starts without the stop.
    state.stop_requested = false;
}

ListenerState& listener_state() {
    static ListenerState state;
    return state;
}
