// Config::SwitchLog: a data source's own log file and trace flags for the rest of the connection;
// the file is remembered so that a hangup can open it afresh after it was moved away.
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>

#include "common/gdebug.h"
#include "common/log_file.h"
#include "server/config/config.h"

namespace {

// The data source's log this process writes to (empty: none), and the lock that keeps a reopen
// from meeting a switch half-way: the stream a reopen points afresh is the one still in use.
std::mutex g_switched_mutex;
std::string g_switched_path;

} // namespace

void Config::SwitchLog(const char* dsn, bool announce) {
    if (log_file_mark_ && !log_file_.empty()) {
        std::FILE* f = open_log_file(log_file_.c_str());
        if (f == nullptr) {
            gdebug_printf('S', 0, "%s: Unable to open log file '%s'", dsn, log_file_.c_str());
        } else {
            if (log_flags_mark_ && !log_flags_.empty()) {
                if (announce)
                    gdebug_printf('S', 1, "%s: Switching LogFile to '%s', LogFlags='%s'", dsn,
                                  log_file_.c_str(), log_flags_.c_str());
                gdebug_set_flags_ex(log_flags_.c_str(), 0);
            } else if (announce) {
                gdebug_printf('S', 1, "%s: Switching LogFile to '%s'", dsn, log_file_.c_str());
            }
            std::lock_guard<std::mutex> lock(g_switched_mutex);
            gdebug_set_output(f);
            g_switched_path = log_file_;
        }
    } else if (!log_file_mark_ && log_flags_mark_ && !log_flags_.empty()) {
        gdebug_printf('S', 2, "%s: Switching LogFlags to '%s'", dsn, log_flags_.c_str());
        gdebug_set_flags_ex(log_flags_.c_str(), 0);
    }
    log_file_mark_ = false;
    log_flags_mark_ = false;
}

int cfg_reopen_switched_log() {
    std::unique_lock<std::mutex> lock(g_switched_mutex);
    std::FILE* out = gdebug_get_output();
    if (g_switched_path.empty() || out == nullptr)
        return 0;
    const std::string path = g_switched_path;
    int rc = reopen_log_file(out, path.c_str());
    int err = errno;
    lock.unlock();
    if (rc == 0)
        gdebug_printf('S', 9, "SIGHUP received - log file '%s' reopened", path.c_str());
    else
        gdebug_printf('S', 0, "Unable to reopen log file '%s', errno %d: %s (the old file is kept)",
                      path.c_str(), err, gdebug_syserr_text(static_cast<unsigned>(err)));
    return rc == 0 ? 1 : -1;
}
