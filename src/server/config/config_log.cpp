// Config::SwitchLog: a data source's own log file and trace flags for the rest of the connection;
// the file is remembered so that a hangup can open it afresh after it was moved away. A log never
// goes into one of the server's own files, whose readers would take its lines for entries, and
// trace flags the trace would partly skip are refused: the checks of LogFile and LogFlags shared by
// [config] and the data sources.
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "common/gdebug.h"
#include "common/log_file.h"
#include "server/config/config.h"

namespace {

// The data source's log this process writes to (empty: none), and the lock that keeps a reopen
// from meeting a switch half-way: the stream a reopen points afresh is the one still in use.
std::mutex g_switched_mutex;
std::string g_switched_path;

// The path with its folder resolved (links, "..", relative to the working directory), for a file
// that may not exist yet; as written when the folder cannot be resolved either.
std::string resolved_path(const std::string& path) {
    char buf[PATH_MAX];
    if (realpath(path.c_str(), buf) != nullptr)
        return buf;
    std::size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (realpath(folder.c_str(), buf) == nullptr)
        return path;
    return std::string(buf) + "/" + path.substr(slash == std::string::npos ? 0 : slash + 1);
}

} // namespace

bool cfg_same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    bool a_exists = stat(a.c_str(), &sa) == 0;
    bool b_exists = stat(b.c_str(), &sb) == 0;
    if (a_exists || b_exists)
        return a_exists && b_exists && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return resolved_path(a) == resolved_path(b);
}

std::string cfg_key_file() {
    const char* path = std::getenv("ZV_DBKEYFILE");
    return path != nullptr ? path : "";
}

std::string Config::OwnFileNamed(const char* path, const std::vector<CfgOwnFile>& more) const {
    if (path == nullptr || path[0] == '\0')
        return "";
    std::vector<CfgOwnFile> own = {{"configuration file", config_dir_ + "/" + config_file_},
                                   {"data-source file", dsn_file_},
                                   {"user file", user_file_},
                                   {"passwords file", pswd_file_},
                                   {"database key file", cfg_key_file()},
                                   {"TLS certificate chain file", tls_cert_chain_file_},
                                   {"TLS key file", tls_cert_key_file_}};
    own.insert(own.end(), more.begin(), more.end());
    // Any data source's files: a log of one data source, of [config] or of -l written into
    // another's user file would make that file malformed for every connection.
    own.insert(own.end(), dsn_named_files_.begin(), dsn_named_files_.end());
    for (const CfgOwnFile& o : own)
        if (!o.file.empty() && cfg_same_file(path, o.file))
            return std::string("the ") + o.what + " " + o.file;
    return "";
}

bool Config::ReportOwnLogFile(const char* section, const char* value, const std::string& place,
                              const std::vector<CfgOwnFile>& more) const {
    std::string own = OwnFileNamed(value, more);
    if (own.empty())
        return false;
    gdebug_printf('C', 0, "Bad configuration value: [%s].LOGFILE='%s'%s (it is %s: refused)", section, value,
                  place.c_str(), own.c_str());
    return true;
}

bool Config::RefuseLogFlags(const char* section, const char* key, const char* value) {
    // Flags the trace would partly skip are not taken: the log would lack what was asked for.
    if (gdebug_flags_valid(value))
        return false;
    BadValue(section, key, value,
             " (trace flags are '*' or the letters A-Z, each once with an optional level: refused)");
    error_ = 1;
    ++refusals_;
    return true;
}

void Config::SwitchLog(const char* dsn, bool announce) {
    std::string own = log_file_mark_ ? OwnFileNamed(log_file_.c_str()) : "";
    if (!own.empty()) {
        gdebug_printf('S', 0, "%s: LogFile '%s'%s is %s - the log is not switched", dsn, log_file_.c_str(),
                      log_file_place_.c_str(), own.c_str());
    } else if (log_file_mark_ && !log_file_.empty()) {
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
