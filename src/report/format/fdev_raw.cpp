// The delimited text format (RAW) and what the export and DIF formats inherit from it: the row
// buffer, the field writers, the NULL form and the separator rules.

#include "report/format/fdev_raw.h"

#include <clocale>
#include <cstdio>
#include <cstring>

#include "report/format/format_calc.h"
#include "report/format/format_core.h"
#include "report/format/strftime.h"
#include "report/odbc/session.h"
#include "report/util/panic.h"

namespace rpt {

// Turns result rows into delimited records. Starting a data or break line empties a shared row
// buffer; the formatting methods then convert values to text and hand them to PutField, which adds
// the separator and lets AppendField write the bytes, and WriteLine sends the buffer to the
// stream. The caller's buf only gets an empty string, so the row buffer alone carries the output
// and the three steps must run in that order. Subclasses change the result by overriding
// AppendField, ColSep and DecimalPoint.
FDev_RAW::FDev_RAW(DbSession* session) : FormatDev(session) {
    SetFormatType(FMT_RAW);
}

FDev_RAW::~FDev_RAW() = default;

std::unique_ptr<FormatDev> FDev_RAW::Clone() const {
    return std::make_unique<FDev_RAW>(&Session());
}

int FDev_RAW::LineWidth(DbStmt& /*stmt*/) {
    return 0;
}

int FDev_RAW::PageLength(DbStmt& /*stmt*/) {
    return 0;
}

void FDev_RAW::BeginRow(DbStmt& stmt) {
    row_.clear();
    fields_ = 0;
    // The separator is looked up once per row; the call is virtual, so a subclass can return '\0'
    // to have none.
    sep_ = ColSep(stmt);
}

void FDev_RAW::AppendField(const Format& fmt, const char* text, int len) {
    if (fmt.type != FMT_CHAR) {
        row_.append(text, static_cast<size_t>(len));
        return;
    }
    // A quote inside the text is doubled, so that the record can be read back.
    row_ += '"';
    // With this loop the three characters a"b are stored as "a""b".
    for (int i = 0; i < len; ++i) {
        if (text[i] == '"')
            row_ += '"';
        row_ += text[i];
    }
    row_ += '"';
}

int FDev_RAW::PutField(DbStmt& /*stmt*/, const Format& fmt, char* buf, int size, const char* text, int len) {
    RPT_ASSERT(buf != nullptr && size > 0 && text != nullptr && len >= 0);
    // The counter rises for the first field too, which gets no separator. Fields 1, NULL and 3 of
    // a numeric row give 1,0,3.
    if (fields_++ > 0 && sep_ != '\0')
        row_ += sep_;
    AppendField(fmt, text, len);
    buf[0] = '\0';
    return 0;
}

int FDev_RAW::FormatDataLine(DbStmt& stmt, char* buf, int size) {
    BeginRow(stmt);
    return FormatDev::FormatDataLine(stmt, buf, size);
}

int FDev_RAW::FormatBreakLine(CalcRule& rule, char* buf, int size) {
    BeginRow(rule.Stmt());
    return FormatDev::FormatBreakLine(rule, buf, size);
}

int FDev_RAW::WriteLine(DbStmt& /*stmt*/, std::FILE* stream, const char* /*line*/, int /*size*/, int mode) {
    if (mode != DATA_LINE && mode != BREAK_LINE)
        return 0;
    // The line end becomes part of the buffer, so the next row needs BeginRow first; writing twice
    // would repeat the row with a second line end.
    row_ += '\n';
    return WriteBytes(stream, row_.data(), static_cast<int>(row_.size()));
}

int FDev_RAW::FormatColumn(DbStmt& stmt, DbValue& value, char* buf, int size) {
    // FormatValue, unlike FormatShownValue, does not blank repeated values, so a record keeps them
    // in full.
    return FormatValue(stmt, value, buf, size);
}

int FDev_RAW::FormatString(DbStmt& stmt, const Format& fmt, const char* text, char* buf, int size) {
    return PutField(stmt, fmt, buf, size, text, static_cast<int>(std::strlen(text)));
}

int FDev_RAW::FormatNumber(DbStmt& stmt, const Format& fmt, double value, int digits, char* buf, int size) {
    std::string text = print_fixed(value, fmt.decimals, digits, DecimalPoint());
    // An empty text means the conversion failed; the field is still written, in its NULL form, so
    // later columns keep their position.
    if (text.empty())
        return FormatError(stmt, fmt, buf, size);
    return PutField(stmt, fmt, buf, size, text.data(), static_cast<int>(text.size()));
}

int FDev_RAW::FormatMoney(DbStmt& stmt, const Format& fmt, double value, int digits, char* buf, int size) {
    return FormatNumber(stmt, fmt, value, digits, buf, size);
}

int FDev_RAW::PutTime(DbStmt& stmt, const Format& fmt, const struct tm& tm, const char* fallback, char* buf,
                      int size) {
    char text[80];
    // The format's own pattern wins over the fallback. The result may be empty or fail to fit, and
    // then the NULL form is written.
    const char* pattern = fmt.FmtStr() != nullptr ? fmt.FmtStr() : fallback;
    int len = format_strftime(text, sizeof text, pattern, &tm);
    if (len <= 0)
        return FormatError(stmt, fmt, buf, size);
    return PutField(stmt, fmt, buf, size, text, len);
}

int FDev_RAW::FormatDate(DbStmt& stmt, const Format& fmt, const struct tm& tm, char* buf, int size) {
    return PutTime(stmt, fmt, tm, "%d.%m.%Y", buf, size);
}

int FDev_RAW::FormatTime(DbStmt& stmt, const Format& fmt, const struct tm& tm, char* buf, int size) {
    return PutTime(stmt, fmt, tm, "%H:%M:%S", buf, size);
}

int FDev_RAW::FormatNull(DbStmt& stmt, const Format& fmt, char* buf, int size) {
    // Overflows and errors end here too. A text column gives "" with its quotes, other types a
    // bare 0.
    return fmt.type == FMT_CHAR ? PutField(stmt, fmt, buf, size, "", 0)
                                : PutField(stmt, fmt, buf, size, "0", 1);
}

int FDev_RAW::FormatOverflow(DbStmt& stmt, const Format& fmt, char* buf, int size) {
    return FormatNull(stmt, fmt, buf, size);
}

int FDev_RAW::FormatError(DbStmt& stmt, const Format& fmt, char* buf, int size) {
    return FormatNull(stmt, fmt, buf, size);
}

const char* FDev_RAW::DecimalPoint() const {
    return std::localeconv()->decimal_point;
}

char FDev_RAW::ColSep(DbStmt& stmt) {
    char sep = FormatDev::ColSep(stmt);
    // The default is set before the decimal point test so that it is tested as well: under a
    // locale with a decimal comma, a blank becomes ',' and then ';'.
    if (sep == ' ' || sep == '\0')
        sep = ',';
    // A separator that is the decimal point would split the numbers.
    if (sep == DecimalPoint()[0])
        sep = ';';
    return sep;
}

} // namespace rpt
