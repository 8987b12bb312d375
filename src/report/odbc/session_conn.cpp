// The session's connection: OPEN DATABASE through browse connect on the server's temporary data
// source, CONNECT TO through driver connect, the connect options and the disconnect.

#include <cstring>
#include <sqlext.h>

#include "report/mgmt/engine_state.h"
#include "report/odbc/session.h"
#include "report/odbc/stmt.h"
#include "report/util/debug.h"
#include "report/util/panic.h"

namespace rpt {
namespace {

// Opens and closes the session's one connection, by browse connect for OPEN DATABASE or by driver
// connect for CONNECT TO. Both paths first drop the old connection, then allocate a handle and
// build conn_spec_, and both finish in FinishConnect. The browse path must run InitDbConnection,
// AddDbConnection at least once, then CommitDbConnection; flags_ records the stage and the asserts
// enforce it. Failures after the handle exists go through FailConnect, which tears everything down
// through the same EndConnection that Disconnect uses.
constexpr int kConnOutSize = 1024;
// The driver's whole answer when it has taken one database and would accept another.
// AddDbConnection compares it exactly, so any other request counts as an incomplete connection.
constexpr const char* kMoreDatabases = "DbSpec:Database Specification=?";
constexpr const char* kBuiltinLogin = "public";

// ODBC declares its input strings non-const, hence the cast. The pointer holds only while text
// lives unchanged.
SQLCHAR* sql_text(const std::string& text) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str()));
}

// The driver's answer of a connect call; it may repeat the connection string, passwords included,
// so it is wiped when it goes.
struct ConnOut {
    SQLCHAR text[kConnOutSize] = {};
    SQLSMALLINT length = 0;
    ~ConnOut() {
        // The volatile pointer keeps the compiler from dropping these writes as dead stores to an
        // object about to end.
        volatile SQLCHAR* p = text;
        for (int i = 0; i < kConnOutSize; ++i)
            p[i] = 0;
    }
    const char* str() const { return reinterpret_cast<const char*>(text); }
};

// A connection string that holds passwords, wiped when it goes.
struct SecretText {
    std::string text;
    ~SecretText() { wipe_secret(text); }
};

// Adds the missing ';' first, since caller text may lack one: "Charset=x" plus Server and h gives
// "Charset=x;Server=h;". The value is neither quoted nor escaped, so it must already be fit for
// its item.
void append_item(std::string& conn, const char* key, const char* value) {
    if (!conn.empty() && conn.back() != ';')
        conn += ';';
    conn += key;
    conn += '=';
    conn += value;
    conn += ';';
}

} // namespace

// Overwrites dbc_ without freeing it, so callers run Disconnect first. On failure dbc_ stays null,
// which EndConnection takes as nothing to free.
int DbSession::AllocDbc() {
    SQLHANDLE dbc = SQL_NULL_HANDLE;
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_DBC, henv_, &dbc);
    if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
        CollectErrors(SQL_NULL_HSTMT, rc, __FILE__, __LINE__);
        dbc_ = SQL_NULL_HDBC;
        return -1;
    }
    dbc_ = static_cast<SQLHDBC>(dbc);
    return 0;
}

int DbSession::CheckConnArg(ConnArgKind kind, const char* value) {
    // Null passes, as an argument that was not given.
    if (value == nullptr || conn_arg_ok(kind, value))
        return 0;
    err_.SetFailure(54, __FILE__, __LINE__);
    err_.Add("Invalid character in connection argument");
    return -1;
}

int DbSession::InitDbConnection(const char* spec) {
    if (spec != nullptr)
        debug_print('O', 2, "DbSession::InitDbConnection spec=[%s]", spec);
    else
        debug_print('O', 2, "DbSession::InitDbConnection");
    // Disconnect wipes conn_spec_, so spec must not point into it.
    if (Disconnect() != 0 || AllocDbc() != 0)
        return -1;
    conn_spec_ = "Options=O2;DRIVER={Vrex Driver (32 Bit)};ServerDSN=~$;";
    if (spec != nullptr)
        conn_spec_ += spec;
    flags_ |= F_DB_CONN_INIT;
    return 0;
}

// Runs before the first database only, so that one picks the server for the whole browse connect.
// A Server item already in the connection text wins, and then no Service is added either.
void DbSession::AppendServerItems(const char* db_name) {
    if (conn_has_key(conn_spec_, "Server"))
        return;
    const std::string host(db_host_part(db_name));
    const char* service = ServerService();
    bool with_service = false;
    if (!host.empty()) {
        // The server's own service goes with its host only: the database's service in the name
        // belongs to the database server and stays in the DbSpec item.
        with_service = ServerHost() != nullptr && service != nullptr && host == ServerHost();
        append_item(conn_spec_, "Server", host.c_str());
    } else {
        // With no host in the name the server is localhost, so the configured service fits only if
        // its host is absent or is localhost itself. For "sales" with host h1 and service 99, the
        // result is "Server=localhost;" without the service.
        with_service =
            service != nullptr && (ServerHost() == nullptr || std::strcmp(ServerHost(), "localhost") == 0);
        append_item(conn_spec_, "Server", "localhost");
    }
    if (with_service && !conn_has_key(conn_spec_, "Service"))
        append_item(conn_spec_, "Service", service);
}

int DbSession::AddDbConnection(const char* db_name, const char* login, const char* password,
                               const char* alias) {
    RPT_ASSERT(dbc_ != SQL_NULL_HDBC);
    RPT_ASSERT(db_name != nullptr);
    if (login == nullptr && User() == nullptr)
        debug_print('O', 1, "DbSession::AddDbConnection using the built-in login \"%s\"", kBuiltinLogin);
    // An argument beats the session's default, which beats the built-in value. Only null falls
    // back; an empty login is sent as empty.
    if (login == nullptr)
        login = User() != nullptr ? User() : kBuiltinLogin;
    if (password == nullptr)
        password = Password() != nullptr ? Password() : "";
    if (alias == nullptr)
        alias = "";
    // The values are the database's login: none of them goes to the trace.
    debug_print('O', 2, "DbSession::AddDbConnection");
    RPT_ASSERT((flags_ & F_CONNECTED) == 0);
    RPT_ASSERT((flags_ & F_DB_CONN_INIT) != 0);
    // Checked before AppendServerItems, which copies the name's host part into an item of its own.
    // A refusal also drops the databases added so far.
    if (CheckConnArg(ConnArgKind::DbName, db_name) != 0 ||
        CheckConnArg(ConnArgKind::DbSpecValue, login) != 0 ||
        CheckConnArg(ConnArgKind::DbSpecValue, password) != 0 ||
        CheckConnArg(ConnArgKind::DbSpecValue, alias) != 0)
        return FailConnect();
    if ((flags_ & F_DB_CONN_PENDING) == 0)
        AppendServerItems(db_name);
    SecretText browse;
    // Reserving the full size up front prevents a reallocation, which would leave an unwiped copy
    // of the password in freed memory. The fixed text takes 18 characters: 9 in "DbSpec={[", three
    // times 2 in "][" and 3 in "]};".
    browse.text.reserve(conn_spec_.size() + std::strlen(db_name) + std::strlen(login) +
                        std::strlen(password) + std::strlen(alias) + 20);
    browse.text.append("DbSpec={[").append(db_name).append("][").append(login).append("][").append(password);
    browse.text.append("][").append(alias).append("]};").append(conn_spec_);
    ConnOut out;
    SQLRETURN rc =
        SQLBrowseConnect(dbc_, sql_text(browse.text), SQL_NTS, out.text, kConnOutSize, &out.length);
    // The pending flag lets CommitDbConnection run and stops later calls from adding the server
    // items again.
    if (rc == SQL_NEED_DATA && std::strcmp(out.str(), kMoreDatabases) == 0) {
        flags_ |= F_DB_CONN_PENDING;
        return 0;
    }
    if (rc == SQL_NEED_DATA) {
        err_.ErrConnIncomplete(__FILE__, __LINE__);
        err_.Add(out.str());
    } else if (rc == SQL_SUCCESS) {
        err_.ErrConnIncomplete(__FILE__, __LINE__);
    } else {
        CollectErrors(SQL_NULL_HSTMT, rc, __FILE__, __LINE__);
    }
    return FailConnect();
}

int DbSession::CommitDbConnection() {
    RPT_ASSERT(dbc_ != SQL_NULL_HDBC && !conn_spec_.empty());
    RPT_ASSERT((flags_ & F_CONNECTED) == 0);
    RPT_ASSERT((flags_ & F_DB_CONN_INIT) != 0 && (flags_ & F_DB_CONN_PENDING) != 0);
    debug_print('O', 2, "DbSession::CommitDbConnection");
    ConnOut out;
    // Sending the base string without a DbSpec item tells the driver that no more databases
    // follow.
    SQLRETURN rc = SQLBrowseConnect(dbc_, sql_text(conn_spec_), SQL_NTS, out.text, kConnOutSize, &out.length);
    if (rc == SQL_NEED_DATA) {
        err_.ErrConnIncomplete(__FILE__, __LINE__);
        return FailConnect();
    }
    return FinishConnect(rc, "DbSession::CommitDbConnection");
}

int DbSession::MakeDriverConnectString(const char* spec) {
    RPT_ASSERT(spec != nullptr);
    if (Disconnect() != 0 || AllocDbc() != 0)
        return -1;
    conn_spec_ = "Options=O2;";
    // The configured host and service are used only if spec names neither. A spec with just a
    // Service therefore gets no configured Server, and the two sources never mix.
    if (!conn_has_key(spec, "Server") && !conn_has_key(spec, "Service")) {
        if (ServerHost() != nullptr)
            append_item(conn_spec_, "Server", ServerHost());
        if (ServerService() != nullptr)
            append_item(conn_spec_, "Service", ServerService());
    }
    conn_spec_ += spec;
    return 0;
}

int DbSession::DriverConnect(const char* spec) {
    RPT_ASSERT(spec != nullptr);
    // The level is tested first so that the filtered copy of spec is built only when it will be
    // printed.
    if (debug_enabled('O', 2))
        debug_print('O', 2, "DbSession::DriverConnect spec=[%s]", conn_for_trace(spec).c_str());
    if (MakeDriverConnectString(spec) != 0)
        return -1;
    ConnOut out;
    SQLRETURN rc = SQLDriverConnect(dbc_, nullptr, sql_text(conn_spec_), SQL_NTS, out.text, kConnOutSize,
                                    &out.length, SQL_DRIVER_NOPROMPT);
    return FinishConnect(rc, "DbSession::DriverConnect");
}

// The caller records its failure first; passing true keeps cleanup errors from replacing it.
int DbSession::FailConnect() {
    EndConnection(true);
    return -1;
}

int DbSession::FinishConnect(SQLRETURN rc, const char* what) {
    if (rc == SQL_SUCCESS_WITH_INFO) {
        // Connected with a warning: the connection stands, so OPEN DATABASE and CONNECT TO succeed.
        TraceDiagnostics(SQL_NULL_HSTMT, 1, what);
    } else if (rc != SQL_SUCCESS) {
        CollectErrors(SQL_NULL_HSTMT, rc, __FILE__, __LINE__);
        return FailConnect();
    }
    if (ApplyConnectOptions() != 0)
        return FailConnect();
    flags_ |= F_CONNECTED;
    return 0;
}

int DbSession::ApplyConnectOptions() {
    // A mode of -1 leaves the driver's own autocommit setting untouched.
    if (autocommit_mode != -1) {
        SQLULEN on = autocommit_mode != 0 ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
        // ODBC passes an integer attribute in the pointer argument itself, not as an address.
        SQLRETURN rc = SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(on), 0);
        if (rc != SQL_SUCCESS) {
            CollectErrors(SQL_NULL_HSTMT, rc, __FILE__, __LINE__);
            return -1;
        }
    }
    char quote[16] = {};
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLGetInfo(dbc_, SQL_IDENTIFIER_QUOTE_CHAR, quote, sizeof quote, &length);
    if (rc != SQL_SUCCESS) {
        CollectErrors(SQL_NULL_HSTMT, rc, __FILE__, __LINE__);
        return -1;
    }
    // An answer of any other length leaves quote_char as it was.
    if (length == 1)
        quote_char = quote[0];
    return 0;
}

int DbSession::SetAutoCommit(int value) {
    if ((flags_ & F_CONNECTED) == 0) {
        debug_print('O', 1, "DbSession::SetAutoCommit NOT CONNECTED");
        return 0;
    }
    SQLULEN on = value != 0 ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
    SQLRETURN rc = SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(on), 0);
    if (rc != SQL_SUCCESS) {
        CollectErrors(SQL_NULL_HSTMT, rc, __FILE__, __LINE__);
        return -1;
    }
    return 0;
}

int DbSession::Disconnect() {
    return EndConnection(false);
}

void DbSession::CleanupFailure(bool cleanup, const char* what) {
    if (!cleanup) {
        CollectErrors(SQL_NULL_HSTMT, SQL_ERROR, __FILE__, __LINE__);
        return;
    }
    debug_print('O', 0, "DbSession: %s failed while cleaning up", what);
    TraceDiagnostics(SQL_NULL_HSTMT, 0, what);
}

int DbSession::EndConnection(bool cleanup) {
    debug_print('O', 2, "DbSession::Disconnect");
    // Newest first. Unlinked before it goes, so the list moves on whatever its destructor does.
    while (head_ != nullptr) {
        DbStmt* stmt = head_;
        UnlinkStmt(stmt);
        delete stmt;
    }
    int result = 0;
    if (dbc_ != SQL_NULL_HDBC) {
        bool disconnect_failed = false;
        // A browse connect still asking for databases has no connection to end: freeing the
        // handle closes the driver's session.
        if ((flags_ & F_CONNECTED) != 0) {
            SQLRETURN rc = SQLDisconnect(dbc_);
            if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) {
                CleanupFailure(cleanup, "SQLDisconnect");
                disconnect_failed = true;
                result = -1;
            }
            // Cleared even after a failed disconnect, since the session must end up unconnected
            // either way.
            flags_ &= ~F_CONNECTED;
        }
        SQLRETURN rc = SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        if (rc != SQL_SUCCESS) {
            // After a failed disconnect, a failure to free the handle is only traced, so the
            // recorded error stays the first one.
            CleanupFailure(cleanup || disconnect_failed, "SQLFreeHandle(SQL_HANDLE_DBC)");
            result = -1;
        }
        dbc_ = SQL_NULL_HDBC;
    }
    flags_ &= ~(F_DB_CONN_INIT | F_DB_CONN_PENDING);
    wipe_secret(conn_spec_);
    return result;
}

} // namespace rpt
