// Warnings about the configuration at start, and the note of a PassKey that cannot be read.
#include "server/config/config_warnings.h"

#include <cstdlib>
#include <cstring>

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

const char* key_file_path() {
    const char* path = std::getenv("ZV_DBKEYFILE");
    return path != nullptr ? path : "";
}

} // namespace

bool cfg_names_pass_key(Config& config) {
    return file_names_pass_key(config.dsn_handle()) || file_names_pass_key(config.user_handle());
}

void cfg_log_start_warnings(Config& config) {
    if (config.encryption() == nullptr)
        gdebug_printf('C', 9,
                      "Warning: no [Encryption] list (On = ...): a session is encrypted only when its client "
                      "asks; the others send passwords and rows in clear (On = ALL encrypts every session)");
    if (!cfg_names_pass_key(config))
        return;
    switch (idb_password_key_origin()) {
    case IDB_KEY_BUILT_IN:
        gdebug_printf('C', 9,
                      "Warning: the configuration names PassKey passwords, but ZV_DBKEYFILE is not set: the "
                      "database key file is missing, and logins that need them fail unless the passwords "
                      "file was written with the built-in key");
        break;
    case IDB_KEY_UNUSABLE:
        gdebug_printf('C', 9,
                      "Warning: the configuration names PassKey passwords, but the database key file "
                      "ZV_DBKEYFILE names (%s) cannot be used: logins that need them fail",
                      key_file_path());
        break;
    default:
        break;
    }
}

std::string cfg_passkey_problem(const char* id) {
    std::string passkey = std::string("PassKey '") + id + "' cannot be decrypted";
    switch (idb_password_key_origin()) {
    case IDB_KEY_BUILT_IN:
        return "the database key is missing: ZV_DBKEYFILE is not set (" + passkey + ")";
    case IDB_KEY_UNUSABLE:
        return "the database key is missing: ZV_DBKEYFILE names " + std::string(key_file_path()) +
               ", which cannot be used (" + passkey + ")";
    default:
        return passkey + " with the database key";
    }
}
