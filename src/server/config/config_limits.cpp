// Config: the server's limits for peers that have not logged in yet: the deadline of the handshake
// and login, the time-out of database connects and replies during a login, the number of client
// handlers at once and of one peer's not logged in yet, and the slowing of failed logins. They are
// read from [config] only (a data source cannot change them). Each guards the server before login,
// so a value that cannot be taken stops the start rather than leave the guard at a value nobody
// wrote.
#include <strings.h>

#include <climits>

#include "server/config/config.h"

bool Config::LimitItem(const char* key, const char* value) {
    struct Limit {
        const char* key;
        int Config::*field;
        long long low;
        long long high;
    };
    static const Limit limits[] = {
        {"LOGINTIMEOUT", &Config::login_timeout_, 0, 86400},
        {"LOGINDBTIMEOUT", &Config::login_db_timeout_, 0, 86400},
        {"MAXCLIENTS", &Config::max_clients_, 0, INT_MAX},
        {"MAXLOGINSPERPEER", &Config::max_logins_per_peer_, 0, INT_MAX},
        {"LOGINFAILURESFREE", &Config::login_failures_free_, 0, 1000},
        {"LOGINDELAY", &Config::login_delay_, 0, 3600000},
        {"LOGINDELAYMAX", &Config::login_delay_max_, 0, 3600000},
        {"LOGINFAILUREFORGET", &Config::login_failure_forget_, 1, 86400 * 365},
    };
    for (const Limit& limit : limits) {
        if (strcasecmp(key, limit.key) != 0)
            continue;
        long long n = 0;
        if (!cfg_number(value, &n) || n < limit.low || n > limit.high)
            RefuseValue("config", key, value);
        else
            this->*limit.field = static_cast<int>(n);
        return true;
    }
    return false;
}
