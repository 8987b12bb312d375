// Config: the [Access] and [Encryption] sections of the main file.
#include <strings.h>

#include <climits>

#include "common/gdebug.h"
#include "server/config/config.h"
#include "server/config/config_snapshot.h"
#include "server/config/ini_check.h"

namespace {

constexpr int kNameSize = 256;
constexpr int kValueSize = 1024;

// Largest RSA key the listener makes: a larger one would stall its poll thread while it is made.
constexpr long long kMaxRsaBits = 16384;

// Positions the main file after [section] and hands each entry to each(key, value), tracing it
// as "<who>(): item='%s', value='%s'". False when the section is missing.
template <class Each> bool for_each_entry(int handle, const char* section, const char* who, Each each) {
    if (Ini::CheckError(Ini::FindSection(handle, section), "Ini::FindSection()") != 0)
        return false;
    char key[kNameSize], value[kValueSize];
    while (Ini::CheckError(Ini::NextEntry(handle, key, sizeof key, value, sizeof value),
                           "Ini::NextEntry()") == 0) {
        gdebug_printf('C', 3, "%s(): item='%s', value='%s'", who, key, value);
        each(key, value);
    }
    return true;
}

// Adds a rule of an entry with a value to the list (made by the first one): CfgAccess::Add's
// result (1: the host does not resolve, nothing added).
int add_rule(std::unique_ptr<CfgAccess>& list, const char* value, bool allow) {
    if (value[0] == '\0')
        return 0;
    if (!list)
        list = std::make_unique<CfgAccess>();
    std::string text = value; // the parse cuts its text
    return list->Add(text.data(), allow);
}

} // namespace

// A rule whose host does not resolve. One that denies (Deny, or On: encryption required) would
// leave that host in, or unencrypted, so it stops the start; one that lets in (Allow, or Off) can
// only narrow what is allowed, so it is left out with a warning.
bool Config::Unresolved(const char* section, const char* key, const char* value, bool guard) {
    if (!guard) {
        gdebug_printf('C', 9, "Warning: unable to resolve host %s: [%s].%s='%s'%s (entry left out)", value,
                      section, key, value, Place().c_str());
        return false;
    }
    gdebug_printf('C', 0,
                  "Unable to resolve host %s: [%s].%s='%s'%s (neither an address nor a name that resolves: "
                  "refused)",
                  value, section, key, value, Place().c_str());
    error_ = 1;
    ++refusals_;
    return true;
}

void Config::WarnIpv4Hosts(const char* section, const char* key, const char* value, const CfgAccess* list,
                           int before) {
    // Said where the files are checked (at start and at each edit the listener takes), not again
    // by each connection that reads the checked copies.
    if (cfg_snapshot_checked())
        return;
    const CfgAccessRule* rule = list != nullptr && list->Count() > before ? list->Item(before) : nullptr;
    const std::string hosts = rule != nullptr ? cfg_access_ipv4_hosts(*rule) : "";
    if (hosts.empty())
        return;
    gdebug_printf('C', 9,
                  "Warning: [%s].%s='%s'%s covers IPv4-mapped addresses (::ffff:0:0/96): it names the IPv4 "
                  "hosts %s, on every socket (an IPv4 entry weighs as its mapped form, 127.0.0.0/8 as "
                  "[::ffff:127.0.0.0]/104)",
                  section, key, value, Place().c_str(), hosts.c_str());
}

int Config::SetupAccess(int handle) {
    bool bad = false;
    for_each_entry(handle, "Access", "Config::SetupAccess", [&](const char* key, char* value) {
        bool allow = strcasecmp(key, "ALLOW") == 0;
        if (!allow && strcasecmp(key, "DENY") != 0) {
            Unsupported("Access", key);
            return;
        }
        const int before = access_ ? access_->Count() : 0;
        int rc = add_rule(access_, value, allow);
        WarnIpv4Hosts("Access", key, value, access_.get(), before);
        if (rc < 0) {
            RefuseValue("Access", key, value);
            bad = true;
        } else if (rc > 0 && Unresolved("Access", key, value, !allow)) {
            bad = true;
        }
    });
    if (bad)
        return 1;
    if (access_ && access_->Count() == 0) {
        char all[] = "ALL";
        access_->Add(all, false);
    }
    return 0;
}

int Config::SetupEncryption(int handle) {
    bool bad = false;
    for_each_entry(handle, "Encryption", "Config::SetupEncryption", [&](const char* key, char* value) {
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
        for (const Size& size : sizes) {
            if (strcasecmp(key, size.key) != 0)
                continue;
            long long n = 0;
            if (cfg_number(value, &n) && size.valid(n))
                this->*size.field = static_cast<int>(n);
            else
                RefuseValue("Encryption", key, value);
            return;
        }
        bool on = strcasecmp(key, "ON") == 0;
        if (!on && strcasecmp(key, "OFF") != 0) {
            Unsupported("Encryption", key);
            return;
        }
        const int before = encryption_ ? encryption_->Count() : 0;
        int rc = add_rule(encryption_, value, on);
        WarnIpv4Hosts("Encryption", key, value, encryption_.get(), before);
        if (rc < 0) {
            RefuseValue("Encryption", key, value);
            bad = true;
        } else if (rc > 0 && Unresolved("Encryption", key, value, on)) {
            bad = true;
        }
    });
    if (bad) {
        // Closed even for a caller that goes on: every connection encrypted.
        encryption_ = std::make_unique<CfgAccess>();
        char all[] = "ALL";
        encryption_->Add(all, true);
        gdebug_printf('C', 0, "[%s] Note: enforcing encryption for all connections", "Encryption");
        error_ = 1;
    }
    return error_;
}
