// Config: the user file, logins and the access a user gets to the current data source.
#include <strings.h>

#include <cstring>
#include <string_view>

#include "cipher/passwd_secret.h"
#include "common/gdebug.h"
#include "platform/ini.h"
#include "server/config/config.h"
#include "server/config/config_warnings.h"
#include "server/config/ini_check.h"
#include "server/config/ldap_login.h"
#include "server/config/password_file.h"

namespace {

constexpr int kNameSize = 256;
constexpr int kValueSize = 1024;

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Calls fn for every entry of a comma list (blanks around entries removed) until it returns true.
template <typename Fn> bool any_entry(std::string_view list, Fn fn) {
    while (true) {
        std::size_t comma = list.find(',');
        if (fn(trimmed(list.substr(0, comma))))
            return true;
        if (comma == std::string_view::npos)
            return false;
        list.remove_prefix(comma + 1);
    }
}

bool same_name(std::string_view a, std::string_view b) {
    return !a.empty() && a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

bool cfg_list_has(std::string_view list, std::string_view name) {
    return any_entry(list, [name](std::string_view e) { return same_name(e, trimmed(name)); });
}

bool cfg_lists_share(std::string_view a, std::string_view b) {
    return any_entry(a, [b](std::string_view e) { return cfg_list_has(b, e); });
}

void Config::ReadUserSection(UserEntry& user) {
    reading_handle_ = user_handle_;
    reading_file_ = user_file_;
    char key[kNameSize], value[kValueSize];
    auto is = [&key](const char* name) { return strcasecmp(key, name) == 0; };
    while (Ini::CheckError(Ini::NextEntry(user_handle_, key, sizeof key, value, sizeof value),
                           "Ini::NextEntry()") == 0) {
        // A key not understood may be a misspelt Password line: its value is not traced either.
        if (is("NAME") || is("PASSKEY") || is("GROUPLIST"))
            gdebug_printf('C', 3, "Config::GetUser(%s): item='%s', value='%s'", user.id.c_str(), key, value);
        else if (!is("PASSWORD"))
            gdebug_printf('C', 3, "Config::GetUser(%s): item='%s'", user.id.c_str(), key);
        if (is("PASSWORD")) {
            dsn_wipe_text(user.password);
            user.password = value;
        } else if (is("NAME") || is("PASSKEY")) {
            if (value[0] != '\0')
                (is("NAME") ? user.name : user.pass_key) = value;
        } else if (is("GROUPLIST")) {
            if (value[0] != '\0')
                user.group_list += (user.group_list.empty() ? "" : ", ") + std::string(value);
        } else {
            // Most often a misspelt Password or PassKey line, which would leave the user to log in
            // with the empty password: it stops the start (the user file is read through then), and
            // refuses the user's logins when an edit brought it in later.
            Unsupported(user.id.c_str(), key);
        }
    }
    reading_handle_ = -1;
    passwd_wipe(value, sizeof value, 0x55); // the last value read may have been the password
}

int Config::GetUser(const char* user, const char* password, std::string* groups) {
    gdebug_printf('C', 3, "Config::GetUser(): user_name='%s'", user);
    passkey_problem_.clear();
    if (groups != nullptr)
        groups->clear();
    if (security_ == CFG_SECURITY_DB)
        return 0;
    if (security_ == CFG_SECURITY_LDAP) {
        int rc = LdapAuthenticate(*this, user, password, groups);
        if (rc == LDAP_LOGIN_AUTHENTICATED)
            return 0;
        // A login the server could not check (no LDAP library, no URI, a directory down) is no
        // wrong password.
        if (password[0] == '\0')
            return 1;
        return rc == LDAP_LOGIN_CONFIG_PROBLEM ? 3 : rc == LDAP_LOGIN_UNAVAILABLE ? 4 : 2;
    }
    if (user_handle_ < 0 ||
        Ini::CheckError(Ini::FindSection(user_handle_, user), "Ini::FindSection()") != 0) {
        gdebug_printf('S', 1, "%s: Invalid user", user);
        return 1;
    }
    UserEntry entry;
    entry.id = user;
    int refused = refusals_;
    ReadUserSection(entry);
    if (refusals_ != refused) {
        gdebug_printf('S', 0,
                      "%s: the user's section in %s holds a key that is not understood - login refused", user,
                      user_file_.c_str());
        return 3;
    }
    if (groups != nullptr)
        *groups = entry.group_list;
    bool match;
    if (!entry.pass_key.empty()) {
        bool found = LookupPassword(entry.pass_key.c_str(), false) == 0;
        match = found && password_file_->Matches(password) == 1;
        // A value that does not decrypt is most often a key file that is missing: the log says so.
        if (found && !match && !password_file_->Decryptable())
            passkey_problem_ = cfg_passkey_problem(*this, entry.pass_key.c_str());
    } else {
        match = secret_equal(entry.password.c_str(), password);
    }
    if (match)
        return 0;
    gdebug_printf('S', 1, "%s: Wrong password", user);
    return 2;
}

int Config::ValidateDsn(const char* user, const char* groups) {
    gdebug_printf('C', 3, "Config::ValidateDsn(): user_name='%s'", user);
    if (!dsn_ || dsn_->databases.empty())
        return 2;
    if (security_ == CFG_SECURITY_DB)
        return 1;
    const DsnEntry& d = *dsn_;
    std::string_view g = groups != nullptr ? groups : "";
    if (!d.group_write_list.empty() && cfg_lists_share(d.group_write_list, g))
        return 1;
    if (!d.group_read_list.empty() && cfg_lists_share(d.group_read_list, g))
        return 0;
    if (!d.user_list.empty() && cfg_list_has(d.user_list, user))
        return 0;
    if (!d.write_list.empty() && cfg_list_has(d.write_list, user))
        return 1;
    if (!d.group_write_list.empty() || !d.group_read_list.empty() || !d.user_list.empty() ||
        !d.write_list.empty())
        return 3;
    return (d.flags & DSN_WRITE_MASK) != 0 ? 1 : 0;
}

std::unique_ptr<UserEntry> Config::NextUser() {
    char name[kNameSize];
    if (user_handle_ < 0 ||
        Ini::CheckError(Ini::NextSection(user_handle_, name, sizeof name), "Ini::NextSection()") != 0)
        return nullptr;
    auto user = std::make_unique<UserEntry>();
    user->id = name;
    user->line = Ini::Line(user_handle_);
    ReadUserSection(*user);
    return user;
}

std::unique_ptr<UserEntry> Config::FirstUser() {
    if (user_handle_ < 0 || Ini::CheckError(Ini::FindSection(user_handle_, ""), "Ini::FindSection()") != 0)
        return nullptr;
    return NextUser();
}
