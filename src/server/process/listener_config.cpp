// The configuration as the listener holds it (see listener_config.h).
#include "server/process/listener_config.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <string>

#include "common/gdebug.h"
#include "server/config/config.h"
#include "server/config/config_snapshot.h"
#include "server/config/config_warnings.h"
#include "server/config/config_watch.h"
#include "server/config/product_dirs.h"
#include "server/http/http_state.h"
#include "server/process/handler_limit.h"
#include "server/process/listener_state.h"
#include "server/process/rate_limited_log.h"

namespace {

// A start waits this long for a file still being written (or one another process holds a write
// lease on); a connection never waits.
constexpr int kStartWaitMs = 10000;
constexpr useconds_t kWaitStepUs = 10000;

struct Held {
    std::optional<std::string> path; // -c's, or none for the default file
    int settle_ms = 1000;
    // The notifications that tell of the files no lease can be had on.
    std::unique_ptr<CfgWatch> watch;
    // The last reading was incomplete (a file being written or unreadable): read again at the next
    // connection and poll round, though no file changed.
    bool retry = false;
    // A SIGHUP not yet applied (a file was being written or unreadable), and whether that is told.
    bool reload_pending = false;
    bool reload_told = false;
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

// One reading of every file into a new snapshot, checked by a new Config (reload: files whose
// edits count only at SIGHUP are read as they stand).
Taken take_once(bool reload) {
    Taken t;
    t.snapshot = CfgSnapshot::Taking(g_held.settle_ms, g_held.watch.get(), g_held.current.get(), reload);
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

bool stop_requested() {
    return listener_state().stop_requested.load();
}

// What a file not taken is, for the log: "being written (held open for writing by process 812
// (rsync))", "could not be read (Permission denied, errno=13)".
std::string pending_text(const CfgPending& p, bool name_writers) {
    if (p.err != 0)
        return "could not be read (" + std::string(gdebug_syserr_text(static_cast<unsigned>(p.err))) +
               ", errno=" + std::to_string(p.err) + ")";
    std::string detail = p.detail;
    if (name_writers && detail.rfind("held open", 0) == 0)
        detail += cfg_writers_of(cfg_file_id(p.path));
    return "is being written (" + detail + ")";
}

// A running listener's line about a file not taken: once a minute while it stays so.
void tell_pending(const CfgPending& p) {
    RefusalLogs& logs = listener_state().refusals;
    RateLimitedLog& log = p.err != 0 ? logs.config_unreadable : logs.config_unsettled;
    const int64_t now = rate_limited_log_now_ms();
    // The writers are looked for only when the line is written.
    const std::string what = pending_text(p, log.Idle(now));
    log.Event(now,
              "The configuration file '" + p.path + "' " + what +
                  (p.err != 0 ? ": new connections are served on the files checked before, and it is read "
                                "again at the next connection"
                              : ": new connections are served on the files checked before until its writer "
                                "has closed it"));
}

// Waits until the files are complete, at most until deadline_ms, a stop ending the wait at once;
// settled tells (and names the first that is not).
template <typename Settled> bool wait_settled(int64_t deadline_ms, CfgPending* pending, Settled settled) {
    while (!settled(pending)) {
        if (rate_limited_log_now_ms() >= deadline_ms || stop_requested())
            return false;
        usleep(kWaitStepUs);
    }
    return true;
}

// Takes the files once each is complete, waiting for that at most max_wait_ms (a start): false
// with *pending naming the file that is not. Only a reading of complete files is made (and warns):
// an incomplete one is followed by waiting for its files, and then by one more reading.
bool take(int max_wait_ms, bool reload, Taken* out, CfgPending* pending) {
    const int64_t deadline = rate_limited_log_now_ms() + max_wait_ms;
    CfgWatch* watch = g_held.watch.get();
    // The files known from the last reading are looked at first: most often the edit is seen
    // there, and no reading is made of a file half-written.
    if (g_held.current && !g_held.current->Settled(g_held.settle_ms, watch, pending))
        return false;
    for (;;) {
        *out = take_once(reload);
        if (!out->snapshot->unsettled())
            return true;
        *pending = out->snapshot->pending();
        // A file that cannot be read for another reason than a write lease is not waited for.
        if (pending->err != 0 && pending->err != EAGAIN)
            return false;
        const CfgSnapshot& incomplete = *out->snapshot;
        if (!wait_settled(deadline, pending,
                          [&](CfgPending* p) { return incomplete.Settled(g_held.settle_ms, watch, p); }))
            return false;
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

void refresh() {
    if (g_held.current && !g_held.retry && !g_held.current->Changed())
        return;
    Taken t;
    CfgPending pending;
    g_held.retry = !take(0, false, &t, &pending);
    if (g_held.retry)
        tell_pending(pending);
    else
        install(std::move(t), false);
}

// The files a start reads first: they are waited for before any is read, so that a file held
// open for writing costs no repeated readings (nor their warnings).
std::vector<std::string> start_files() {
    std::string main;
    if (g_held.path) {
        main = *g_held.path;
        if (main.empty() || main[0] != '/') {
            char* cwd = getcwd(nullptr, 0);
            main = std::string(cwd != nullptr ? cwd : ".") + "/" + main;
            std::free(cwd);
        }
    } else {
        const char* etc = product_etc_dir();
        main = std::string(etc != nullptr ? etc : ".") + "/odbc.cfg";
    }
    const std::string folder = main.substr(0, main.find_last_of('/') + 1);
    std::vector<std::string> files = {main, folder + "odbc.dsn", folder + "odbc.user", folder + "odbc.pswd"};
    if (const std::string key = cfg_key_file(); !key.empty())
        files.push_back(key);
    return files;
}

// The start's reading, waiting for a file still being written: 0 taken, 1 not (told),
// LISTENER_CONFIG_STOPPED when a stop ended the wait.
int take_at_start(Taken* t) {
    const int64_t deadline = rate_limited_log_now_ms() + kStartWaitMs;
    CfgWatch* watch = g_held.watch.get();
    CfgPending pending;
    const std::vector<std::string> first = start_files();
    const auto files_settled = [&](CfgPending* p) {
        return CfgSnapshot::FilesSettled(first, g_held.settle_ms, watch, p);
    };
    bool taken = false;
    if (files_settled(&pending)) {
        taken = take(kStartWaitMs, true, t, &pending);
    } else {
        // Said once, when the wait begins.
        if (pending.err == 0 || pending.err == EAGAIN)
            gdebug_printf('C', 9, "The configuration file '%s' %s: the start waits up to %d s for it",
                          pending.path.c_str(), pending_text(pending, true).c_str(), kStartWaitMs / 1000);
        if ((pending.err == 0 || pending.err == EAGAIN) && wait_settled(deadline, &pending, files_settled))
            taken = take(static_cast<int>(deadline - rate_limited_log_now_ms()), true, t, &pending);
    }
    if (stop_requested())
        return LISTENER_CONFIG_STOPPED;
    if (taken)
        return 0;
    if (pending.err != 0)
        gdebug_printf('C', 0, "Failed to open configuration file '%s': %s, errno=%d", pending.path.c_str(),
                      gdebug_syserr_text(static_cast<unsigned>(pending.err)), pending.err);
    else
        gdebug_printf('C', 0, "The configuration file '%s' %s: its writer has not closed it in %d s",
                      pending.path.c_str(), pending_text(pending, true).c_str(), kStartWaitMs / 1000);
    return 1;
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
    g_held.watch = std::make_unique<CfgWatch>();
    Taken t;
    const int taken = take_at_start(&t);
    g_held.settle_ms = settle_ms;
    if (taken != 0)
        return taken;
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
    refresh();
    if (g_held.current_valid)
        return g_held.current.get();
    listener_state().refusals.config_invalid.Event(rate_limited_log_now_ms(),
                                                   "Connection refused: the configuration files are invalid "
                                                   "(the reasons were logged when they were read)");
    return nullptr;
}

void listener_config_poll() {
    if (g_reload.exchange(false))
        g_held.reload_pending = true;
    if (!g_held.reload_pending) {
        refresh();
        return;
    }
    Taken t;
    CfgPending pending;
    if (!take(0, true, &t, &pending)) {
        // Applied, limits and all, once the file is complete: said once per SIGHUP, and the file
        // once a minute while it stays so.
        if (!g_held.reload_told)
            gdebug_printf(GDEBUG_PROCESS, 9,
                          "SIGHUP: the configuration file '%s' %s: the files are read afresh, with their "
                          "limits, once it is complete",
                          pending.path.c_str(), pending_text(pending, false).c_str());
        g_held.reload_told = true;
        tell_pending(pending);
        return;
    }
    g_held.reload_pending = false;
    g_held.reload_told = false;
    g_held.retry = false;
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
