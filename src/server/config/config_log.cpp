// Config::SwitchLog: a data source's own log file and trace flags for the rest of the connection.
#include <cstdio>

#include "common/gdebug.h"
#include "common/log_file.h"
#include "server/config/config.h"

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
            gdebug_set_output(f);
        }
    } else if (!log_file_mark_ && log_flags_mark_ && !log_flags_.empty()) {
        gdebug_printf('S', 2, "%s: Switching LogFlags to '%s'", dsn, log_flags_.c_str());
        gdebug_set_flags_ex(log_flags_.c_str(), 0);
    }
    log_file_mark_ = false;
    log_flags_mark_ = false;
}
