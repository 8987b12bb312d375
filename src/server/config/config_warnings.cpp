// Warnings about the configuration at start, and the note of a PassKey that cannot be read.
#include "server/config/config_warnings.h"

#include <cstring>
#include <memory>

#include "cipher/passwd_secret.h"
#include "common/gdebug.h"
#include "dbclient/idb.h"
#include "server/config/config.h"
#include "server/config/ini_check.h"

namespace {

constexpr int kNameSize = 256;
constexpr int kValueSize = 1024;

// True when a section of the open ini file has a PassKey entry with a value.
bool file_names_pass_key(int handle) {
    if (handle < 0 || Ini::CheckError(Ini::FindSection(handle, ""), "Ini::FindSection()") != 0)
        return false;
    char section[kNameSize], key[kNameSize], value[kValueSize];
    bool found = false;
    while (!found &&
           Ini::CheckError(Ini::NextSection(handle, section, sizeof section), "Ini::NextSection()") == 0)
        while (!found && Ini::CheckError(Ini::NextEntry(handle, key, sizeof key, value, sizeof value),
                                         "Ini::NextEntry()") == 0)
            found = std::strcmp(key, "PASSKEY") == 0 && value[0] != '\0';
    passwd_wipe(value, sizeof value, 0x55); // a value read on the way may have been a password
    return found;
}

} // namespace

bool cfg_names_pass_key(Config& config) {
    return file_names_pass_key(config.dsn_handle()) || file_names_pass_key(config.user_handle());
}

namespace {

// The data sources one by one: those without a database, those that write without locks; the
// number of guards whose value could not be taken.
int check_data_sources(Config& config) {
    int refused = config.refusals();
    for (std::unique_ptr<DsnEntry> dsn = config.FirstDsn(); dsn; dsn = config.NextDsn()) {
        if (dsn->databases.empty())
            gdebug_printf('C', 9,
                          "Warning: data source [%s] in %s names no database (no Database line): every "
                          "connection to it fails",
                          dsn->name.c_str(), config.dsn_file().c_str());
        else if ((dsn->flags & DSN_WRITE_MASK) != 0 && (dsn->flags & (DSN_LOCKS_SET | DSN_LOCKS_DB)) == 0)
            gdebug_printf('C', 9,
                          "Warning: data source [%s] allows writes without locks: concurrent writers can "
                          "lose updates (UseLocks = set prevents that)",
                          dsn->name.c_str());
    }
    return config.refusals() - refused;
}

// The users of the user file (Security odbc) one by one. A key not understood stopped Setup
// already (Config::CheckKeys, which also warns about users without a password); one an edit
// brought in since is reported by the read and counted here: the number of such keys.
int check_users(Config& config) {
    int refused = config.refusals();
    if (config.security() != CFG_SECURITY_ODBC)
        return 0;
    for (std::unique_ptr<UserEntry> user = config.FirstUser(); user; user = config.NextUser()) {
    }
    return config.refusals() - refused;
}

} // namespace

int cfg_check_start(Config& config) {
    if (config.encryption() == nullptr)
        gdebug_printf('C', 9,
                      "Warning: no [Encryption] list (On = ...): a session is encrypted only when its client "
                      "asks; the others send passwords and rows in clear (On = ALL encrypts every session)");
    if (config.tmp_dsn() == CFG_TMPDSN_YES)
        gdebug_printf(
            'C', 9,
            "Warning: temporary data sources are on (TmpDsn = yes, the default, in %s/%s): a client "
            "that has not logged in may make the server connect to any host and port it names "
            "(TmpDsn = no turns them off, TmpDsn = local keeps them to this machine)",
            config.config_dir().c_str(), config.config_file().c_str());
    int refused = check_data_sources(config) + check_users(config);
    if (refused > 0 || !cfg_names_pass_key(config))
        return refused > 0 ? 1 : 0;
    char why[kValueSize * 4] = "";
    switch (idb_password_key_origin(why, sizeof why)) {
    case IDB_KEY_BUILT_IN:
        gdebug_printf('C', 9,
                      "Warning: the configuration names PassKey passwords, but ZV_DBKEYFILE is not set: the "
                      "database key file is missing, and logins that need them fail unless the passwords "
                      "file was written with the built-in key");
        break;
    case IDB_KEY_UNUSABLE:
        gdebug_printf('C', 9,
                      "Warning: the configuration names PassKey passwords, but the database key file "
                      "ZV_DBKEYFILE names (%s) cannot be used (%s): logins that need them fail",
                      cfg_key_file().c_str(), why);
        break;
    default:
        break;
    }
    return 0;
}

std::string cfg_passkey_problem(Config& config, const char* id) {
    // An id the passwords file does not hold is no matter of the key.
    if (config.LookupPassword(id, true) != 0)
        return std::string("PassKey '") + id + "' is not in the passwords file " + config.pswd_file();
    std::string passkey = std::string("PassKey '") + id + "' cannot be decrypted";
    char why[kValueSize * 4] = "";
    switch (idb_password_key_origin(why, sizeof why)) {
    case IDB_KEY_BUILT_IN:
        return "the database key is missing: ZV_DBKEYFILE is not set (" + passkey + ")";
    case IDB_KEY_UNUSABLE:
        return "the database key is missing: ZV_DBKEYFILE names " + cfg_key_file() +
               ", which cannot be used: " + why + " (" + passkey + ")";
    default:
        return passkey + " with the database key";
    }
}
