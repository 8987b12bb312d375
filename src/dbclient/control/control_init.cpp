// First initialisation of the client library: reads the environment once (trace flags and file,
// default server, user, password, charset, API compatibility), then makes sure the client state
// exists on every call.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <strings.h>

#include "common/charset.h"
#include "common/gdebug.h"
#include "dbclient/audit/audit.h"
#include "dbclient/conn/remote_status.h"
#include "dbclient/control/client.h"
#include "dbclient/control/control.h"
#include "dbclient/control/settings.h"

namespace {

int g_init_calls = 0;

// The first of two variables that exists (set, even empty), or null.
const char* first_existing(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v ? v : std::getenv(fallback);
}

void setup_trace() {
    const char* flags = first_existing("ZV_DBLOGFLAGS", "ZV_DBAPI_LOGFLAGS");
    if (flags == nullptr || *flags == '\0')
        return;
    const char* file = first_existing("ZV_DBLOGFILE", "ZV_DBAPI_LOGFILE");
    if (file != nullptr && *file != '\0') {
        if (FILE* f = std::fopen(file, "a"))
            gdebug_set_output(f);
    }
    gdebug_set_flags(flags);
}

// Copies a set, non-empty variable once; false when the copy cannot be made.
bool copy_env(const char* name, std::optional<std::string>& slot, bool secret) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0' || slot.has_value())
        return true;
    try {
        slot.emplace(v);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const char* shown = v;
    if (secret && strncasecmp(v, "file:", 5) != 0)
        shown = "***";
    gdebug_printf('P', 2, " %s: %s", name, shown);
    return true;
}

void read_charset() {
    const char* cs = std::getenv("ZV_DBCHARSET");
    if (cs == nullptr || *cs == '\0')
        return;
    idb_settings& s = idb__settings();
    if (strcasecmp(cs, "IGNORE") == 0) {
        // The local charset is still unset here, so the server's announcement stays in force.
        s.server_charset = s.local_charset;
        return;
    }
    int id = zv__charset_lookup(cs);
    if (id < 0) {
        gdebug_printf('P', 1, "ZV_DBCHARSET: %s - unsupported character set encoding (ignored)", cs);
        return;
    }
    s.default_charset = id;
    gdebug_printf('P', 2, " ZV_DBCHARSET: %s", cs);
}

void read_compat() {
    idb_settings& s = idb__settings();
    if (s.api_compat != -1)
        return;
    const char* v = first_existing("ZV_DBCOMPAT", "ZV_DBAPI_COMPAT");
    if (v == nullptr || *v == '\0')
        return;
    s.api_compat = std::atoi(v);
    gdebug_printf('P', 2, " ZV_DBCOMPAT: %s", v);
}

int first_init() {
    setup_trace();
    gdebug_printf('P', 2, "ZELVDB  %s", IDB_VERSION_TEXT);
    idb__trace_call('P', 2, "idb__init()");
    idb_env_values& env = idb__env_values();
    if (!copy_env("ZV_DBSERVER", env.dbserver, false) || !copy_env("ZV_DBUSER", env.user, false) ||
        !copy_env("ZV_DBPASSWORD", env.password, true)) {
        return -1;
    }
    read_charset();
    read_compat();
    return 0;
}

} // namespace

int idb__init() {
    if (++g_init_calls == 1 && first_init() != 0)
        return -1;
    idb_settings& s = idb__settings();
    if (s.api_compat == -1)
        s.api_compat = 0;
    idb__default_audit_record(); // built once, at the first initialisation
    return idb__get_client(true) ? 0 : -1;
}

int idb_init(const char*, const char*, const char*, const char*) {
    return idb__init();
}
