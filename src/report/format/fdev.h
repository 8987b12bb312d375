// The base of the report output formats and the report loop. A format device belongs to one
// output device (it is cloned with it) and turns an executed statement into lines: it fetches the
// rows, detects the CALCULATE / BREAK ON groups, produces data, rule, break, SKIP and page lines,
// and writes them through its virtual operations, which each format (raw, export, DIF, columnar,
// host, form) overrides. The value dispatch here chooses, by a column format's type letter, how a
// value is converted and which formatting operation writes it. The device also remembers whether
// a page was finished on its stream (so that the next report there starts with a page separator).
//
// Threads: single-threaded, like the engine.
#pragma once

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

namespace rpt {

class CalcRule;
class DbSession;
class DbStmt;
class DbValue;
class Format;

// Format types of a device.
constexpr int FMT_RAW = 1;
constexpr int FMT_EXPORT = 2;
constexpr int FMT_DIF = 3;
constexpr int FMT_FIELD = 4; // the columnar report, the default
constexpr int FMT_API = 5;
constexpr int FMT_FORM = 6;

// Kinds of line that NextLine produces.
constexpr int NO_LINE = 0;    // end of data or failure
constexpr int SKIP_LINE = 1;  // a blank line of a SKIP action
constexpr int PAGE_BREAK = 2; // a page break of a PAGE action
constexpr int DATA_LINE = 3;  // one row
constexpr int RULE_LINE = 4;  // rule characters under every column, before the break lines
constexpr int BREAK_LINE = 5; // the aggregates of one rule

// Device flags.
constexpr int FDEV_F_TTY = 1;        // the output is a terminal
constexpr int FDEV_F_USED = 2;       // a page has been finished on this stream
constexpr int FDEV_F_END = 4;        // end of data reached
constexpr int FDEV_F_BREAKS = 8;     // break lines in progress
constexpr int FDEV_F_FORM_PAGE = 16; // a form page header or trailer is being filled

// Which shown flags ResetShown clears.
constexpr int RESET_PAGE = 0;
constexpr int RESET_GROUP = 1;

// Rounds the decimal text (as "%.*f" writes it) in place to n significant digits: a first dropped
// digit other than '0' rounds up when it is at least the last kept digit; the dropped digits
// become '0'. The text keeps its length except when a carry out of the first digit adds a '1' in
// front, so text needs one byte beyond its terminating NUL. Returns the new length.
int round_digits(char* text, int n);

// x printed as "%.*f" prints it with decimals (none when negative) and point as the decimal point
// (the locale's, or "." whatever the locale), rounded to digits significant digits by
// round_digits when digits is not 0; no minus before a number without a non-zero digit. The
// empty text when printing failed.
std::string print_fixed(double x, int decimals, int digits, const char* point);

class FormatDev {
  public:
    // session must exist and be valid; the device does not own it.
    explicit FormatDev(DbSession* session);
    virtual ~FormatDev();
    FormatDev(const FormatDev&) = delete;
    FormatDev& operator=(const FormatDev&) = delete;

    // Runs the report of an executed statement onto stream: 0, a failure status (< 0), or 1 when
    // the terminal user quit.
    int Exec(DbStmt& stmt, std::FILE* stream);

    // ---- The operations each format may override. A formatting operation writes at most
    // size - 1 characters and a NUL into buf (size > 0) and returns the characters written.

    // A new page: lines left = page length, page number + 1, shown flags reset for page breaks.
    virtual void StartPage(DbStmt& stmt);
    // Writes text (len characters) as the field of fmt.
    virtual int PutField(DbStmt& stmt, const Format& fmt, char* buf, int size, const char* text, int len) = 0;
    // 0, or a failure that ends the report.
    virtual int Begin(DbStmt& stmt);
    // 0 or -1.
    virtual int WriteHeader(DbStmt& stmt, std::FILE* stream, char* buf, int size);
    virtual int WriteTrailer(DbStmt& stmt, std::FILE* stream, char* buf, int size);
    // 0, -1, or 1 to stop the report (the terminal user quit).
    virtual int WritePageHeader(DbStmt& stmt, std::FILE* stream, char* buf, int size);
    virtual int WritePageTrailer(DbStmt& stmt, std::FILE* stream, char* buf, int size, bool final);
    // True for DATA_LINE and BREAK_LINE.
    virtual bool IsOutputLine(DbStmt& stmt, int mode);
    // Writes a data or break line and a newline; 0 or -1.
    virtual int WriteLine(DbStmt& stmt, std::FILE* stream, const char* line, int size, int mode);
    // A fresh device of the same class for the same session.
    virtual std::unique_ptr<FormatDev> Clone() const = 0;
    // Page number -1, then StartPage; flags reduced to FDEV_F_USED, no current rule, nothing
    // pending.
    virtual void Prepare(DbStmt& stmt);
    // The statement's WIDTH / LENGTH when set, else the session's.
    virtual int LineWidth(DbStmt& stmt);
    virtual int PageLength(DbStmt& stmt);
    // 0 with a line in buf and its kind in *mode, 1 at the end, < 0 a fetch failure (mode NO_LINE).
    virtual int NextLine(DbStmt& stmt, char* buf, int size, int* mode);
    virtual int FormatDataLine(DbStmt& stmt, char* buf, int size);
    virtual int FormatBreakLine(CalcRule& rule, char* buf, int size);
    virtual bool IsPaged(DbStmt& stmt);
    virtual bool DoBreaks(DbStmt& stmt);
    virtual bool DoBreakSpacing(DbStmt& stmt);
    virtual int FormatColumn(DbStmt& stmt, DbValue& value, char* buf, int size) = 0;
    virtual int FormatString(DbStmt& stmt, const Format& fmt, const char* text, char* buf, int size) = 0;
    // digits: significant digits to keep (7 FLOAT, 15 DOUBLE), 0 no rounding.
    virtual int FormatNumber(DbStmt& stmt, const Format& fmt, double value, int digits, char* buf,
                             int size) = 0;
    virtual int FormatMoney(DbStmt& stmt, const Format& fmt, double value, int digits, char* buf,
                            int size) = 0;
    virtual int FormatDate(DbStmt& stmt, const Format& fmt, const struct tm& tm, char* buf, int size) = 0;
    virtual int FormatTime(DbStmt& stmt, const Format& fmt, const struct tm& tm, char* buf, int size) = 0;
    // PutField with the empty text.
    virtual int FormatBlank(DbStmt& stmt, const Format& fmt, char* buf, int size);
    virtual int FormatNull(DbStmt& stmt, const Format& fmt, char* buf, int size) = 0;
    virtual int FormatOverflow(DbStmt& stmt, const Format& fmt, char* buf, int size) = 0;
    virtual int FormatError(DbStmt& stmt, const Format& fmt, char* buf, int size) = 0;
    // Nothing (0) unless a format draws rules and labels.
    virtual int FormatBreakRule(DbStmt& stmt, const Format& fmt, char* buf, int size);
    virtual int FormatBreakLabel(CalcRule& rule, char* buf, int size);
    // Separator characters; 0 for none.
    virtual char ColSep(DbStmt& stmt);
    virtual char RowSep(DbStmt& stmt);
    virtual bool WidenToTitles(DbStmt& stmt);
    // The columnar family's questions; false for the other formats.
    virtual bool TerminatesFields();
    virtual bool IsLinearList(DbStmt& stmt);

    // ---- Value formatting for the formats.

    // With fmt, else the value's own format.
    int FormatValue(DbStmt& stmt, DbValue& value, char* buf, int size, const Format* fmt = nullptr);
    // FormatValue with repeat suppression.
    int FormatShownValue(DbStmt& stmt, DbValue& value, char* buf, int size, const Format* fmt = nullptr);
    // The conversion and operation chosen by fmt's type letter.
    int FormatByType(DbStmt& stmt, DbValue& value, const Format& fmt, char* buf, int size);
    // Clears the shown flag of the columns whose suppression ends at a page (RESET_PAGE) or a
    // group (RESET_GROUP) break.
    void ResetShown(DbStmt& stmt, int which);
    // Loads the current rule's SKIP / PAGE action into the pending counters.
    void LoadBreakAction();
    // One fwrite of length bytes (none for 0); 0, or -1 with status 12 recorded.
    int WriteBytes(std::FILE* stream, const void* data, int length);

    // ---- State.

    DbSession& Session() const { return *session_; }
    int PageNumber() const { return page_no_; }
    int LinesLeft() const { return lines_left_; }
    void SetLinesLeft(int lines) { lines_left_ = lines; }
    CalcRule* CurrentRule() const { return cur_rule_; }
    int SkipPending() const { return skip_pending_; }
    int PagePending() const { return page_pending_; }
    int Flags() const { return flags_; }
    void SetFlags(int bits) { flags_ |= bits; }
    void ClearFlags(int bits) { flags_ &= ~bits; }
    bool IsTerminal() const { return (flags_ & FDEV_F_TTY) != 0; }
    int FormatType() const { return fmt_type_; }

    bool DeviceUsed() const { return (flags_ & FDEV_F_USED) != 0; }
    void SetDeviceUsed(bool used) { used ? SetFlags(FDEV_F_USED) : ClearFlags(FDEV_F_USED); }

  protected:
    void SetFormatType(int type) { fmt_type_ = type; }
    void SetPageNumber(int page) { page_no_ = page; }
    // The page count and line budget of a new page, without resetting the shown flags.
    void TurnPage(DbStmt& stmt);
    void SetSkipPending(int n) { skip_pending_ = n; }
    void SetPagePending(int n) { page_pending_ = n; }
    // For formats that produce their own break lines.
    void SetCurrentRule(CalcRule* rule) { cur_rule_ = rule; }

  private:
    // A pending SKIP line or page break as the line's kind, one fewer pending; NO_LINE when none.
    int TakePending();
    // The current rule's break line, the rule reset and the next broken rule made current.
    int BreakLine(char* buf, int size, int* mode);
    // No break lines under way any more; the group's shown flags reset.
    void EndBreaks(DbStmt& stmt);
    // The rule characters under every column.
    int RuleLine(DbStmt& stmt, char* buf, int size);
    // Columns narrower than their titles take the title's width.
    void WidenColumns(DbStmt& stmt);
    // Joins one field per column with ColSep; field(i, buf, size) writes column i's field.
    template <typename Field> int JoinColumns(DbStmt& stmt, char* buf, int size, Field field);

    DbSession* session_;
    int page_no_ = 0;
    int lines_left_ = 0;
    CalcRule* cur_rule_ = nullptr;
    int skip_pending_ = 0;
    int page_pending_ = 0;
    int flags_ = 0;
    int fmt_type_ = 0;
};

} // namespace rpt
