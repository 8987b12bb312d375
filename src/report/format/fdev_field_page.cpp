// The columnar format's pages: the header check, page headers with title lines and column titles,
// the pagination prompt on a terminal, line counting, page separators and page filling.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "report/format/fdev_field.h"
#include "report/format/format_core.h"
#include "report/format/strftime.h"
#include "report/odbc/session.h"
#include "report/odbc/stmt.h"
#include "report/odbc/value.h"
#include "report/util/panic.h"

namespace rpt {

namespace {

constexpr char kPrompt[] = "-- press <return> to continue, or q<return> to quit: ";

// Copies len bytes of text over line (of line_len characters) from column at, cut at its end.
void place(char* line, int line_len, int at, const char* text, int len) {
    at = std::max(at, 0);
    int n = std::min(len, line_len - at);
    if (n > 0)
        std::memcpy(line + at, text, static_cast<size_t>(n));
}

struct FileClose {
    void operator()(std::FILE* fp) const { std::fclose(fp); }
};

} // namespace

void FDev_FIELD::StartPage(DbStmt& stmt) {
    if (page_reset_early_) {
        // The page's first data line was formatted with the flags already reset; resetting them
        // now would show its repeated value again on the next line.
        page_reset_early_ = false;
        TurnPage(stmt);
    } else {
        FormatDev::StartPage(stmt);
    }
    lines_on_page_ = 0;
}

bool FDev_FIELD::OpensPage(DbStmt& stmt) {
    return PageNumber() == 0 || (PageLength(stmt) > 0 && LinesLeft() <= 0);
}

void FDev_FIELD::ResetShownForComingPage(DbStmt& stmt) {
    // A line that opens a page is formatted before its page header starts the page, so the
    // values suppressed until a page break are shown again before it, not after it.
    if (OpensPage(stmt)) {
        ResetShown(stmt, RESET_PAGE);
        page_reset_early_ = true;
    }
}

void FDev_FIELD::Prepare(DbStmt& stmt) {
    FormatDev::Prepare(stmt);
    list_cursor_ = 0;
}

int FDev_FIELD::LineWidth(DbStmt& stmt) {
    return IsLinearList(stmt) ? 0 : FormatDev::LineWidth(stmt);
}

int FDev_FIELD::WriteHeader(DbStmt& stmt, std::FILE* /*stream*/, char* /*buf*/, int /*size*/) {
    int length = PageLength(stmt);
    int header_lines = std::max(stmt.TitleCount(), 1) + 1;
    if (length > 0 && header_lines >= length - (IsTerminal() ? 1 : 0)) {
        Session().Err().SetFailure(83, __FILE__, __LINE__);
        Session().Err().Add("page length is insufficient");
        return -1;
    }
    return 0;
}

bool FDev_FIELD::IsOutputLine(DbStmt& stmt, int mode) {
    switch (mode) {
    case SKIP_LINE:
        // Not at the top of a page, nor on a full one (it would open the next page).
        return lines_on_page_ > 0 && !OpensPage(stmt);
    case PAGE_BREAK:
    case DATA_LINE:
    case RULE_LINE:
    case BREAK_LINE:
        return true;
    default:
        panic("unrecognized line mode", __FILE__, __LINE__);
    }
}

bool FDev_FIELD::LineDone() {
    if (LinesLeft() <= 0)
        return false;
    SetLinesLeft(LinesLeft() - 1);
    return LinesLeft() == 0;
}

int FDev_FIELD::WriteLine(DbStmt& stmt, std::FILE* stream, const char* line, int size, int mode) {
    switch (mode) {
    case SKIP_LINE:
        if (WriteBytes(stream, "\n", 1) != 0)
            return -1;
        break;
    case PAGE_BREAK:
        return WritePageTrailer(stmt, stream, nullptr, 0, false);
    case DATA_LINE:
    case RULE_LINE:
    case BREAK_LINE: {
        RPT_ASSERT(line != nullptr && size > 0);
        int len = static_cast<int>(strnlen(line, static_cast<size_t>(size)));
        if (WriteBytes(stream, line, len) != 0 || WriteBytes(stream, "\n", 1) != 0)
            return -1;
        ++lines_on_page_;
        break;
    }
    default:
        panic("unrecognized line mode", __FILE__, __LINE__);
    }
    if (LineDone())
        return WritePageTrailer(stmt, stream, nullptr, 0, false);
    return 0;
}

bool FDev_FIELD::AskToContinue(std::FILE* stream, bool* quit) {
    // The answer comes from the terminal itself: standard input may hold the statements.
    std::unique_ptr<std::FILE, FileClose> tty(std::fopen(answer_path_.c_str(), "r"));
    if (tty == nullptr)
        return false;
    std::fputs(kPrompt, stream);
    std::fflush(stream);
    char last = '\0';
    int c;
    while ((c = std::fgetc(tty.get())) != EOF && c != '\n')
        last = static_cast<char>(c);
    *quit = last == 'q' || last == 'Q';
    return true;
}

int FDev_FIELD::WritePageLine(std::FILE* stream, const char* line, int len) {
    if (WriteBytes(stream, line, len) != 0 || WriteBytes(stream, "\n", 1) != 0)
        return -1;
    LineDone();
    return 0;
}

int FDev_FIELD::OpenPage(DbStmt& stmt, std::FILE* stream) {
    if (IsTerminal() && PageNumber() > 0) {
        bool quit = false;
        if (AskToContinue(stream, &quit) && quit)
            return 1;
    }
    StartPage(stmt);
    char page_sep = Session().page_sep;
    if (!IsTerminal() && (PageNumber() != 1 || DeviceUsed()) && page_sep != '\n') {
        if (WriteBytes(stream, &page_sep, 1) != 0)
            return -1;
    }
    return 0;
}

int FDev_FIELD::WritePageHeader(DbStmt& stmt, std::FILE* stream, char* buf, int size) {
    if (int r = OpenPage(stmt, stream); r != 0)
        return r;
    if (!IsLinearList(stmt) && PageLength(stmt) > 0) {
        int header_lines = std::max(stmt.TitleCount(), 1);
        for (int n = 0; n < header_lines; ++n) {
            if (WritePageLine(stream, buf, FormatHeaderLine(stmt, n, buf, size)) != 0)
                return -1;
        }
        if (WritePageLine(stream, buf, FormatTitleLine(stmt, buf, size)) != 0)
            return -1;
    }
    if (IsTerminal())
        LineDone(); // room for the prompt
    return 0;
}

int FDev_FIELD::WritePageTrailer(DbStmt& /*stmt*/, std::FILE* stream, char* /*buf*/, int /*size*/,
                                 bool final) {
    SetDeviceUsed(true);
    if ((final && IsTerminal()) || LinesLeft() <= 0)
        return 0;
    if (IsTerminal() || Session().page_sep == '\n') {
        do {
            if (WriteBytes(stream, "\n", 1) != 0)
                return -1;
        } while (!LineDone());
    } else {
        SetLinesLeft(0);
    }
    return 0;
}

int FDev_FIELD::FormatHeaderLine(DbStmt& stmt, int n, char* buf, int size) {
    RPT_ASSERT(buf != nullptr && size > 0);
    int width = std::min(LineWidth(stmt), size - 1);
    width = std::max(width, 0);
    std::memset(buf, ' ', static_cast<size_t>(width));
    buf[width] = '\0';
    if (width == 0)
        return 0;
    const int full = LineWidth(stmt);
    const char* title = stmt.TitleLineOrEmpty(n);
    int title_len = static_cast<int>(std::strlen(title));
    place(buf, width, (full - title_len) / 2, title, title_len);
    if (n == 0) {
        char page[32];
        int page_len = std::snprintf(page, sizeof page, "PAGE %d", PageNumber());
        place(buf, width, full - page_len, page, page_len);
        const char* pattern = stmt.DateFmt() != nullptr ? stmt.DateFmt() : Session().DateFmt();
        if (pattern != nullptr) {
            std::time_t now = std::time(nullptr);
            struct tm local {};
            localtime_r(&now, &local);
            char date[80];
            int date_len = format_strftime(date, sizeof date, pattern, &local);
            place(buf, width, 0, date, date_len);
        }
    }
    return width;
}

int FDev_FIELD::FormatTitleLine(DbStmt& stmt, char* buf, int size) {
    RPT_ASSERT(buf != nullptr && size > 0);
    int pos = 0;
    buf[0] = '\0';
    char sep = ColSep(stmt);
    for (int i = 0; i < stmt.ColCount(); ++i) {
        if (i > 0 && sep != '\0' && pos < size - 1)
            buf[pos++] = sep;
        DbColumn& col = stmt.Column(i);
        RPT_ASSERT(col.Fmt() != nullptr);
        if (pos < size - 1)
            pos += FormatString(stmt, *col.Fmt(), col.Title() != nullptr ? col.Title() : "", buf + pos,
                                size - pos);
        buf[pos] = '\0';
    }
    return pos;
}

} // namespace rpt
