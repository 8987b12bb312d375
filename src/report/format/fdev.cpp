// The format device's base behaviour: construction, pages, sizes, separators, the operations a
// format need not override, and writing bytes to the report stream.

#include "report/format/fdev.h"

#include <cerrno>
#include <cstring>

#include "report/format/format_core.h"
#include "report/odbc/session.h"
#include "report/odbc/stmt.h"
#include "report/odbc/value.h"
#include "report/util/debug.h"
#include "report/util/panic.h"

namespace rpt {

// The session is kept as a plain pointer and must outlive the device, since widths, separators and
// error records are taken from it later.
FormatDev::FormatDev(DbSession* session) : session_(session) {
    RPT_ASSERT(session != nullptr && session->Valid());
    debug_print('Q', 3, "FormatDev::FormatDev()");
}

FormatDev::~FormatDev() = default;

// PageLength is virtual, so a format that overrides it also sets the line budget here.
void FormatDev::TurnPage(DbStmt& stmt) {
    lines_left_ = PageLength(stmt);
    ++page_no_;
}

// Clearing the shown flags lets values suppressed as repeats appear again at the top of the new
// page.
void FormatDev::StartPage(DbStmt& stmt) {
    TurnPage(stmt);
    ResetShown(stmt, RESET_PAGE);
}

int FormatDev::Begin(DbStmt& /*stmt*/) {
    return 0;
}

int FormatDev::WriteHeader(DbStmt& /*stmt*/, std::FILE* /*stream*/, char* /*buf*/, int /*size*/) {
    return 0;
}

int FormatDev::WriteTrailer(DbStmt& /*stmt*/, std::FILE* /*stream*/, char* /*buf*/, int /*size*/) {
    return 0;
}

// 0 lets the report go on; an override that returns 1 stops it.
int FormatDev::WritePageHeader(DbStmt& /*stmt*/, std::FILE* /*stream*/, char* /*buf*/, int /*size*/) {
    return 0;
}

int FormatDev::WritePageTrailer(DbStmt& /*stmt*/, std::FILE* /*stream*/, char* /*buf*/, int /*size*/,
                                bool /*final*/) {
    return 0;
}

bool FormatDev::IsOutputLine(DbStmt& /*stmt*/, int mode) {
    return mode == DATA_LINE || mode == BREAK_LINE;
}

// Kinds other than data and break lines succeed without output, so skip, page and rule lines leave
// nothing on the stream unless a format overrides this.
int FormatDev::WriteLine(DbStmt& /*stmt*/, std::FILE* stream, const char* line, int size, int mode) {
    if (mode != DATA_LINE && mode != BREAK_LINE)
        return 0;
    RPT_ASSERT(line != nullptr && size > 0);
    // The length is bounded by size even when no NUL is found. An empty line still gets its
    // newline, because WriteBytes accepts length 0.
    int len = static_cast<int>(strnlen(line, static_cast<size_t>(size)));
    if (WriteBytes(stream, line, len) != 0)
        return -1;
    return WriteBytes(stream, "\n", 1);
}

void FormatDev::Prepare(DbStmt& stmt) {
    // StartPage below adds one, so with the base StartPage the first page has number 0.
    page_no_ = -1;
    // Clears every flag but FDEV_F_USED, FDEV_F_TTY included, so a terminal flag set before this
    // call is lost.
    flags_ &= FDEV_F_USED;
    cur_rule_ = nullptr;
    skip_pending_ = 0;
    page_pending_ = 0;
    StartPage(stmt);
}

int FormatDev::LineWidth(DbStmt& stmt) {
    // A negative width means not set; 0 counts as set and does not fall back to the session.
    return stmt.ReportWidth() >= 0 ? stmt.ReportWidth() : session_->width;
}

int FormatDev::PageLength(DbStmt& stmt) {
    return stmt.PageLength() >= 0 ? stmt.PageLength() : session_->length;
}

bool FormatDev::IsPaged(DbStmt& /*stmt*/) {
    return false;
}

bool FormatDev::DoBreaks(DbStmt& /*stmt*/) {
    return true;
}

bool FormatDev::DoBreakSpacing(DbStmt& /*stmt*/) {
    return false;
}

int FormatDev::FormatBlank(DbStmt& stmt, const Format& fmt, char* buf, int size) {
    // Going through the format's own PutField gives a blank the same field layout as text.
    return PutField(stmt, fmt, buf, size, "", 0);
}

int FormatDev::FormatBreakRule(DbStmt& /*stmt*/, const Format& /*fmt*/, char* buf, int size) {
    RPT_ASSERT(buf != nullptr && size > 0);
    buf[0] = '\0';
    return 0;
}

int FormatDev::FormatBreakLabel(CalcRule& /*rule*/, char* buf, int size) {
    RPT_ASSERT(buf != nullptr && size > 0);
    buf[0] = '\0';
    return 0;
}

char FormatDev::ColSep(DbStmt& /*stmt*/) {
    return session_->col_sep;
}

char FormatDev::RowSep(DbStmt& /*stmt*/) {
    return session_->row_sep;
}

bool FormatDev::WidenToTitles(DbStmt& /*stmt*/) {
    return true;
}

bool FormatDev::TerminatesFields() {
    return false;
}

bool FormatDev::IsLinearList(DbStmt& /*stmt*/) {
    return false;
}

void FormatDev::ResetShown(DbStmt& stmt, int which) {
    for (int i = 0; i < stmt.ColCount(); ++i) {
        DbColumn& col = stmt.Column(i);
        const Format* fmt = col.Fmt();
        if (fmt == nullptr)
            continue;
        // SUPPRESS_UNTIL_PAGE_OR_GROUP ends at either break, the others only at their own:
        // RESET_GROUP leaves a SUPPRESS_UNTIL_PAGE column suppressed.
        bool ends = fmt->suppress == SUPPRESS_UNTIL_PAGE_OR_GROUP ||
                    fmt->suppress == (which == RESET_PAGE ? SUPPRESS_UNTIL_PAGE : SUPPRESS_UNTIL_GROUP);
        if (ends)
            col.SetShown(0);
    }
}

// A short write counts as a failure. Success means only that the stream took the bytes; buffered
// data can still fail when it is flushed.
int FormatDev::WriteBytes(std::FILE* stream, const void* data, int length) {
    RPT_ASSERT(stream != nullptr && length >= 0);
    if (length == 0)
        return 0;
    if (std::fwrite(data, 1, static_cast<size_t>(length), stream) == static_cast<size_t>(length))
        return 0;
    // Saved first because the error calls below may change errno.
    int saved_errno = errno;
    DbErrMgr& err = session_->Err();
    err.ErrWriteOutput(__FILE__, __LINE__);
    // With errno 0 there is no system reason to add, and the write error stands alone.
    if (saved_errno != 0)
        err.Add(std::strerror(saved_errno));
    return -1;
}

} // namespace rpt
