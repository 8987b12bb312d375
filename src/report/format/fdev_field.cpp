// The columnar format's field writers: alignment, NULL / overflow / error texts, strings, dates,
// times, rules, labels and the linear list's lines.
#include "report/format/fdev_field.h"

#include <algorithm>
#include <cstring>

#include "report/format/format_calc.h"
#include "report/format/format_core.h"
#include "report/format/strftime.h"
#include "report/odbc/session.h"
#include "report/odbc/stmt.h"
#include "report/odbc/value.h"
#include "report/util/debug.h"
#include "report/util/panic.h"

namespace rpt {

namespace {

// Appends n copies of c at *pos, never past size - 1.
void put_repeat(char* buf, int size, int* pos, char c, int n) {
    // With size 10 and *pos 7 there is room for 2 more characters; index 9 stays free for the NUL
    // the caller stores.
    int room = size - 1 - *pos;
    n = std::min(n, room);
    if (n <= 0)
        return;
    std::memset(buf + *pos, c, static_cast<size_t>(n));
    *pos += n;
}

// Appends len bytes of text at *pos, never past size - 1.
void put_text(char* buf, int size, int* pos, const char* text, int len) {
    int room = size - 1 - *pos;
    len = std::min(len, room);
    if (len <= 0)
        return;
    std::memcpy(buf + *pos, text, static_cast<size_t>(len));
    *pos += len;
}

int text_len(const char* text) {
    return static_cast<int>(std::strlen(text));
}

} // namespace

FDev_FIELD::FDev_FIELD(DbSession* session) : FormatDev(session) {
    SetFormatType(FMT_FIELD);
}

FDev_FIELD::~FDev_FIELD() = default;

std::unique_ptr<FormatDev> FDev_FIELD::Clone() const {
    return std::make_unique<FDev_FIELD>(&Session());
}

bool FDev_FIELD::IsPaged(DbStmt& /*stmt*/) {
    return true;
}
bool FDev_FIELD::DoBreaks(DbStmt& stmt) {
    return !IsLinearList(stmt);
}
bool FDev_FIELD::DoBreakSpacing(DbStmt& stmt) {
    return !IsLinearList(stmt);
}
bool FDev_FIELD::TerminatesFields() {
    return true;
}
bool FDev_FIELD::IsLinearList(DbStmt& stmt) {
    return stmt.LinearList();
}

// A NUL stands for no separator, and FormatTitleLine tests for it before it stores one.
char FDev_FIELD::ColSep(DbStmt& stmt) {
    return IsLinearList(stmt) ? '\0' : Session().col_sep;
}

// Does not cut text to fmt.width, only to the buffer: callers shorten the text or turn to
// FormatOverflow first. The linear list drops alignment and padding and puts quotes around
// FMT_CHAR values.
int FDev_FIELD::PutField(DbStmt& stmt, const Format& fmt, char* buf, int size, const char* text, int len) {
    RPT_ASSERT(buf != nullptr && size > 0 && text != nullptr && len >= 0);
    int pos = 0;
    if (IsLinearList(stmt)) {
        bool quoted = fmt.type == FMT_CHAR;
        if (quoted)
            put_repeat(buf, size, &pos, '"', 1);
        put_text(buf, size, &pos, text, len);
        if (quoted)
            put_repeat(buf, size, &pos, '"', 1);
    } else {
        // For width 10 and a text of 5, spare is 5: centred text gets 2 blanks at the left and,
        // from the padding below, 3 at the right. The clamp to 0 covers text wider than the field.
        int spare = std::max(fmt.width - len, 0);
        if (fmt.position == FMT_CENTRE)
            put_repeat(buf, size, &pos, ' ', spare / 2);
        else if (fmt.position == FMT_RIGHT)
            put_repeat(buf, size, &pos, ' ', spare);
        put_text(buf, size, &pos, text, len);
        put_repeat(buf, size, &pos, ' ', fmt.width - pos);
    }
    buf[pos] = '\0';
    return pos;
}

int FDev_FIELD::FillField(DbStmt& stmt, const Format& fmt, char* buf, int size, const char* text) {
    RPT_ASSERT(buf != nullptr && size > 0 && text != nullptr);
    int pos = 0;
    int len = text_len(text);
    bool list = IsLinearList(stmt);
    // An empty text takes the other branch and comes out as blanks over the whole width, which is
    // how FormatNull can leave a date field blank.
    if (len == 1 && !list) {
        put_repeat(buf, size, &pos, text[0], fmt.width);
    } else {
        put_text(buf, size, &pos, text, len);
        if (!list)
            put_repeat(buf, size, &pos, ' ', fmt.width - pos);
    }
    buf[pos] = '\0';
    return pos;
}

int FDev_FIELD::FormatString(DbStmt& stmt, const Format& fmt, const char* text, char* buf, int size) {
    int len = text_len(text);
    // Strings are cut to the column, unlike dates and numbers, which become overflow text. A
    // negative width sets no limit.
    if (!IsLinearList(stmt) && fmt.width >= 0)
        len = std::min(len, fmt.width);
    return PutField(stmt, fmt, buf, size, text, len);
}

int FDev_FIELD::FormatDate(DbStmt& stmt, const Format& fmt, const struct tm& tm, char* buf, int size) {
    char text[80];
    const char* pattern = fmt.FmtStr();
    int len = pattern != nullptr ? format_strftime(text, sizeof text, pattern, &tm) : -1;
    // A missing pattern, a failed one and a result wider than the field all fall back to
    // day.month.year, ten characters for a four-digit year; in a field of 8 that is still too wide
    // and ends in FormatOverflow.
    if (len <= 0 || len > fmt.width)
        len = format_strftime(text, sizeof text, "%d.%m.%Y", &tm);
    if (len <= 0)
        return FormatError(stmt, fmt, buf, size);
    if (len > fmt.width && !IsLinearList(stmt))
        return FormatOverflow(stmt, fmt, buf, size);
    return PutField(stmt, fmt, buf, size, text, len);
}

int FDev_FIELD::FormatTime(DbStmt& stmt, const Format& fmt, const struct tm& tm, char* buf, int size) {
    char text[80];
    // The natural width, when set, picks the pattern, while the overflow check below still uses
    // fmt.width: without a pattern of its own, natural width 5 in a column of 8 gives 14:30 and 3
    // blanks.
    int time_width = fmt.natural_width >= 0 ? fmt.natural_width : fmt.width;
    const char* pattern = fmt.FmtStr();
    int len = pattern != nullptr ? format_strftime(text, sizeof text, pattern, &tm) : -1;
    if (len <= 0 || len > time_width) {
        // Widths 6 and 7 both take the six digits, since the form with colons needs 8. In a field
        // of width 1 even the two-digit hour is too long, so the check below reports overflow.
        const char* by_width = time_width <= 3   ? "%H"
                               : time_width == 4 ? "%H%M"
                               : time_width == 5 ? "%H:%M"
                               : time_width <= 7 ? "%H%M%S"
                                                 : "%H:%M:%S";
        len = format_strftime(text, sizeof text, by_width, &tm);
    }
    if (len <= 0)
        return FormatError(stmt, fmt, buf, size);
    if (len > fmt.width && !IsLinearList(stmt))
        return FormatOverflow(stmt, fmt, buf, size);
    return PutField(stmt, fmt, buf, size, text, len);
}

int FDev_FIELD::FormatNull(DbStmt& stmt, const Format& fmt, char* buf, int size) {
    // The column's own text wins, then the session's, then NULL; dates and times skip the session
    // text and are blank instead.
    const char* text = fmt.NullText();
    if (text == nullptr) {
        if (fmt.type == FMT_DATE || fmt.type == FMT_TIME)
            text = "";
        else
            text = Session().NullText() != nullptr ? Session().NullText() : "NULL";
    }
    return FillField(stmt, fmt, buf, size, text);
}

int FDev_FIELD::FormatOverflow(DbStmt& stmt, const Format& fmt, char* buf, int size) {
    const char* text = fmt.OverflowText();
    // The default is one character, so FillField repeats it: an overflow in a field of 5 shows
    // five stars.
    if (text == nullptr)
        text = Session().OverflowText() != nullptr ? Session().OverflowText() : "*";
    return FillField(stmt, fmt, buf, size, text);
}

int FDev_FIELD::FormatError(DbStmt& stmt, const Format& fmt, char* buf, int size) {
    return FillField(stmt, fmt, buf, size, "ERR!");
}

int FDev_FIELD::FormatBreakRule(DbStmt& stmt, const Format& fmt, char* buf, int size) {
    RPT_ASSERT(buf != nullptr && size > 0);
    int pos = 0;
    if (!IsLinearList(stmt))
        put_repeat(buf, size, &pos, RowSep(stmt), fmt.width);
    buf[pos] = '\0';
    return pos;
}

int FDev_FIELD::FormatBreakLabel(CalcRule& rule, char* buf, int size) {
    RPT_ASSERT(buf != nullptr && size > 0);
    int pos = 0;
    const char* label = rule.Label();
    if (label != nullptr && !IsLinearList(rule.Stmt())) {
        char sep = Session().col_sep;
        // A NUL separator must not be stored, as it would end the string before the label.
        if (sep != '\0')
            put_repeat(buf, size, &pos, sep, 1);
        put_text(buf, size, &pos, label, text_len(label));
    }
    buf[pos] = '\0';
    return pos;
}

int FDev_FIELD::FormatColumn(DbStmt& stmt, DbValue& value, char* buf, int size) {
    if (!IsLinearList(stmt))
        return FormatShownValue(stmt, value, buf, size);
    RPT_ASSERT(buf != nullptr && size > 0);
    int pos = 0;
    if (value.Title() != nullptr)
        put_text(buf, size, &pos, value.Title(), text_len(value.Title()));
    put_text(buf, size, &pos, " = ", 3);
    buf[pos] = '\0';
    // The value gets the rest of the buffer as if it were its own: after the title ID it starts at
    // index 5 with size - 5 bytes. With no room left the line stays as terminated above.
    if (pos < size - 1)
        pos += FormatValue(stmt, value, buf + pos, size - pos);
    return pos;
}

int FDev_FIELD::FormatDataLine(DbStmt& stmt, char* buf, int size) {
    if (!IsLinearList(stmt)) {
        ResetShownForComingPage(stmt);
        return FormatDev::FormatDataLine(stmt, buf, size);
    }
    RPT_ASSERT(buf != nullptr && size > 0);
    // A row of 3 columns takes 4 calls: one for each column, then this blank line.
    if (list_cursor_ >= stmt.ColCount()) {
        // The row's last column was written: a blank line, and the next call fetches a new row.
        list_cursor_ = 0;
        buf[0] = '\0';
        return 0;
    }
    int len = FormatColumn(stmt, stmt.Column(list_cursor_), buf, size);
    ++list_cursor_;
    // The row is put back even after its last column, so that the next call still has it and can
    // write the blank line; that branch does not put it back.
    stmt.PushBackRow();
    return len;
}

} // namespace rpt
