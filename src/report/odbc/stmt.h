// One ODBC statement of the report engine: executes an SQL text or a catalog request through the
// driver, describes and binds the result columns, gives each column its format, and fetches rows
// while keeping the previous values and the break marks that the CALCULATE rules and the report
// formats read. Statements live on a session's statement list (newest first), which the session's
// disconnect walks to destroy them.
//
// Threads: single-threaded, like the engine.
#pragma once

#include <memory>
#include <sql.h>
#include <string>
#include <vector>

namespace rpt {

class CalcRule;
class DbColumn;
class DbSession;
class Format;
class FormatVector;

// Names result column n (from 1) of a statement: qualifier (empty without one), identifier and
// title; -1 when it has no entry (the column keeps the driver's name). The scanner's column map
// (col_map_find) is the default.
using ColNameFn = int (*)(int n, std::string& qualifier, std::string& identifier, std::string& title);

// Statement flags.
constexpr int STMT_F_LINEAR_LIST = 1; // USING LINEAR LIST
constexpr int STMT_F_FETCHED = 2;     // a row of the current result has been fetched
constexpr int STMT_F_PUSHED_BACK = 4; // the next Fetch delivers the current row again
constexpr int STMT_F_END = 8;         // the end of the current result's data was reached

class DbStmt {
  public:
    // session must be valid. Without a connection the failure is recorded (status 97, "08003")
    // and the statement has no handle; callers check Valid before any other use.
    explicit DbStmt(DbSession* session);
    ~DbStmt();
    DbStmt(const DbStmt&) = delete;
    DbStmt& operator=(const DbStmt&) = delete;

    bool Valid() const { return stmt_ != SQL_NULL_HSTMT; }
    SQLHSTMT Handle() const { return stmt_; }
    DbSession* Session() const { return session_; }

    // The session's statement list: the next older and the next newer statement, or null.
    DbStmt* Older() const { return older_; }
    DbStmt* Newer() const { return newer_; }

    // Executes sql and prepares its result: 0, -1, or the failure of a rule's column resolution.
    int Exec(const char* sql);

    // Catalog requests of the VIEW statements; each argument is a text (empty when not given).
    // 0 or -1. Their columns' formats are kept in the session for later statements.
    int Tables(const char* qualifier, const char* owner, const char* name, const char* type);
    int Columns(const char* qualifier, const char* owner, const char* table, const char* column);
    int TablePrivileges(const char* qualifier, const char* owner, const char* table);
    int Statistics(const char* qualifier, const char* owner, const char* table);

    // Describes and binds the result the handle holds; naming null means the scanner's column
    // map. 0, -1, or the failure of a rule's column resolution.
    int HandleResultSet(bool use_session_formats, ColNameFn naming = nullptr);

    // 0 a row is current, 1 end of data, -1 failure. Once the end is reached every further call
    // answers 1 at once: the rules took the last row when the end was found, and only then.
    int Fetch();

    // Rows affected by the last execution; 0 or -1.
    int RowCount(int& count);

    // Releases the current result: the rules' formats of it, the statement's own formats, the
    // columns; flags 2, 4 and 8 cleared, no columns.
    void ClearResult();

    int ColCount() const { return col_count_; }
    // 0 <= idx < ColCount().
    DbColumn& Column(int idx);
    // The first column named col_ident in any letter case, with its index in idx (may be null);
    // null and -1 when there is none.
    DbColumn* FindColumn(const char* col_ident, int* idx = nullptr);

    // CALCULATE rules, in definition order; the statement owns them. AddRule appends a new rule.
    CalcRule& AddRule();
    int RuleCount() const { return static_cast<int>(rules_.size()); }
    CalcRule& Rule(int idx);
    // The rule defined after rule, or null.
    CalcRule* NextRule(const CalcRule& rule);
    // The first rule, in definition order, whose break has occurred (a column mark found on the
    // way is cleared); null when none.
    CalcRule* FirstBreakRule();

    // TITLE AS: the pieces between '/' become the lines (n '/' give n + 1 lines).
    void SetTitle(const char* title);
    int TitleCount() const { return static_cast<int>(titles_.size()); }
    // 0 <= idx < TitleCount().
    const char* TitleLine(int idx) const;
    // As TitleLine, except that line 0 of a statement without title is the empty text.
    const char* TitleLineOrEmpty(int idx) const;

    // DATE AS: the header date pattern; null clears.
    void SetDateFmt(const char* pattern);
    const char* DateFmt() const { return has_date_fmt_ ? date_fmt_.c_str() : nullptr; }

    // WIDTH = n and LENGTH = n of a REPORT; -1 uses the session's values.
    int ReportWidth() const { return report_width_; }
    void SetReportWidth(int width) { report_width_ = width; }
    int PageLength() const { return page_length_; }
    void SetPageLength(int length) { page_length_ = length; }

    // Rows a result may deliver (0 = no limit); the session's row limit at creation.
    int RowLimit() const { return row_limit_; }
    // An end that only the old limit made lets a new limit read on (the driver still holds the rows).
    void SetRowLimit(int limit) {
        if (row_limit_ != 0 && rows_fetched_ >= row_limit_)
            flags_ &= ~STMT_F_END;
        row_limit_ = limit;
    }

    int Flags() const { return flags_; }
    bool LinearList() const { return (flags_ & STMT_F_LINEAR_LIST) != 0; }
    void SetLinearList() { flags_ |= STMT_F_LINEAR_LIST; }
    // The next Fetch delivers the current row again.
    void PushBackRow() { flags_ |= STMT_F_PUSHED_BACK; }

    // The statement's own formats for the current result, created empty on first use.
    FormatVector& Formats();

  private:
    friend class DbSession; // links and unlinks statements on its list

    // HandleResultSet with the label of its column-count trace line.
    int DescribeResult(bool use_session_formats, ColNameFn naming, const char* label);
    int SetUpColumn(int idx, bool use_session_formats, ColNameFn naming);
    // The format column idx takes: a session format of its name or one bound to it, else a new
    // format of the statement's own.
    Format& ChooseFormat(int idx, bool use_session_formats, const std::string& qual,
                         const std::string& ident);
    // A call's return code other than SQL_SUCCESS: success with information is traced and the
    // call counts as done (0); anything else is recorded (-1).
    int CheckCall(SQLRETURN rc, const char* call, const char* file, int line);

    DbSession* session_ = nullptr;
    DbStmt* older_ = nullptr;
    DbStmt* newer_ = nullptr;
    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
    std::unique_ptr<DbColumn[]> columns_;
    int col_count_ = 0;
    std::vector<std::unique_ptr<CalcRule>> rules_;
    std::vector<std::string> titles_;
    bool has_date_fmt_ = false;
    std::string date_fmt_;
    int report_width_ = -1;
    int page_length_ = -1;
    int row_limit_ = 0;
    int rows_fetched_ = 0;
    std::unique_ptr<FormatVector> formats_;
    int flags_ = 0;
};

} // namespace rpt
