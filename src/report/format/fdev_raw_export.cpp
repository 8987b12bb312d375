// The export format: delimited records whose texts escape quotes and backslashes with a
// backslash and whose numbers always use '.', whatever the locale.

#include <clocale>
#include <cstdio>
#include <cstring>

#include "report/format/fdev_raw.h"
#include "report/format/format_core.h"

namespace rpt {

// Adapts the delimited row format for export by replacing three steps: how text is escaped, how
// numbers are printed and how the separator is chosen. Row building and writing stay inherited, so
// fields still pass through PutField into the shared row buffer.
FDev_EXPORT::FDev_EXPORT(DbSession* session) : FDev_RAW(session) {
    SetFormatType(FMT_EXPORT);
}

FDev_EXPORT::~FDev_EXPORT() = default;

std::unique_ptr<FormatDev> FDev_EXPORT::Clone() const {
    return std::make_unique<FDev_EXPORT>(&Session());
}

void FDev_EXPORT::AppendField(const Format& fmt, const char* text, int len) {
    std::string& row = Row();
    if (fmt.type != FMT_CHAR) {
        row.append(text, static_cast<size_t>(len));
        return;
    }
    row += '"';
    for (int i = 0; i < len; ++i) {
        // The backslash is escaped as well, or one at the end of a text would hide the closing
        // quote.
        if (text[i] == '"' || text[i] == '\\')
            row += '\\';
        row += text[i];
    }
    row += '"';
}

int FDev_EXPORT::FormatNumber(DbStmt& stmt, const Format& fmt, double value, int /*digits*/, char* buf,
                              int size) {
    char text[64];
    int n = std::snprintf(text, sizeof text, "%.14g", value);
    if (n <= 0 || n >= static_cast<int>(sizeof text))
        return FormatError(stmt, fmt, buf, size);
    char* start = text;
    // Negative zero prints as -0; without a non-zero digit the minus is skipped, leaving 0.
    if (start[0] == '-' && std::strpbrk(text, "123456789") == nullptr)
        ++start;
    // The locale's decimal point (possibly several bytes) becomes '.'.
    const char* point = std::localeconv()->decimal_point;
    size_t point_len = std::strlen(point);
    if (point_len > 0 && std::strcmp(point, ".") != 0) {
        char* at = std::strstr(start, point);
        if (at != nullptr) {
            *at = '.';
            // The tail moves left over any extra bytes of the point, its NUL included. For a
            // one-byte comma, 3,5 simply becomes 3.5.
            std::memmove(at + 1, at + point_len, std::strlen(at + point_len) + 1);
        }
    }
    return PutField(stmt, fmt, buf, size, start, static_cast<int>(std::strlen(start)));
}

char FDev_EXPORT::ColSep(DbStmt& stmt) {
    // This calls the base class directly, bypassing the switch to ';' in FDev_RAW: numbers here
    // never contain a decimal comma.
    char sep = FormatDev::ColSep(stmt);
    return sep == ' ' || sep == '\0' ? ',' : sep;
}

} // namespace rpt
