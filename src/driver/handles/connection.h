// Connection: the handle part of an ODBC connection (its statements, diagnostics, freeing mark and
// locks) and the attributes it keeps before login.
//
// Threads: this_mutex is the call lock, held for each API call on the connection or one of its
// statements; statements_mutex guards the statement list (taken inside the registry's lookup
// chain, or under the call lock); the diagnostic queue has its own lock.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "driver/base/counted_string.h"
#include "driver/base/list.h"
#include "driver/handles/call_lock.h"
#include "driver/handles/error_data.h"
#include "driver/options/statement_options.h"
#include "driver/proto/element_result.h"
#include "driver/session/clib_connection.h"
#include "driver/stmt/statement.h"

namespace vrexdrv {

class Environment;
struct InfoLevel;

class Connection : public ListElement, public DiagQueue {
  public:
    // Connection flags.
    static constexpr int32_t kPasswordRequired = 1;
    static constexpr int32_t kSessionOpen = 2;
    static constexpr int32_t kLoggedIn = 4;
    // Protocol values.
    static constexpr int32_t kProtocolA03 = 30;
    static constexpr int32_t kProtocolA02 = 7;

    explicit Connection(Environment* owner);
    ~Connection() override;

    // Under statements_mutex, appends the statement.
    void AddStatement(std::unique_ptr<Statement> stmt);
    // Leaves the call lock (held for stmt by the lookup) and deletes the statement under
    // statements_mutex. The statement must be in this connection.
    void RemoveStatement(Statement* stmt);
    // Under statements_mutex, the count of the connection's statements.
    int32_t StatementCount();

    // Connection attributes, and the statement attributes kept as defaults for later statements
    // (options/); the call lock is held.
    SQLRETURN SetConnectAttr(SQLINTEGER attribute, SQLULEN value);
    // buffer_length bounds the current catalog's text; the numbers are written as 32 bits.
    SQLRETURN GetConnectAttr(SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER buffer_length);
    // Sends the autocommit mode of the login to the server; 0, or the outcome of
    // HandleMessageError, except for off refused by the server (its databases offer no
    // transactions): autocommit is then on again, and SQL_SUCCESS_WITH_INFO with 01S02 after the
    // server's record.
    int32_t SetAutocommit(uint32_t mode);
    // The current catalog when the application set one, else the server's default qualifier, or "".
    const char* CurrentQualifier() const;

    // Commits (0) or rolls back (1) the session's transaction (transact/); any other type goes to
    // the server as it is. "08003" without an exchange when not logged in. The call lock is held.
    int32_t Transact(uint16_t type);
    // Asks the server whether none of the session's databases offers transactions: *none true
    // then. Before login, and from a server that knows no such question, *none stays false. 0, or
    // the failure's code with its diagnostic. The call lock is held.
    int32_t OffersNoTransactions(bool* none);

    // Turns the outcome of an exchange on the session (the return code and failure kind that
    // SqlAbstractMessage::Execute gave) into diagnostics on this connection; returns 0 for
    // success, else code (-1 when the server's diagnostic request cannot be built). The call lock
    // is held.
    int32_t HandleMessageError(int32_t code, int32_t kind);

    Environment* const environment;
    // Emptied first when the connection goes: a statement's clean-up still uses the session.
    StatementList statements;
    std::atomic<int32_t> freeing_mark{0};
    CallLock this_mutex;
    std::recursive_mutex statements_mutex;
    // The TCP session to the server; closed until login.
    ClibConnection session;

    // Login and session opening (connect/); the call lock is held.
    int32_t Connect(const char* password);
    int32_t OpenSession();
    int32_t Initialize_A03();
    int32_t Login(const char* password);
    int32_t Disconnect(); // the ODBC return code of SQLDisconnect
    // Stores the server's default qualifier; 0, or -1 (HY001 queued).
    int32_t SetDefaultQualifier(const char* qualifier);
    // Empties what an earlier connect filled in, so a new data source is read afresh.
    void ResetLoginSettings();
    bool IsLoggedIn() const { return (flags & kLoggedIn) != 0; }
    bool IsSessionOpen() const { return (flags & kSessionOpen) != 0; }

    // Server-version gates of a logged-in connection.
    bool UseBulkFetch() const;
    bool ServerHasForeignKeys() const;
    bool ServerHasPrimaryKeys() const;
    bool ServerHasNumParam() const;
    bool ServerBefore_A0226() const;

    // Driver information (info/); the call lock is held.
    // The value of an information type in value, with kind 0 (a NUL-terminated text), 2 or 4 (the
    // bytes of an unsigned number) as this build's level answers; 0, or -1 with a diagnostic (HYC00
    // or HY001). The second form answers as level does.
    int32_t GetInfo(uint16_t type, InfoValue& value, int32_t& kind);
    int32_t GetInfo(uint16_t type, InfoValue& value, int32_t& kind, const InfoLevel& level);
    // One support flag for number, or the 100 flags of numbers 0 to 99 for SQL_API_ALL_FUNCTIONS.
    void GetFunctions(uint16_t number, uint16_t* output);
    void GetFunctions(uint16_t number, uint16_t* output, const InfoLevel& level);

    uint32_t access_mode = 0;
    uint32_t autocommit = SQL_AUTOCOMMIT_ON;
    String data_source_name;
    uint32_t login_timeout = 15;
    int16_t native_lengths[13] = {};
    uint32_t transaction_isolation = SQL_TXN_SERIALIZABLE;
    SQLULEN quiet_mode_window = 0;
    String current_catalog;
    StatementOptions statement_defaults;
    String server_dsn;
    String login_user;
    String server_version;
    std::unique_ptr<char[]> default_qualifier;
    std::unique_ptr<char[]> options;
    String database_spec; // DbSpec of a temporary data source ("~$")
    char driver_name[64] = {};
    char server[256] = {};
    char service[32] = {};
    char user[32] = {};
    char password[32] = {};
    char charset[32] = {};
    char audit[512] = {};
    int32_t quoting = 0;
    int32_t bulk_fetch = -1;
    int32_t protocol = -1;
    int32_t encrypt = -1; // -1 not read, 0 no, 1 the session must be encrypted
    int32_t flags = 0;
};

class ConnectionList : public TypedList<Connection> {};

} // namespace vrexdrv
