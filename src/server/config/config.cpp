// Config: reading the main file, defaults, the data-source and user files, paths.
#include "server/config/config.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/gdebug.h"
#include "common/tcputil.h"
#include "dbclient/idb.h"
#include "server/config/config_file_check.h"
#include "server/config/config_snapshot.h"
#include "server/config/ini_check.h"
#include "server/config/product_dirs.h"

namespace {

constexpr int kNameSize = 256;
constexpr int kValueSize = 1024;

// The first group: keys read only in [config].
const char* const kFirstGroup[] = {
    "TITLE", "SERVICE",  "HTTPSERVICE", "HTTPSSERVICE",     "USEKEEPALIVE",   "NODNS",
    "LANG",  "MESSAGES", "DSNFILE",     "TLSCERTCHAINFILE", "TLSCERTKEYFILE", "TMPDSN"};

bool first_group(const char* key) {
    for (const char* k : kFirstGroup)
        if (strcasecmp(k, key) == 0)
            return true;
    return false;
}

std::string joined(const std::string& dir, const char* name) {
    return dir + "/" + name;
}

} // namespace

Config::Config() {
    path_buf_[0] = '\0';
}

Config::~Config() {
    WipeSecrets();
    CloseFile(dsn_handle_);
    CloseFile(user_handle_);
    // The environment must not keep pointing into the text that goes now.
    if (tmp_env_ && std::getenv("TMP") == tmp_env_->c_str() + 4)
        unsetenv("TMP");
}

void Config::WipeSecrets() {
    if (dsn_)
        dsn_wipe_passwords(dsn_->databases);
    dsn_wipe_passwords(tmp_dsn_databases_);
    if (user_)
        user_wipe_password(*user_);
}

bool cfg_number(const char* text, long long* n) {
    const char* digits = text + (text[0] == '+' || text[0] == '-' ? 1 : 0);
    if (*digits < '0' || *digits > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (errno == ERANGE || *end != '\0')
        return false;
    *n = v;
    return true;
}

bool cfg_port_in_range(const std::string& name) {
    // A signed number ("-1") is a port written wrong, not a service name.
    bool sign = !name.empty() && (name[0] == '-' || name[0] == '+');
    if (name.size() == (sign ? 1u : 0u) ||
        name.find_first_not_of("0123456789", sign ? 1 : 0) != std::string::npos)
        return true;
    if (sign)
        return false;
    return name.size() <= 5 && std::stol(name) <= 65535;
}

bool cfg_service_family(const std::string& text, std::string* name, int* family) {
    const std::size_t slash = text.find('/');
    *name = text.substr(0, slash);
    *family = CFG_FAMILY_ANY;
    if (slash == std::string::npos)
        return true;
    const std::string suffix = text.substr(slash);
    const int chosen = suffix == "/4"    ? CFG_FAMILY_IPV4
                       : suffix == "/6"  ? CFG_FAMILY_IPV6
                       : suffix == "/46" ? CFG_FAMILY_BOTH
                                         : 0;
    if (chosen == 0)
        return false;
    *family = chosen;
    return true;
}

bool cfg_service_known(const std::string& name) {
    return name.empty() || net_service_known(name.c_str());
}

std::string Config::Place() const {
    if (reading_handle_ < 0)
        return "";
    return " in " + reading_file_ + " line " + std::to_string(Ini::Line(reading_handle_));
}

namespace {

void open_failed(const char* path, int err) {
    // A file still being written, or one that could not be read, makes the reading incomplete:
    // the listener tells which and why, and serves on the files it checked before meanwhile.
    if (const CfgSnapshot* snapshot = cfg_snapshot(); snapshot != nullptr && snapshot->unsettled())
        return;
    if (err == Ini::NOT_REGULAR)
        gdebug_printf('C', 0, "Failed to open configuration file '%s': not a regular file", path);
    else if (err == EFBIG)
        gdebug_printf('C', 0,
                      "Failed to open configuration file '%s': larger than %ld MB, not read (refused)", path,
                      Ini::MAX_FILE / (1024 * 1024));
    else
        gdebug_printf('C', 0, "Failed to open configuration file '%s': %s, errno=%d", path,
                      gdebug_syserr_text(static_cast<unsigned>(err)), err);
}

} // namespace

bool Config::OpenFile(const std::string& path, int& handle) {
    CloseFile(handle);
    std::string open_path;
    handle = cfg_open_path(path, &open_path) ? Ini::Open(open_path.c_str(), "") : -1;
    if (handle >= 0)
        return true;
    open_failed(path.c_str(), errno);
    return false;
}

void Config::TakeKeyFile() {
    const std::string key_file = cfg_key_file();
    CfgSnapshot* snapshot = cfg_snapshot();
    if (key_file.empty() || snapshot == nullptr)
        return;
    // Copied and checked with the others (a missing one is warned about: the PassKey logins
    // fail); a handler reads the copy.
    std::string open_path;
    if (snapshot->taking())
        TakePasswordFile(key_file);
    else if (snapshot->OpenPath(key_file, &open_path))
        idb_set_password_key_copy(open_path.c_str());
}

void Config::CloseFile(int& handle) {
    if (handle >= 0)
        Ini::Close(handle);
    handle = -1;
}

void Config::WarnReadableByAll(const std::string& path) {
    struct stat st;
    if (!path.empty() && stat(path.c_str(), &st) == 0 && (st.st_mode & S_IROTH) != 0)
        gdebug_printf('C', 9, "NOTE: '%s' is readable by all users", path.c_str());
}

int Config::Setup(const char* path) {
    error_ = 0;
    config_dir_.clear();
    config_file_.clear();
    std::string main_path;
    default_file_ = path == nullptr;
    if (path != nullptr) {
        // The path as given, links not resolved: a link switched to another folder is followed
        // at the next reading, and the other files are taken beside the path as given.
        main_path = path;
        if (main_path.empty() || main_path[0] != '/') {
            char* cwd = getcwd(nullptr, 0);
            if (cwd == nullptr) {
                open_failed(path, errno);
                return 1;
            }
            main_path = std::string(cwd) + "/" + main_path;
            std::free(cwd);
        }
        std::size_t cut = main_path.find_last_of('/');
        config_dir_ = cut == 0 ? "/" : main_path.substr(0, cut);
        config_file_ = main_path.substr(cut + 1);
    } else {
        config_dir_ = product_etc_dir();
        config_file_ = "odbc.cfg";
        main_path = joined(config_dir_, "odbc.cfg");
    }
    main_path_ = main_path;

    gdebug_printf('C', 3, "Ini::Open() fname='%s', section='%s'", main_path.c_str(), "config");
    std::string open_path;
    int h = cfg_open_path(main_path, &open_path) ? Ini::Open(open_path.c_str(), "") : -1;
    if (h < 0) {
        open_failed(main_path.c_str(), errno);
        return 1;
    }
    reading_handle_ = h;
    reading_file_ = main_path;
    if (!cfg_snapshot_checked())
        CheckFile(h, main_path, CfgFileKind::Main);
    if (int found = Ini::CheckError(Ini::FindSection(h, "config"), "Ini::FindSection()"); found != 0) {
        // An empty file, or one cut short while it is written, has none: never taken.
        if (found > 0)
            gdebug_printf('C', 0,
                          "No [config] section in %s: an empty or cut-short file is never taken (refused)",
                          main_path.c_str());
        error_ = 1;
    }
    char key[kNameSize], value[kValueSize];
    while (Ini::CheckError(Ini::NextEntry(h, key, sizeof key, value, sizeof value), "Ini::NextEntry()") ==
           0) {
        gdebug_printf('C', 3, "Config::Setup(): item='%s', value='%s'", key, value);
        if (first_group(key))
            FirstGroupItem(key, value);
        else if (!LimitItem(key, value))
            SetItem("config", key, value);
    }
    CheckLoginDelays();
    if (SetupAccess(h) != 0)
        error_ = 1;
    if (SetupEncryption(h) != 0)
        error_ = 1;
    ReportUnknownSections(h);
    reading_handle_ = -1;
    Ini::Close(h);

    if (service_.text.empty())
        service_ = CfgService{"vrexodbc", CFG_FAMILY_ANY};
    if (lang_.empty())
        lang_ = "C";
    if (messages_.empty())
        messages_ = lang_;
    if (tls_cert_key_file_.empty())
        tls_cert_key_file_ = tls_cert_chain_file_;
    if (dsn_file_.empty())
        dsn_file_ = joined(config_dir_, "odbc.dsn");
    if (!OpenFile(dsn_file_, dsn_handle_))
        error_ = 1;
    else if (!cfg_snapshot_checked())
        CheckFile(dsn_handle_, dsn_file_, CfgFileKind::DataSources);

    if (user_file_.empty())
        user_file_ = joined(config_dir_, "odbc.user");
    if (pswd_file_.empty())
        pswd_file_ = joined(config_dir_, "odbc.pswd");
    if (ldap_certs_dir_.empty()) {
        // The etc directory when the settings store names one; a configuration given on the
        // command line does not need the store otherwise, so its own folder stands in.
        const char* etc = default_file_ ? config_dir_.c_str() : product_dir_lookup("etc");
        ldap_certs_dir_ = joined(etc != nullptr ? etc : config_dir_, "certs");
    }
    if (ldap_bind_dn_.empty())
        ldap_bind_dn_ = "%U";
    if (ldap_user_match_.empty())
        ldap_user_match_ = "cn=%U";
    if (ldap_group_attr_.empty())
        ldap_group_attr_ = "memberOf";
    // A snapshot being taken checks the rights of each file it copies and tells those every user
    // may read.
    if (cfg_snapshot() == nullptr)
        for (const std::string* secret_file : {&dsn_file_, &user_file_, &pswd_file_})
            WarnReadableByAll(*secret_file);

    if (Finish() != 0)
        error_ = 1;
    TakePasswordFile(pswd_file_);
    TakeKeyFile();
    if (!cfg_snapshot_checked())
        CheckKeys();
    log_file_mark_ = false;
    log_flags_mark_ = false;
    return error_;
}

int Config::Finish() {
    if (security_ == CFG_SECURITY_ODBC && user_handle_ < 0) {
        gdebug_printf('C', 3, "Ini::Open() fname='%s', section='%s'",
                      user_file_.empty() ? "NULL" : user_file_.c_str(), "NULL");
        if (!OpenFile(user_file_, user_handle_))
            return 1;
        if (!cfg_snapshot_checked())
            CheckFile(user_handle_, user_file_, CfgFileKind::Users);
    } else if (security_ != CFG_SECURITY_ODBC) {
        CloseFile(user_handle_);
    }
    if (log_flags_.empty())
        log_flags_ = "*0";
    if (tmp_dir_.empty())
        SetTmpDir("config", "TMPDIR", "");
    if (charset_.empty())
        charset_ = "ISO8859-1";
    if (array_sep_.empty())
        array_sep_ = "__";
    return 0;
}

const char* Config::ResolvePath(const char* path) {
    if (path == nullptr)
        return nullptr;
    bool drive = ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                 path[1] == ':' && (path[2] == '/' || path[2] == '\\');
    if (path[0] == '/' || path[0] == '\\' || drive)
        return std::strlen(path) < sizeof path_buf_ ? path : nullptr;
    int n = std::snprintf(path_buf_, sizeof path_buf_, "%s/%s", config_dir_.c_str(), path);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof path_buf_) {
        path_buf_[0] = '\0';
        return nullptr;
    }
    return path_buf_;
}

const char* Config::ConfigFileArg() const {
    if (default_file_)
        return nullptr;
    const char* etc = product_dir_lookup("etc");
    if (etc != nullptr && config_dir_ == etc && config_file_ == "odbc.cfg")
        return nullptr;
    return main_path_.c_str();
}

void Config::TakePasswordFile(const std::string& path) {
    CfgSnapshot* snapshot = cfg_snapshot();
    if (snapshot == nullptr || !snapshot->taking() || path.empty())
        return;
    // A passwords file need not be there (no PassKey names it); one that is there is copied, and
    // refused when it is no regular file or others may write it.
    std::string open_path;
    if (snapshot->OpenPath(path, &open_path) || errno == ENOENT || errno == EAGAIN)
        return;
    open_failed(path.c_str(), errno);
    error_ = 1;
    ++refusals_;
}
