// The columnar report format (the default) and its linear list: pages that begin with title lines
// (date, centred title, page number) and a line of column titles, fixed-width fields aligned by
// their Format, rule and labelled aggregate lines at breaks, SKIP and PAGE lines, repeat
// suppression, locale numbers and money, and the pagination prompt on a terminal. With USING
// LINEAR LIST each column of a row gets its own line ("title = value") and a blank line ends the
// row. The field writers keep every field within the caller's buffer and end it with a NUL.
//
// Threads: single-threaded, like the engine.
#pragma once

#include <string>

#include "report/format/fdev.h"

namespace rpt {

class FDev_FIELD : public FormatDev {
  public:
    explicit FDev_FIELD(DbSession* session);
    ~FDev_FIELD() override;

    void StartPage(DbStmt& stmt) override;
    int PutField(DbStmt& stmt, const Format& fmt, char* buf, int size, const char* text, int len) override;
    // Status 83 when the page cannot hold its header lines and one line more.
    int WriteHeader(DbStmt& stmt, std::FILE* stream, char* buf, int size) override;
    int WritePageHeader(DbStmt& stmt, std::FILE* stream, char* buf, int size) override;
    int WritePageTrailer(DbStmt& stmt, std::FILE* stream, char* buf, int size, bool final) override;
    bool IsOutputLine(DbStmt& stmt, int mode) override;
    int WriteLine(DbStmt& stmt, std::FILE* stream, const char* line, int size, int mode) override;
    std::unique_ptr<FormatDev> Clone() const override;
    void Prepare(DbStmt& stmt) override;
    int LineWidth(DbStmt& stmt) override;
    int FormatDataLine(DbStmt& stmt, char* buf, int size) override;
    bool IsPaged(DbStmt& stmt) override;
    bool DoBreaks(DbStmt& stmt) override;
    bool DoBreakSpacing(DbStmt& stmt) override;
    int FormatColumn(DbStmt& stmt, DbValue& value, char* buf, int size) override;
    int FormatString(DbStmt& stmt, const Format& fmt, const char* text, char* buf, int size) override;
    int FormatNumber(DbStmt& stmt, const Format& fmt, double value, int digits, char* buf, int size) override;
    int FormatMoney(DbStmt& stmt, const Format& fmt, double value, int digits, char* buf, int size) override;
    int FormatDate(DbStmt& stmt, const Format& fmt, const struct tm& tm, char* buf, int size) override;
    int FormatTime(DbStmt& stmt, const Format& fmt, const struct tm& tm, char* buf, int size) override;
    int FormatNull(DbStmt& stmt, const Format& fmt, char* buf, int size) override;
    int FormatOverflow(DbStmt& stmt, const Format& fmt, char* buf, int size) override;
    int FormatError(DbStmt& stmt, const Format& fmt, char* buf, int size) override;
    int FormatBreakRule(DbStmt& stmt, const Format& fmt, char* buf, int size) override;
    int FormatBreakLabel(CalcRule& rule, char* buf, int size) override;
    char ColSep(DbStmt& stmt) override;
    bool TerminatesFields() override;
    bool IsLinearList(DbStmt& stmt) override;

    // NULL, overflow and error texts: one character fills the field, a longer text is padded
    // with blanks to the width (in a linear list: written once, not padded).
    int FillField(DbStmt& stmt, const Format& fmt, char* buf, int size, const char* text);
    // One line of the page used: true when that was its last line.
    bool LineDone();
    // Header line n: the centred title line n; line 0 also has the date at the left and
    // "PAGE n" at the right.
    int FormatHeaderLine(DbStmt& stmt, int n, char* buf, int size);
    // The column titles, cut and aligned like the values (also the host's last header line).
    int FormatTitleLine(DbStmt& stmt, char* buf, int size);

    // Where the pagination prompt's answer is read (the controlling terminal unless changed).
    void SetAnswerPath(const char* path) { answer_path_ = path; }

    int LinesOnPage() const { return lines_on_page_; }
    int ListCursor() const { return list_cursor_; }

  protected:
    // The start of every page: the pagination prompt on a terminal before all but the first
    // page, StartPage and the page separator. 0, -1, or 1 when the terminal user quit.
    int OpenPage(DbStmt& stmt, std::FILE* stream);
    // True when the next output line needs a page header first (no page yet, or a full one).
    bool OpensPage(DbStmt& stmt);
    // For a line formatted before the page header that opens its page: the shown flags that end
    // at a page break are cleared now, and not again by that page's StartPage.
    void ResetShownForComingPage(DbStmt& stmt);

  private:
    // The text of the terminal's answer to the pagination prompt; false when nobody can be
    // asked (no controlling terminal), so the report goes on without a pause.
    bool AskToContinue(std::FILE* stream, bool* quit);
    // Writes len bytes of a header line and a newline, counting the line.
    int WritePageLine(std::FILE* stream, const char* line, int len);

    int lines_on_page_ = 0;
    int list_cursor_ = 0;
    // The page-break reset was done for the data line that opens the coming page.
    bool page_reset_early_ = false;
    std::string answer_path_ = "/dev/tty";
};

} // namespace rpt
