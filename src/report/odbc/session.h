// The report engine's ODBC session: the environment handle of the driver, the failure record and
// the settings that live as long as the engine (page size, separators, texts for NULL and
// overflow, date pattern, default user and password, the script arguments). Connections are
// added by the statements that open them.
//
// Threads: single-threaded, like the engine.
#pragma once

#include <sql.h>
#include <string>

#include "report/odbc/errmgr.h"

namespace rpt {

class DbSession {
  public:
    DbSession();
    ~DbSession();
    DbSession(const DbSession&) = delete;
    DbSession& operator=(const DbSession&) = delete;

    bool Valid() const { return henv_ != SQL_NULL_HENV; }
    SQLHENV Env() const { return henv_; }
    SQLHDBC Dbc() const { return dbc_; }
    DbErrMgr& Err() { return err_; }
    const DbErrMgr& Err() const { return err_; }

    // Status 97 at file:line, then one item per diagnostic the driver still holds for the
    // session's handles and stmt (may be null). The return code is only for the caller's trace.
    void CollectErrors(SQLHSTMT stmt, SQLRETURN rc, const char* file, int line);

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

    int width = 79;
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

    SQLHENV henv_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    DbErrMgr err_;
    OptText server_host_;
    OptText server_service_;
    OptText user_;
    OptText password_;
    int arg_c_ = 0;
    const char* const* argv_ = nullptr;
    OptText date_fmt_;
    OptText null_text_;
    OptText overflow_text_;
};

// Overwrites a secret's bytes before its storage is released or reused.
void wipe_secret(std::string& secret);

} // namespace rpt
