// Server-name parsing (see server_name.h).
#include "dbclient/conn/server_name.h"

#include <cstring>

#include "common/gdebug.h"
#include "dbclient/control/settings.h"

namespace {

// Splits a non-empty text by the bracket, leading-colon and first-colon rules.
void split_server(const std::string& s, const char* default_service, std::string& host, std::string& service,
                  bool& has_service) {
    has_service = false;
    // Brackets are tested before colons because an IPv6 address contains colons itself:
    // "[::1]:5000" gives host "[::1]" and service "5000". The text must not be empty, which both
    // callers check. A "[" without a closing "]" falls through to the colon rules.
    if (s[0] == '[') {
        if (auto close = s.find(']'); close != std::string::npos) {
            host = s.substr(0, close + 1); // the brackets stay; the TCP layer removes them
            if (close + 1 < s.size() && s[close + 1] == ':') {
                service = s.substr(close + 2);
                has_service = true;
            }
            // "[::1]:" counts as naming a service although it is empty, so default_service is not
            // used and finish fills in IDB_DEFAULT_SERVICE. "[::1]" alone takes default_service.
            if (!has_service && default_service)
                service = default_service;
            return;
        }
    }
    if (s[0] == ':') {
        host = "localhost";
        service = s.substr(1);
        has_service = true;
        return;
    }
    // The first colon splits, and the rest goes to service unchanged, further colons included. For
    // "db1:" the service is left empty, and finish supplies IDB_DEFAULT_SERVICE rather than the
    // caller's default.
    if (auto colon = s.find(':'); colon != std::string::npos) {
        host = s.substr(0, colon);
        service = s.substr(colon + 1);
        has_service = true;
        return;
    }
    host = s;
    if (default_service)
        service = default_service;
}

// Last step of both parsers: it fills whatever the split left empty, so callers get non-empty host
// and service texts.
void finish(std::string& host, std::string& service) {
    if (host.empty())
        host = "localhost";
    if (service.empty())
        service = IDB_DEFAULT_SERVICE;
    gdebug_printf('P', 3, "idb__parse_server: host=%s service=%s", host.c_str(), service.c_str());
    gdebug_printf('P', 3, "-> host = \"%s\", service = \"%s\"", host.c_str(), service.c_str());
}

} // namespace

void idb__parse_server_default(int mode, const char* dbserver, const char* default_service, std::string& host,
                               std::string& service) {
    gdebug_printf('P', 3, "idb__parse_server(%d,%s,%s)", mode, dbserver ? dbserver : "<NONE>",
                  default_service ? default_service : "<NONE>");
    host.clear();
    service.clear();
    if (dbserver != nullptr && *dbserver != '\0') {
        bool has_service = false;
        split_server(dbserver, default_service, host, service, has_service);
    }
    finish(host, service);
}

void idb__parse_server(const char* s, const char* default_service, std::string& host, std::string& service) {
    gdebug_printf('P', 3, "idb__parse_server(%d,%s,%s)", 0, s ? s : "<NONE>",
                  default_service ? default_service : "<NONE>");
    // The outputs are emptied before the inputs are read, so neither s nor default_service may
    // point into host or service.
    host.clear();
    service.clear();
    if (s == nullptr || *s == '\0') {
        // A given default service takes precedence over the environment: the host is then
        // "localhost" and the configured server text is not looked at.
        if (default_service != nullptr) {
            host = "localhost";
            service = default_service;
            finish(host, service);
            return;
        }
        const auto& dbserver = idb__env_values().dbserver;
        idb__parse_server_default(1, dbserver ? dbserver->c_str() : nullptr, nullptr, host, service);
        return;
    }
    bool has_service = false;
    split_server(s, default_service, host, service, has_service);
    finish(host, service);
}
