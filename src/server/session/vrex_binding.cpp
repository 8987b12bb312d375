// Vrex: connecting a session, its properties and the temporary data source.
#include "server/session/vrex_binding.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstring>
#include <string>

#include "common/gdebug.h"
#include "dbclient/idb.h"
#include "engine/util/nls_collate.h"
#include "engine/util/nls_ctype.h"
#include "engine/vrex.h"
#include "server/config/config.h"
#include "server/config/config_warnings.h"
#include "server/config/product_dirs.h"
#include "server/config/tmp_dsn.h"
#include "server/proto/cql_error.h"
#include "server/proto/element.h"
#include "server/session/session_log.h"

namespace {

Config* g_cfg = nullptr;
int g_rw_mode = 0;
unsigned g_flags = DSN_DEFAULT_FLAGS;
std::string g_login;
// The last Connect's refusal: logged already as a data source refused, or what the administrator
// should know beside the client's text (a database key that is missing).
bool g_refusal_logged = false;
std::string g_refusal_note;
Vrex::Credentials g_credentials = Vrex::Credentials::Unchecked;

int fail(const char* sqlstate, const char* text, int line) {
    return CqlError::Pending().SetMessage(sqlstate, text, __FILE__, line);
}
#define VREX_FAIL(state, text) fail((state), (text), __LINE__)

// Releases the current data source and records the failure.
int refuse(const char* sqlstate, const char* text, int line) {
    g_cfg->ReleaseDsn();
    return fail(sqlstate, text, line);
}
#define VREX_REFUSE(state, text) refuse((state), (text), __LINE__)

// Logs a data source refused for the user (the refusal's one line) and records the failure.
void refuse_dsn(const std::string& name, const std::string& user, const char* reason, const char* sqlstate,
                const char* text, int line) {
    log_dsn_refused(name.c_str(), user.c_str(), reason);
    g_refusal_logged = true;
    refuse(sqlstate, text, line);
}
#define VREX_REFUSE_DSN(name, user, reason, state, text)                                                     \
    refuse_dsn((name), (user), (reason), (state), (text), __LINE__)

bool has_nul(std::string_view s) {
    return s.find('\0') != std::string_view::npos;
}

// While it lives, the client library takes logon credentials exactly as written: they came from
// the client, and only the server's own configuration may name files or the environment's values.
class CredentialsAsWritten {
  public:
    explicit CredentialsAsWritten(bool on)
        : previous_(on ? idb_credential_form(IDB_CREDENTIALS_AS_WRITTEN) : -1) {}
    ~CredentialsAsWritten() {
        if (previous_ >= 0)
            idb_credential_form(previous_);
    }
    CredentialsAsWritten(const CredentialsAsWritten&) = delete;
    CredentialsAsWritten& operator=(const CredentialsAsWritten&) = delete;

  private:
    int previous_;
};

// Reaches the data source's databases: 1, or 0 with the error recorded and the databases closed.
int open_databases(DsnEntry& dsn, bool db_security, const std::string& user, const std::string& password) {
    // A temporary data source's logins and the user's own (Security = db) are the client's texts.
    CredentialsAsWritten literal(db_security || dsn.temporary);
    int lock_mode = (dsn.flags & DSN_LOCKS_DB) != 0 ? 1 : (dsn.flags & DSN_LOCKS_SET) != 0 ? 3 : 0;
    for (const DsnDatabase& db : dsn.databases) {
        const std::string& login = db_security ? user : db.login;
        const std::string& pw = db_security ? password : db.password;
        idb__last_status = 0;
        if (vrex_open_db("IMAGE6", db.database.c_str(), g_rw_mode, lock_mode, login.c_str(), pw.c_str(),
                         db.alias.empty() ? nullptr : db.alias.c_str()) != 0) {
            // Where the client's own logins are the check, a database that refused them refused the
            // client; one that could not be reached or opened checked nothing.
            const bool logon_refused =
                idb__last_status == IDB_LOGON_UNKNOWN_USER || idb__last_status == IDB_LOGON_BAD_PASSWORD;
            if (db_security || dsn.temporary)
                g_credentials = logon_refused ? Vrex::Credentials::Wrong : Vrex::Credentials::Unchecked;
            vrex_close_db(); // a retry must not find them open twice
            // A password from the passwords file that could not be read is the likely cause.
            if (!db_security && !db.pass_key.empty() && db.password.empty())
                g_refusal_note = cfg_passkey_problem(*g_cfg, db.pass_key.c_str());
            return VREX_REFUSE("08004", "Unable to open database");
        }
    }
    if (dsn.temporary)
        g_cfg->ClearTmpDsn();
    for (const std::string& repo : dsn.repositories) {
        const char* path = g_cfg->ResolvePath(repo.c_str());
        // The log names the file and why; the client hears only that the repository failed.
        if (path == nullptr)
            gdebug_printf('S', 0, "%s: Repository '%s': path too long", dsn.name.c_str(), repo.c_str());
        else if (access(path, R_OK) != 0)
            gdebug_printf('S', 0, "%s: Repository file '%s': %s", dsn.name.c_str(), path,
                          gdebug_syserr_text(static_cast<unsigned>(errno)));
        if (path == nullptr || vrex_repository(path) != 0) {
            vrex_close_db();
            return VREX_REFUSE("08004", "Problem while processing repository");
        }
    }
    return 1;
}

// The engine's settings for the session's data source: 1, or 0 with the error recorded.
int configure_engine(const char* dsn_name, DsnEntry& dsn) {
    Config& cfg = *g_cfg;
    cfg.SwitchLog(dsn_name, true);
    vrex_set_tmpdir(cfg.tmp_dir().c_str());
    vrex_set_arraysep(cfg.array_sep().c_str());
    vrex_set_sign_ambiguity_workaround(cfg.work_around_sign_ambiguity());
    FTSOptions = static_cast<int>(cfg.fts_options());
    nls_set_charset(cfg.charset().c_str());
    if (!cfg.sort_order().empty() && nls_load_collation(cfg.sort_order().c_str(), product_lib_dir()) != 0)
        return VREX_REFUSE("08004", "Failed to load collating sequence");
    const std::string& over = cfg.override_db_charset();
    int charset = strcasecmp(over.c_str(), "HPROMAN8") == 0    ? 0
                  : strcasecmp(over.c_str(), "ISO8859-1") == 0 ? 1
                                                               : -1;
    if (charset >= 0) {
        gdebug_printf('S', 2, "setting db charset: %s (%d)", over.c_str(), charset);
        if (idb_ctl(IDBCTL_SET_SERVER_CHARSET, static_cast<uint32_t>(charset)) < 0)
            gdebug_printf('S', 0, "server(): unable to override db charset - ignored");
    }
    if (!dsn.rowid_name.empty())
        vrex_set_rowid_name(dsn.rowid_name.c_str());
    vrex_set_escape_char(static_cast<unsigned char>(dsn.escape_char));
    vrex_conn_options(dsn.options.c_str());
    return 1;
}

// The current record for the temporary data source, or null with the failure recorded.
DsnEntry* take_tmp_dsn() {
    Config& cfg = *g_cfg;
    gdebug_printf('S', 2, "Vrex::Connect() using temporary data source");
    cfg.ReleaseDsn();
    cfg.NewTmpDsn();
    DsnEntry* dsn = cfg.CurrentDsn(nullptr);
    if (cfg.tmp_dsn() == CFG_TMPDSN_NO || cfg.tmp_dsn_databases().empty()) {
        gdebug_printf('S', 1, "%s: Invalid DSN", "~$");
        VREX_REFUSE_DSN("~$", "", "no temporary data source", "08001", "Invalid DSN");
        return nullptr;
    }
    dsn->temporary = true;
    dsn->databases = cfg.tmp_dsn_databases();
    dsn->flags |= DSN_WRITE_LIMITED | DSN_USE_DOUBLE;
    return dsn;
}

// The named data source after the login and access checks: the record and *write, or null with
// the failure recorded.
DsnEntry* take_named_dsn(const std::string& name, const std::string& user, const std::string& password,
                         bool secure, bool* write) {
    Config& cfg = *g_cfg;
    gdebug_printf('S', 2, "Vrex::Connect(dsn='%s')", name.c_str());
    int result = 2;
    DsnEntry* dsn = cfg.CurrentDsn(&result);
    if (dsn == nullptr || dsn->name != name) {
        cfg.ReleaseDsn();
        result = cfg.GetDsn(name.c_str());
        dsn = cfg.CurrentDsn(nullptr);
    }
    bool known = result != 2;
    if (known)
        vrex_set_default_qual(dsn->qualifier.empty() ? dsn->name.c_str() : dsn->qualifier.c_str());
    if (known && (dsn->flags & DSN_ENCRYPTION) != 0 && !secure) {
        gdebug_printf('S', 1, "%s: Secure connection required", name.c_str());
        VREX_REFUSE_DSN(name, user, "secure connection required", "08001", "Secure connection required");
        return nullptr;
    }
    *write = result == 1;
    if (cfg.security() != CFG_SECURITY_DB) {
        std::string groups;
        const int checked = cfg.GetUser(user.c_str(), password.c_str(), &groups);
        if (checked != 0) {
            // A password from the passwords file that could not be read is the server's fault.
            g_refusal_note = cfg.passkey_problem();
            g_credentials = checked >= 3 || !g_refusal_note.empty() ? Vrex::Credentials::Unchecked
                                                                    : Vrex::Credentials::Wrong;
            // A directory server that is down is no wrong password: the client is told so, and
            // retries once it is back.
            if (checked == 4)
                VREX_REFUSE("08004", "Directory server unavailable - login not checked");
            else
                VREX_REFUSE("28000", "Invalid login");
            return nullptr;
        }
        g_credentials = Vrex::Credentials::Right;
        if (known) {
            int access = cfg.ValidateDsn(user.c_str(), groups.c_str());
            if (access == 3) {
                gdebug_printf('S', 1, "%s: Access denied, user='%s', group='%s'", name.c_str(), user.c_str(),
                              groups.c_str());
                VREX_REFUSE_DSN(name, user, "access denied", "28000", "Access denied");
                return nullptr;
            }
            known = access != 2;
            *write = access == 1;
        }
    }
    if (!known) {
        gdebug_printf('S', 1, "%s: Invalid DSN", name.c_str());
        const char* why = result != 2                  ? "not offered to this user"
                          : cfg.dsn_without_database() ? "no Database line in the data-source file"
                                                       : "unknown data source";
        VREX_REFUSE_DSN(name, user, why, "08001", "Invalid DSN");
        return nullptr;
    }
    return dsn;
}

} // namespace

namespace Vrex {

Config* GetConfig() {
    return g_cfg;
}

void SetConfig(Config* cfg) {
    g_cfg = cfg;
}

int Connect(std::string_view dsn_text, std::string_view user_text, std::string_view password_text,
            bool secure) {
    g_refusal_logged = false;
    g_refusal_note.clear();
    g_credentials = Credentials::Unchecked;
    if (has_nul(dsn_text) || has_nul(user_text) || has_nul(password_text)) {
        g_credentials = Credentials::Wrong;
        return VREX_FAIL("28000", "Invalid login");
    }
    std::string name(dsn_text), user(user_text), password(password_text);
    bool tmp = IsTmpDsnName(name.c_str());
    bool write = true;
    if (tmp && user.empty())
        user = "Vrex";
    DsnEntry* dsn = tmp ? take_tmp_dsn() : take_named_dsn(name, user, password, secure, &write);
    int rc = 0;
    if (dsn != nullptr && configure_engine(name.c_str(), *dsn) == 1) {
        g_rw_mode = !write ? 0 : (dsn->flags & DSN_WRITE_MASK) == DSN_WRITE_FULL ? 1 : 2;
        rc = open_databases(*dsn, !tmp && g_cfg->security() == CFG_SECURITY_DB, user, password);
    }
    if (rc == 1) {
        g_flags = dsn->flags;
        g_cfg->ReleaseDsn();
        g_login = user;
        g_credentials = Credentials::Right;
    }
    dsn_wipe_text(password);
    return rc;
}

Credentials LastCredentials() {
    return g_credentials;
}

std::string RefusalForLog() {
    if (g_refusal_logged)
        return "";
    const char* text = CqlError::Pending().Message().Data();
    std::string reason = text != nullptr && *text != '\0' ? text : "login refused";
    if (!g_refusal_note.empty())
        reason += " - " + g_refusal_note;
    return reason;
}

int Disconnect() {
    gdebug_printf('S', 2, "Vrex::Disconnect()");
    if (vrex_close_db() != 0)
        return VREX_FAIL("01002", "Unable to close database");
    return 1;
}

int GetProp(const MessageStringElement& name, MessageStringElement& value) {
    gdebug_printf('S', 3, "Vrex::GetProp()");
    const char* n = name.value.Data() != nullptr ? name.value.Data() : "";
    if (strcasecmp(n, "TxnCapable") == 0) {
        // A driver's SQL_TXN_CAPABLE: data changes (1) when a database of the session offers
        // transactions, none (0) when none does.
        if (!value.value.SetString(vrex_tx_capable() == 1 ? "1" : "0"))
            return CQL_ERROR(ErrorConstants::ERR_MEMORY_ALLOCATION);
        return 1;
    }
    return CQL_ERROR(ErrorConstants::ERR_PROPERTY_UNKNOWN);
}

int SetProp(const MessageStringElement& name, const MessageStringElement& value) {
    gdebug_printf('S', 3, "Vrex::SetProp()");
    const char* n = name.value.Data() != nullptr ? name.value.Data() : "";
    const char* v = value.value.Data() != nullptr ? value.value.Data() : "";
    if (strcasecmp(n, "TmpDsn_New") == 0 || strcasecmp(n, "TmpDsn_Add") == 0) {
        if (std::strlen(v) != value.value.Length())
            return VREX_FAIL("08004", "Incomplete database specification");
        return AddTmpDsn(v, strcasecmp(n, "TmpDsn_New") == 0);
    }
    return CQL_ERROR(ErrorConstants::ERR_PROPERTY_UNKNOWN);
}

int AddTmpDsn(const char* spec, bool start_new) {
    // Four bracketed parts: database (at most 1023 characters kept), login, password, alias (79).
    std::string parts[4];
    auto incomplete = [&parts] {
        for (std::string& s : parts)
            dsn_wipe_text(s);
        return VREX_FAIL("08004", "Incomplete database specification");
    };
    const char* p = spec;
    for (int i = 0; i < 4; ++i) {
        const char* close = *p == '[' ? std::strchr(p + 1, ']') : nullptr;
        if (close == nullptr)
            return incomplete();
        std::size_t len = static_cast<std::size_t>(close - p - 1);
        parts[i].assign(p + 1, std::min(len, std::size_t{i == 0 ? 1023u : 79u}));
        p = close + 1;
    }
    // The database and its login are needed to reach it at all.
    if ((*p != '\0' && *p != '[') || parts[0].empty() || parts[1].empty())
        return incomplete();
    if (start_new)
        g_cfg->ClearTmpDsn();
    int rc = g_cfg->AddTmpDsnDb(parts[0].c_str(), parts[1].c_str(), parts[2].c_str(), parts[3].c_str());
    for (std::string& s : parts)
        dsn_wipe_text(s);
    if (rc != 0)
        return VREX_FAIL("08004", "Database host not allowed");
    return 1;
}

bool PrimaryKeysEnabled() {
    return (g_flags & DSN_NO_PRIMARY_KEYS) == 0;
}

bool ReadOnly() {
    return (g_flags & DSN_WRITE_MASK) == 0;
}

int RwMode() {
    return g_rw_mode;
}

unsigned DsnFlags() {
    return g_flags;
}

const std::string& LoginName() {
    return g_login;
}

} // namespace Vrex
