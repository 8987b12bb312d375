// Config::SwitchLog: a data source's own log file and trace flags for the rest of the connection.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "common/gdebug.h"
#include "server/config/config.h"

namespace {

// Opens a log file for append; a file made here is readable by its owner only (traces can hold
// statement texts), an existing one keeps its mode.
std::FILE* open_log(const char* path) {
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    std::FILE* f = fdopen(fd, "a");
    if (f == nullptr)
        close(fd);
    return f;
}

} // namespace

void Config::SwitchLog(const char* dsn, bool announce) {
    if (log_file_mark_ && !log_file_.empty()) {
        std::FILE* f = open_log(log_file_.c_str());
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
            gdebug_set_output(f);
        }
    } else if (!log_file_mark_ && log_flags_mark_ && !log_flags_.empty()) {
        gdebug_printf('S', 2, "%s: Switching LogFlags to '%s'", dsn, log_flags_.c_str());
        gdebug_set_flags_ex(log_flags_.c_str(), 0);
    }
    log_file_mark_ = false;
    log_flags_mark_ = false;
}
