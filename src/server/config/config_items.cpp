// Config: the settings of both groups with their value rules and messages.
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/gdebug.h"
#include "server/config/config.h"
#include "server/config/ini_check.h"

namespace {

// Index of value among the words (any case), or -1.
int word_index(const char* value, std::initializer_list<const char*> words) {
    // Callers add the index to a first constant, as in CFG_SECURITY_ODBC + i, so the order of the
    // words has to match the order of the constants.
    int i = 0;
    for (const char* w : words) {
        if (strcasecmp(value, w) == 0)
            return i;
        ++i;
    }
    return -1;
}

// The system's temporary directory without a trailing '/' or backslash.
std::string system_tmp_dir() {
    const char* env = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    std::string dir = env != nullptr && env[0] != '\0' ? env : "/tmp";
    // The size test keeps the root: "/tmp//" becomes "/tmp", but "/" stays "/" instead of becoming
    // empty.
    while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\'))
        dir.pop_back();
    return dir;
}

} // namespace

// Whole words in any case: 1 for yes, 0 for no, and -1 for anything else, such as "2" or an empty
// value. Callers test for -1 before they store the result.
int cfg_boolean(const char* value) {
    static const char* const yes[] = {"1", "yes", "on", "true"};
    static const char* const no[] = {"0", "no", "off", "false"};
    for (const char* w : yes)
        if (strcasecmp(value, w) == 0)
            return 1;
    for (const char* w : no)
        if (strcasecmp(value, w) == 0)
            return 0;
    return -1;
}

// The names are those SetItem takes. A key added to one has to be added to the other, since
// SetItem refuses a name it does not know.
bool cfg_second_group_key(const char* key) {
    static const char* const keys[] = {"LOGTIMEFMT",
                                       "SORTORDER",
                                       "ARRAYSEP",
                                       "LDAPURI",
                                       "LDAPBASE",
                                       "LDAPFILTER",
                                       "LDAPBINDDN",
                                       "LDAPUSERMATCH",
                                       "LDAPGROUPATTR",
                                       "LOGFILE",
                                       "LOGFLAGS",
                                       "SECURITY",
                                       "USERFILE",
                                       "PSWDFILE",
                                       "PANIC",
                                       "TMPDIR",
                                       "CHARSET",
                                       "OVERRIDEDBCHARSET",
                                       "WORKAROUNDSIGNAMBIGUITY",
                                       "FTSOPTIONS",
                                       "LDAPTIMEOUT",
                                       "LDAPCERTSDIR"};
    for (const char* k : keys)
        if (strcasecmp(k, key) == 0)
            return true;
    return false;
}

// Only logs: the setting keeps its earlier value and error_ is untouched. Callers that must stop
// the start set error_ themselves or go through RefuseValue.
void Config::BadValue(const char* section, const char* key, const char* value, const char* tail) {
    gdebug_printf('C', 0, "Bad configuration value: [%s].%s='%s'%s%s", section, key, value, Place().c_str(),
                  tail);
}

// error_ marks the configuration invalid, while refusals_ counts, so that a caller such as
// CheckUsers can tell whether a single step refused something.
void Config::RefuseValue(const char* section, const char* key, const char* value) {
    BadValue(section, key, value, " (a setting that guards access: refused)");
    error_ = 1;
    ++refusals_;
}

void Config::Unsupported(const char* section, const char* key) {
    // A key not understood may be a guard misspelt: the configuration is not taken without it.
    gdebug_printf('C', 0, "Unsupported configuration item: [%s].%s%s%s", section, key, Place().c_str(),
                  " (refused)");
    error_ = 1;
    ++refusals_;
}

// Walks the section names from the start of the file and refuses each unknown one, so a misspelt
// [Access] cannot drop its rules silently.
void Config::ReportUnknownSections(int handle) {
    if (Ini::CheckError(Ini::FindSection(handle, ""), "Ini::FindSection()") != 0)
        return;
    char name[256];
    while (Ini::CheckError(Ini::NextSection(handle, name, sizeof name), "Ini::NextSection()") == 0)
        if (word_index(name, {"config", "access", "encryption"}) < 0) {
            gdebug_printf('C', 0, "Unsupported configuration section: [%s]%s%s", name, Place().c_str(),
                          " (refused)");
            error_ = 1;
            ++refusals_;
        }
}

// A bad service sets error_ but does not raise refusals_, and the value is stored even so: error_
// is what tells the caller that it is not usable.
void Config::SetService(const char* key, const char* value, CfgService& service) {
    std::string name;
    int family = CFG_FAMILY_ANY;
    if (!cfg_service_family(value, &name, &family)) {
        BadValue("config", key, value, "");
        error_ = 1;
    }
    // The range goes first so that a number outside it gets the message about ports and not the
    // one about unknown names.
    if (!cfg_port_in_range(name)) {
        BadValue("config", key, value, " (a port is 1 to 65535, or 0 for one the system chooses)");
        error_ = 1;
    } else if (!cfg_service_known(name)) {
        BadValue("config", key, value,
                 " (neither a port number nor a service name the system knows: refused)");
        error_ = 1;
    }
    // Without a family the bare name is kept; with one, the text stays as written in the file.
    service.text = family == CFG_FAMILY_ANY ? name : value;
    service.family = family;
}

// On failure the setting keeps its old path, and the false result lets SetItem leave what it holds
// from the old file alone.
bool Config::SetPath(const char* section, const char* key, const char* value, std::string& setting) {
    const char* resolved = ResolvePath(value);
    if (resolved == nullptr) {
        BadValue(section, key, value);
        return false;
    }
    setting = resolved;
    return true;
}

// A key that matches no name here changes nothing and gives no message.
void Config::FirstGroupItem(const char* key, const char* value) {
    if (strcasecmp(key, "TITLE") == 0) {
        title_ = value;
    } else if (strcasecmp(key, "SERVICE") == 0) {
        SetService(key, value, service_);
    } else if (strcasecmp(key, "HTTPSERVICE") == 0) {
        SetService(key, value, http_service_);
    } else if (strcasecmp(key, "HTTPSSERVICE") == 0) {
        SetService(key, value, https_service_);
    } else if (strcasecmp(key, "USEKEEPALIVE") == 0 || strcasecmp(key, "NODNS") == 0) {
        // Both switches share the parsing; the conditional below then picks the field the result
        // goes to.
        int b = cfg_boolean(value);
        if (b < 0)
            BadValue("config", key, value);
        else
            (strcasecmp(key, "NODNS") == 0 ? no_dns_ : use_keep_alive_) = b;
    } else if (strcasecmp(key, "LANG") == 0) {
        lang_ = value;
    } else if (strcasecmp(key, "MESSAGES") == 0) {
        messages_ = value;
    } else if (strcasecmp(key, "DSNFILE") == 0) {
        SetPath("config", key, value, dsn_file_);
    } else if (strcasecmp(key, "TLSCERTCHAINFILE") == 0) {
        tls_cert_chain_file_ = value;
    } else if (strcasecmp(key, "TLSCERTKEYFILE") == 0) {
        tls_cert_key_file_ = value;
    } else if (strcasecmp(key, "TMPDSN") == 0) {
        // The words stand in the order of the constants, so "local" gives CFG_TMPDSN_YES + 1. The
        // other boolean spellings come second: "off" is no listed word, but cfg_boolean gives 0
        // and so CFG_TMPDSN_NO.
        int i = word_index(value, {"yes", "local", "no"});
        int b = cfg_boolean(value);
        if (i >= 0)
            tmp_dsn_ = CFG_TMPDSN_YES + i;
        else if (b >= 0)
            tmp_dsn_ = b == 1 ? CFG_TMPDSN_YES : CFG_TMPDSN_NO;
        else
            RefuseValue("config", key, value);
    }
}

// Each check that fails returns before tmp_dir_ is assigned, so a bad value leaves the earlier
// directory in use.
void Config::SetTmpDir(const char* section, const char* key, const char* value) {
    std::string dir;
    if (value[0] == '\0') {
        dir = system_tmp_dir();
    } else {
        const char* resolved = ResolvePath(value);
        if (resolved == nullptr) {
            BadValue(section, key, value);
            return;
        }
        dir = resolved;
    }
    struct stat st;
    // stat follows links, so a link to a directory is accepted by the S_ISDIR test below.
    if (stat(dir.c_str(), &st) != 0) {
        gdebug_printf('C', 2, "Unable to stat '%s', %s", dir.c_str(),
                      gdebug_syserr_text(static_cast<unsigned>(errno)));
        BadValue(section, key, value);
        return;
    }
    if (!S_ISDIR(st.st_mode)) {
        gdebug_printf('C', 2, "Not a directory: '%s'", dir.c_str());
        BadValue(section, key, value);
        return;
    }
    tmp_dir_ = dir;
    // The environment keeps the pointer: the new text goes in before the old one is released.
    auto entry = std::make_unique<std::string>("TMP=" + dir);
    if (putenv(entry->data()) != 0) {
        // Saved at once, since the calls that build the message may change errno.
        int err = errno;
        gdebug_printf('C', 2, "putenv(%s) failed: [%d] %s", entry->c_str(), err,
                      gdebug_syserr_text(static_cast<unsigned>(err)));
        return;
    }
    // Moving the unique_ptr does not move the string it owns, so the pointer given to putenv stays
    // valid. The earlier text is released only here, when TMP no longer refers to it.
    tmp_env_ = std::move(entry);
}

// Returns 0 on every path; a refused value shows only in error_ and refusals_. Plain texts are
// looked up in the table first, and keys with rules of their own follow in the chain.
int Config::SetItem(const char* section, const char* key, const char* value) {
    auto is = [key](const char* name) { return strcasecmp(key, name) == 0; };
    struct Text {
        const char* key;
        std::string Config::*field;
    };
    // Settings taken as written, without a check, an empty value included. A new one of this sort
    // needs just a row here and its name in cfg_second_group_key.
    static const Text texts[] = {
        {"LOGTIMEFMT", &Config::log_time_fmt_},
        {"SORTORDER", &Config::sort_order_},
        {"ARRAYSEP", &Config::array_sep_},
        {"LDAPURI", &Config::ldap_uri_},
        {"LDAPBASE", &Config::ldap_base_},
        {"LDAPFILTER", &Config::ldap_filter_},
        {"LDAPBINDDN", &Config::ldap_bind_dn_},
        {"LDAPUSERMATCH", &Config::ldap_user_match_},
        {"LDAPGROUPATTR", &Config::ldap_group_attr_},
    };
    for (const Text& t : texts) {
        if (is(t.key)) {
            this->*t.field = value;
            return 0;
        }
    }
    // The place is kept because SwitchLog may report the file later, when the reader has moved on.
    // The mark tells SwitchLog that the file was set since the last switch; it clears both marks
    // when done.
    if (is("LOGFILE")) {
        log_file_ = value;
        log_file_place_ = Place();
        log_file_mark_ = true;
    } else if (is("LOGFLAGS")) {
        // RefuseLogFlags has logged and counted the fault already; the earlier flags and their
        // mark stay as they are.
        if (RefuseLogFlags(section, key, value))
            return 0;
        log_flags_ = value;
        log_flags_mark_ = true;
    } else if (is("SECURITY")) {
        // A bad word is refused and not just reported, since this setting decides how users are
        // checked.
        int i = word_index(value, {"odbc", "db", "ldap"});
        if (i < 0)
            RefuseValue(section, key, value);
        else
            security_ = CFG_SECURITY_ODBC + i;
    } else if (is("USERFILE")) {
        // The open handle belongs to the old path; left open, it would go on serving the old
        // file's users under the new name.
        if (SetPath(section, key, value, user_file_))
            CloseFile(user_handle_);
    } else if (is("PSWDFILE")) {
        // The passwords held come from the old file, and so does a noted failure: both are dropped
        // so that the new file gets its own try.
        if (SetPath(section, key, value, pswd_file_)) {
            password_file_.reset();
            password_file_failed_ = false;
        }
    } else if (is("PANIC")) {
        // panic_ holds the index itself: 0 for "exit", 1 for "dump".
        int i = word_index(value, {"exit", "dump"});
        if (i < 0)
            BadValue(section, key, value);
        else
            panic_ = i;
    } else if (is("TMPDIR")) {
        SetTmpDir(section, key, value);
    } else if (is("CHARSET")) {
        // Unlike most settings here, a bad value does not keep the earlier one: it is reported and
        // falls back to ISO8859-1. The word "default" gives the same result without a message.
        if (word_index(value, {"ISO8859-1", "HPROMAN8"}) >= 0) {
            charset_ = value;
        } else {
            if (strcasecmp(value, "default") != 0)
                BadValue(section, key, value);
            charset_ = "ISO8859-1";
        }
    } else if (is("OVERRIDEDBCHARSET")) {
        // "none" is stored as a word like the charsets, so readers of the field have to compare it
        // in any case.
        if (word_index(value, {"none", "ISO8859-1", "HPROMAN8"}) < 0)
            BadValue(section, key, value);
        else
            override_db_charset_ = value;
    } else if (is("WORKAROUNDSIGNAMBIGUITY")) {
        int b = cfg_boolean(value);
        if (b < 0)
            BadValue(section, key, value);
        else
            work_around_sign_ambiguity_ = b;
    } else if (is("FTSOPTIONS") || is("LDAPTIMEOUT")) {
        // Both numbers share the range 0 to INT_MAX, which makes the casts below exact: 2147483648
        // is reported and the field keeps its value.
        long long n = 0;
        if (!cfg_number(value, &n) || n < 0 || n > INT_MAX)
            BadValue(section, key, value);
        else if (is("FTSOPTIONS"))
            fts_options_ = static_cast<unsigned>(n);
        else
            ldap_timeout_ = static_cast<int>(n);
    } else if (is("LDAPCERTSDIR")) {
        SetPath(section, key, value, ldap_certs_dir_);
    } else {
        // Reached by any name not handled above, so a misspelt key invalidates the configuration
        // and is not skipped.
        Unsupported(section, key);
    }
    return 0;
}
