// Config: the [Access] and [Encryption] sections of the main file.
#include <strings.h>

#include <climits>

#include "common/gdebug.h"
#include "server/config/config.h"
#include "server/config/ini_check.h"

namespace {

constexpr int kNameSize = 256;
constexpr int kValueSize = 1024;

// Largest RSA key the listener makes: a larger one would stall its poll thread while it is made.
constexpr long long kMaxRsaBits = 16384;

} // namespace

int Config::SetupAccess(int handle) {
    if (Ini::CheckError(Ini::FindSection(handle, "Access"), "Ini::FindSection()") != 0)
        return 0;
    bool bad = false;
    char key[kNameSize], value[kValueSize];
    while (Ini::CheckError(Ini::NextEntry(handle, key, sizeof key, value, sizeof value),
                           "Ini::NextEntry()") == 0) {
        gdebug_printf('C', 3, "Config::SetupAccess(): item='%s', value='%s'", key, value);
        bool allow = strcasecmp(key, "ALLOW") == 0;
        if (!allow && strcasecmp(key, "DENY") != 0) {
            gdebug_printf('C', 0, "Unsupported configuration item: [%s].%s%s", "Access", key, " (ignored)");
            continue;
        }
        if (value[0] == '\0')
            continue;
        if (!access_)
            access_ = std::make_unique<CfgAccess>();
        if (access_->Add(value, allow) != 0)
            bad = true;
    }
    if (bad)
        return 1;
    if (access_ && access_->Count() == 0) {
        char all[] = "ALL";
        access_->Add(all, false);
    }
    return 0;
}

int Config::SetupEncryption(int handle) {
    if (Ini::CheckError(Ini::FindSection(handle, "Encryption"), "Ini::FindSection()") != 0)
        return 0;
    bool bad = false;
    char key[kNameSize], value[kValueSize];
    while (Ini::CheckError(Ini::NextEntry(handle, key, sizeof key, value, sizeof value),
                           "Ini::NextEntry()") == 0) {
        gdebug_printf('C', 3, "Config::SetupEncryption(): item='%s', value='%s'", key, value);
        struct Size {
            const char* key;
            int Config::*field;
            bool (*valid)(long long);
        };
        static const Size sizes[] = {
            {"RSAEXCHANGEKEYSIZE", &Config::rsa_exchange_key_size_,
             [](long long n) { return n > 0 && n % 512 == 0 && n <= kMaxRsaBits; }},
            {"AESSESSIONKEYSIZE", &Config::aes_session_key_size_,
             [](long long n) { return n == 128 || n == 192 || n == 256; }},
            {"KEYREFRESHINTERVAL", &Config::key_refresh_interval_,
             [](long long n) { return n > 0 && n <= INT_MAX; }},
        };
        const Size* size = nullptr;
        for (const Size& s : sizes)
            if (strcasecmp(key, s.key) == 0)
                size = &s;
        if (size != nullptr) {
            long long n = cfg_leading_number(value);
            if (size->valid(n))
                this->*size->field = static_cast<int>(n);
            else
                BadValue("Encryption", key, value);
            continue;
        }
        bool on = strcasecmp(key, "ON") == 0;
        if (!on && strcasecmp(key, "OFF") != 0) {
            gdebug_printf('C', 0, "Unsupported configuration item: [%s].%s%s", "Encryption", key,
                          " (ignored)");
            continue;
        }
        if (value[0] == '\0')
            continue;
        if (!encryption_)
            encryption_ = std::make_unique<CfgAccess>();
        if (encryption_->Add(value, on) != 0)
            bad = true;
    }
    if (bad) {
        encryption_ = std::make_unique<CfgAccess>();
        char all[] = "ALL";
        encryption_->Add(all, true);
        gdebug_printf('C', 0, "[%s] Note: enforcing encryption for all connections", "Encryption");
    }
    return 0;
}
