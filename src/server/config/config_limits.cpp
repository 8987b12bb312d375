// Config: the server's limits for peers that have not logged in yet: the deadline of the handshake
// and login, the time-out of database connects and replies during a login, the number of client
// handlers at once and of one peer's not logged in yet, and the slowing of failed logins. They are
// read from [config] only (a data source cannot change them). Each guards the server before login,
// so a value that cannot be taken stops the start rather than leave the guard at a value nobody
// wrote.
#include <strings.h>

#include <climits>
#include <string>

#include "common/gdebug.h"

#include "server/config/config.h"

bool Config::LimitItem(const char* key, const char* value) {
    struct Limit {
        const char* key;
        int Config::*field;
        long long low;
        long long high;
        std::string Config::*place = nullptr; // where it was set, for CheckLoginDelays
    };
    static const Limit limits[] = {
        {"LOGINTIMEOUT", &Config::login_timeout_, 0, 86400},
        {"LOGINDBTIMEOUT", &Config::login_db_timeout_, 0, 86400},
        {"MAXCLIENTS", &Config::max_clients_, 0, INT_MAX},
        {"MAXLOGINSPERPEER", &Config::max_logins_per_peer_, 0, INT_MAX},
        {"LOGINFAILURESFREE", &Config::login_failures_free_, 0, 1000},
        {"LOGINDELAY", &Config::login_delay_, 0, 3600000, &Config::login_delay_place_},
        {"LOGINDELAYMAX", &Config::login_delay_max_, 0, 3600000, &Config::login_delay_max_place_},
        {"LOGINFAILUREFORGET", &Config::login_failure_forget_, 1, 86400 * 365},
    };
    for (const Limit& limit : limits) {
        if (strcasecmp(key, limit.key) != 0)
            continue;
        long long n = 0;
        if (!cfg_number(value, &n) || n < limit.low || n > limit.high) {
            RefuseValue("config", key, value);
        } else {
            this->*limit.field = static_cast<int>(n);
            if (limit.place != nullptr)
                this->*limit.place = Place();
        }
        return true;
    }
    return false;
}

int Config::CheckLoginDelays() {
    if (login_delay_max_ >= login_delay_)
        return 0;
    // The line named is LoginDelayMax's when it was written, the other is given with its place.
    bool blame_max = !login_delay_max_place_.empty();
    const std::string& other_place = blame_max ? login_delay_place_ : login_delay_max_place_;
    gdebug_printf('C', 0, "Bad configuration value: [config].%s='%d'%s (%s, %d%s: refused)",
                  blame_max ? "LOGINDELAYMAX" : "LOGINDELAY", blame_max ? login_delay_max_ : login_delay_,
                  (blame_max ? login_delay_max_place_ : login_delay_place_).c_str(),
                  blame_max ? "below LoginDelay" : "above LoginDelayMax",
                  blame_max ? login_delay_ : login_delay_max_,
                  other_place.empty() ? " by default" : other_place.c_str());
    error_ = 1;
    ++refusals_;
    return 1;
}
