// The report engine's ODBC session: the environment handle of the driver, the failure record and
// the settings that live as long as the engine (page size, separators, texts for NULL and
// overflow, date pattern, default user and password, the script arguments), the one connection of
// OPEN DATABASE (browse connect through the server's temporary data source) or CONNECT TO (driver
// connect) with its connect options, the list of live statements and the session's formats.
//
// Threads: single-threaded, like the engine.
#pragma once

#include <memory>
#include <sql.h>
#include <string>

#include "report/odbc/errmgr.h"
#include "report/odbc/session_text.h"

namespace rpt {

class DbStmt;
class FormatVector;

// Destroys the session's formats where their class is known, so the header needs only its name.
struct FormatVectorDelete {
    void operator()(FormatVector* formats) const;
};

// The widest page a report lays out: its line buffers hold a page width and a terminator, so a
// wider one (INT_MAX overflows the count) is refused like a negative one.
constexpr int kMaxPageWidth = 1000000;

class DbSession {
  public:
    DbSession();
    ~DbSession();
    DbSession(const DbSession&) = delete;
    DbSession& operator=(const DbSession&) = delete;

    // Connection state flags.
    static constexpr int F_DB_CONN_INIT = 1;    // handle allocated, OPEN DATABASE base string built
    static constexpr int F_DB_CONN_PENDING = 2; // a database added by browse connect, commit outstanding
    static constexpr int F_CONNECTED = 4;

    bool Valid() const { return henv_ != SQL_NULL_HENV; }
    SQLHENV Env() const { return henv_; }
    SQLHDBC Dbc() const { return dbc_; }
    DbErrMgr& Err() { return err_; }
    const DbErrMgr& Err() const { return err_; }

    // Status 97 at file:line, then one item per diagnostic the driver still holds for the
    // session's handles and stmt (may be null). The return code is only for the caller's trace.
    void CollectErrors(SQLHSTMT stmt, SQLRETURN rc, const char* file, int line);

    // OPEN DATABASE: InitDbConnection (spec, the connection text: "Charset=..." or null), one AddDbConnection
    // per database, then CommitDbConnection. CONNECT TO: DriverConnect (spec: "DSN=name;options"). Each
    // returns 0 or -1 with the failure recorded; every failure ends in Disconnect. Connection arguments
    // holding a character that would end their item early fail with status 54 before anything is sent (see
    // session_text.h).
    int InitDbConnection(const char* spec);
    int AddDbConnection(const char* db_name, const char* login, const char* password, const char* alias);
    int CommitDbConnection();
    int MakeDriverConnectString(const char* spec);
    int DriverConnect(const char* spec);
    // Status 54 "Invalid character in connection argument" when value may not be of kind; 0 or -1.
    int CheckConnArg(ConnArgKind kind, const char* value);
    // Ends every live statement, newest first, then the connection; always leaves the session
    // unconnected. 0, or -1 when an ODBC call failed (recorded).
    int Disconnect();
    // The driver's diagnostics for the session's handles and stmt (may be null) written to the trace
    // under letter O at level: a warning (SQL_SUCCESS_WITH_INFO) of a call that succeeded, or a
    // failure while cleaning up, which must not replace the failure being reported.
    void TraceDiagnostics(SQLHSTMT stmt, int level, const char* what);
    // After each connect: the engine's autocommit mode, then the driver's identifier quote character.
    int ApplyConnectOptions();
    // Applies value (0 off, else on) at once when connected; when not, the caller's autocommit_mode
    // is applied at the next connect. 0 or -1.
    int SetAutoCommit(int value);
    int Flags() const { return flags_; }
    bool Connected() const { return (flags_ & F_CONNECTED) != 0; }
    // The connection string under construction or in use (holds passwords; never trace it).
    const std::string& ConnSpec() const { return conn_spec_; }

    // The live statements, newest (head) to oldest (tail), linked through the statements' own
    // links: a statement links itself in when it gets its handle and unlinks itself when destroyed.
    // A statement linked here ends with the connection: Disconnect destroys it, so it must be
    // allocated with new and held elsewhere only by pointers that its destructor clears (the
    // engine's current statement).
    void LinkStmt(DbStmt* stmt);
    void UnlinkStmt(DbStmt* stmt);
    DbStmt* NewestStmt() const { return head_; }
    DbStmt* OldestStmt() const { return tail_; }

    // The session-wide formats, created empty on first use.
    FormatVector& Formats();

    // Script arguments $1.. (kept, not copied; argc 0 clears).
    void SetArgs(int argc, const char* const* argv);
    int ArgCount() const { return arg_c_; }
    const char* Arg(int idx) const;

    // Null or empty clears the default.
    void SetUser(const char* user);
    void SetPassword(const char* password);
    const char* User() const { return opt(user_); }
    const char* Password() const { return opt(password_); }

    // Null clears (the formats' defaults apply).
    void SetDateFmt(const char* text) { set_opt(date_fmt_, text); }
    void SetNullText(const char* text) { set_opt(null_text_, text); }
    void SetOverflowText(const char* text) { set_opt(overflow_text_, text); }
    const char* DateFmt() const { return opt(date_fmt_); }
    const char* NullText() const { return opt(null_text_); }
    const char* OverflowText() const { return opt(overflow_text_); }

    // From VREX_SERVER, null when not given.
    const char* ServerHost() const { return opt(server_host_); }
    const char* ServerService() const { return opt(server_service_); }

    int width = 79; // 0 to kMaxPageWidth
    int length = 25;
    int tab_width = 8;
    int row_limit = 0;
    char col_sep = ' ';
    char row_sep = '-';
    char page_sep = '\f';
    char quote_char = '|';

  private:
    struct OptText {
        bool set = false;
        std::string text;
    };
    static const char* opt(const OptText& t) { return t.set ? t.text.c_str() : nullptr; }
    static void set_opt(OptText& t, const char* text);
    static void set_secret(OptText& t, const char* text);
    void ReadServerSetting();
    int AllocDbc();
    void AppendServerItems(const char* db_name);
    // Disconnect; cleanup: a failure on the way to a connection is being reported, so a failure
    // here is traced instead of recorded.
    int EndConnection(bool cleanup);
    void CleanupFailure(bool cleanup, const char* what);
    int FailConnect();
    // The end of a connect call that returned rc: a warning is traced under what and the connection
    // stands; a failure is recorded and ends it. Then the connect options. 0 or -1.
    int FinishConnect(SQLRETURN rc, const char* what);

    SQLHENV henv_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    DbErrMgr err_;
    std::string conn_spec_;
    DbStmt* head_ = nullptr; // newest
    DbStmt* tail_ = nullptr; // oldest
    OptText server_host_;
    OptText server_service_;
    OptText user_;
    OptText password_;
    int arg_c_ = 0;
    const char* const* argv_ = nullptr;
    OptText date_fmt_;
    OptText null_text_;
    OptText overflow_text_;
    std::unique_ptr<FormatVector, FormatVectorDelete> formats_;
    int flags_ = 0;
};

// Overwrites a secret's bytes before its storage is released or reused.
void wipe_secret(std::string& secret);

} // namespace rpt
