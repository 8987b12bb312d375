// The configuration as the listener holds it (see listener_config.h).
#include "server/process/listener_config.h"

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

#include "common/gdebug.h"
#include "server/config/config.h"
#include "server/config/config_snapshot.h"
#include "server/config/config_warnings.h"
#include "server/http/http_state.h"
#include "server/process/handler_limit.h"
#include "server/process/listener_state.h"
#include "server/process/rate_limited_log.h"

namespace {

// A start waits this long for a file still being written; a connection never waits.
constexpr int kStartWaitMs = 10000;
constexpr useconds_t kWaitStepUs = 10000;

struct Held {
    std::optional<std::string> path; // -c's, or none for the default file
    int settle_ms = 1000;
    // The snapshot handed to new handlers, its Config and whether it was found valid.
    std::unique_ptr<CfgSnapshot> current;
    std::unique_ptr<Config> current_config;
    bool current_valid = false;
    // The guards in force since the start or the last SIGHUP.
    bool has_access = false;
    bool has_encryption = false;
    // While the current Config is invalid, the last valid one taken since the start: its [Access]
    // rules still judge the status page's peers (null: the start's configuration's do).
    std::unique_ptr<Config> in_force_config;
    int tmp_dsn = CFG_TMPDSN_YES;
};
Held g_held;

std::mutex g_limits_lock;
ListenerLimits g_limits;
std::atomic<bool> g_reload{false};

void set_limits(const Config& config) {
    std::lock_guard<std::mutex> guard(g_limits_lock);
    g_limits.max_clients = config.max_clients();
    g_limits.max_logins_per_peer = config.max_logins_per_peer();
    g_limits.throttle = login_throttle_settings(config);
}

struct Taken {
    std::unique_ptr<CfgSnapshot> snapshot;
    std::unique_ptr<Config> config;
    int rc = 1;
};

// One reading of every file into a new snapshot, checked by a new Config.
Taken take_once() {
    Taken t;
    t.snapshot = CfgSnapshot::Taking(g_held.settle_ms);
    // The ini reader is the status pages' too.
    std::lock_guard<std::mutex> pages(http_page_lock());
    cfg_set_snapshot(t.snapshot.get());
    t.config = std::make_unique<Config>();
    t.rc = t.config->Setup(g_held.path ? g_held.path->c_str() : nullptr);
    cfg_set_snapshot(nullptr);
    if (!t.snapshot->unsettled()) {
        if (int err = t.snapshot->Seal(); err != 0) {
            gdebug_printf('C', 0, "Unable to seal the copy of the configuration files, errno %d: %s", err,
                          gdebug_syserr_text(static_cast<unsigned>(err)));
            t.rc = 1;
        }
    }
    return t;
}

// Takes the files once no writer holds one open, waiting for that at most max_wait_ms: false
// when one still does (told once a minute).
bool take(int max_wait_ms, Taken* out) {
    const int64_t deadline = rate_limited_log_now_ms() + max_wait_ms;
    for (;;) {
        // The files known from the last reading are looked at first: most often the edit is seen
        // there, and no reading is made of a file half-written.
        std::string writing;
        if (!g_held.current || g_held.current->Settled(g_held.settle_ms, &writing)) {
            *out = take_once();
            if (!out->snapshot->unsettled())
                return true;
            writing = out->snapshot->unsettled_path();
        }
        if (rate_limited_log_now_ms() >= deadline) {
            listener_state().refusals.config_unsettled.Event(
                rate_limited_log_now_ms(), "The configuration file '" + writing +
                                               "' is being written: new connections are served on the "
                                               "files checked before until its writer has closed it");
            return false;
        }
        usleep(kWaitStepUs);
    }
}

// The guards in force that the taken files lack: logged, and false.
bool guards_kept(const Config& config) {
    bool kept = true;
    const auto gone = [&](const char* section) {
        gdebug_printf('C', 0,
                      "The [%s] rules in force since the start (or the last SIGHUP) are gone from %s/%s: "
                      "connections are refused until SIGHUP takes the files as they are or the server "
                      "restarts (refused)",
                      section, config.config_dir().c_str(), config.config_file().c_str());
        kept = false;
    };
    if (g_held.has_access && config.access() == nullptr)
        gone("Access");
    if (g_held.has_encryption && config.encryption() == nullptr)
        gone("Encryption");
    // Temporary data sources let a client that has not logged in name the host the server
    // connects to: turning them on is a guard dropped too.
    if (config.tmp_dsn() < g_held.tmp_dsn) {
        gdebug_printf('C', 0,
                      "TmpDsn = %s in force since the start (or the last SIGHUP) is gone from %s/%s: "
                      "connections are refused until SIGHUP takes the files as they are or the server "
                      "restarts (refused)",
                      g_held.tmp_dsn == CFG_TMPDSN_NO ? "no" : "local", config.config_dir().c_str(),
                      config.config_file().c_str());
        kept = false;
    }
    return kept;
}

// What a start warns about (temporary data sources on, users without a password, ...); a data
// source refused for its values stays refused at its connections.
void warn_as_start(Config& config) {
    std::lock_guard<std::mutex> pages(http_page_lock());
    cfg_check_start(config);
}

void edit_taken(Config& config, const CfgSnapshot& taken) {
    std::string files;
    for (const std::string& path : taken.ChangedFrom(g_held.current.get()))
        files += (files.empty() ? "" : ", ") + path;
    gdebug_printf('C', 9, "The configuration files were edited (%s): new connections are served on them",
                  files.empty() ? "their rights or folders" : files.c_str());
    warn_as_start(config);
}

void install(Taken&& t, bool reload) {
    bool valid = t.rc == 0 && (reload || guards_kept(*t.config));
    // The status page judges its peers by the [Access] rules the sessions are served on, from
    // before the edit is said to be taken.
    if (valid)
        http_set_access_config(t.config.get());
    if (valid && reload) {
        g_held.has_access = t.config->access() != nullptr;
        g_held.has_encryption = t.config->encryption() != nullptr;
        g_held.tmp_dsn = t.config->tmp_dsn();
        set_limits(*t.config);
        warn_as_start(*t.config);
        log_handler_limit(t.config->max_clients());
        gdebug_printf(GDEBUG_PROCESS, 9,
                      "SIGHUP: the configuration files were read afresh; MaxClients (%d), MaxLoginsPerPeer, "
                      "LoginFailuresFree, LoginDelay (%d ms), LoginDelayMax, LoginFailureForget and the "
                      "[Access] and [Encryption] sections now hold as written",
                      t.config->max_clients(), t.config->login_delay());
    }
    if (!valid)
        gdebug_printf('C', 0, "Invalid configuration - connection refused until the files are put right%s",
                      reload ? " (SIGHUP: the limits and guards in force are kept)" : "");
    else if (!reload)
        edit_taken(*t.config, *t.snapshot);
    // The old Config goes after the new one has set the environment it keeps (TMP).
    std::unique_ptr<Config> old = std::move(g_held.current_config);
    const bool old_valid = g_held.current_valid;
    g_held.current = std::move(t.snapshot);
    g_held.current_config = std::move(t.config);
    g_held.current_valid = valid;
    // The status page's rules stay those of the last valid Config while this one is not.
    if (valid)
        g_held.in_force_config.reset();
    else if (old && old_valid)
        g_held.in_force_config = std::move(old);
}

void refresh(int max_wait_ms) {
    if (g_held.current && !g_held.current->Changed())
        return;
    Taken t;
    if (take(max_wait_ms, &t))
        install(std::move(t), false);
}

} // namespace

ListenerLimits listener_limits() {
    std::lock_guard<std::mutex> guard(g_limits_lock);
    return g_limits;
}

int listener_config_start(const char* path, std::unique_ptr<Config>* config) {
    http_set_access_config(nullptr);
    g_held = Held();
    if (path != nullptr)
        g_held.path = path;
    // A start reads the files without a settle time (whoever starts the server has just written
    // them); only a file a writer holds open, or one written while it is read, is waited for.
    const int settle_ms = cfg_settle_ms();
    if (settle_ms < 0)
        return 1;
    g_held.settle_ms = 0;
    Taken t;
    const bool taken = take(kStartWaitMs, &t);
    g_held.settle_ms = settle_ms;
    if (!taken) {
        gdebug_printf('C', 0, "The configuration files kept changing while they were read for %d s",
                      kStartWaitMs / 1000);
        return 1;
    }
    // The handlers get the copies the start has read and checked.
    g_held.current = std::move(t.snapshot);
    g_held.current_valid = t.rc == 0;
    *config = std::move(t.config);
    return t.rc;
}

void listener_config_started(const Config& config) {
    if (!g_held.current) {
        // A listener run without the start's reading (in-process): its configuration's files.
        std::unique_ptr<Config> again;
        const char* path = config.ConfigFileArg();
        listener_config_start(path, &again);
        g_held.current_config = std::move(again);
    }
    g_held.has_access = config.access() != nullptr;
    g_held.has_encryption = config.encryption() != nullptr;
    g_held.tmp_dsn = config.tmp_dsn();
    set_limits(config);
}

const CfgSnapshot* listener_config_for_connection() {
    // Served at once on the last complete files: a file being written holds no connection.
    refresh(0);
    if (g_held.current_valid)
        return g_held.current.get();
    listener_state().refusals.config_invalid.Event(rate_limited_log_now_ms(),
                                                   "Connection refused: the configuration files are invalid "
                                                   "(the reasons were logged when they were read)");
    return nullptr;
}

void listener_config_poll() {
    if (!g_reload.exchange(false)) {
        refresh(0);
        return;
    }
    Taken t;
    if (!take(0, &t)) {
        gdebug_printf(GDEBUG_PROCESS, 9,
                      "SIGHUP: the configuration files are being written; they are read at the next "
                      "connection once their writer has closed them, and their limits at the next SIGHUP");
        return;
    }
    install(std::move(t), true);
}

void listener_config_request_reload() {
    g_reload = true;
}

void listener_config_reset() {
    http_set_access_config(nullptr);
    g_held = Held();
    g_reload = false;
    std::lock_guard<std::mutex> guard(g_limits_lock);
    g_limits = ListenerLimits();
}
