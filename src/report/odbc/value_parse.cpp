// The text date and time parser of report values.

#include "report/odbc/value_parse.h"

#include <cctype>
#include <cstring>
#include <string>

#include "calendar/calendar.h"
#include "calendar/calendar_parse.h"

namespace rpt {
namespace {

// Above every field's range (a six-digit hhmmss, an hour), so that reading stops before the value
// could wrap.
constexpr long long kNumberLimit = 1000000000LL;

// A number as the C library's strtol reads it (leading blanks, an optional sign, digits). False
// without digits or when the value passes the limit.
bool read_number(const char*& p, long long* out) {
    const char* s = p;
    while (std::isspace(static_cast<unsigned char>(*s)))
        ++s;
    bool negative = false;
    if (*s == '+' || *s == '-')
        negative = *s++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*s)))
        return false;
    long long n = 0;
    while (std::isdigit(static_cast<unsigned char>(*s))) {
        n = n * 10 + (*s++ - '0');
        if (n > kNumberLimit)
            return false;
    }
    *out = negative ? -n : n;
    p = s;
    return true;
}

// Reads separator sep and the number after it.
bool read_after(const char*& p, char sep, long long* out) {
    if (*p != sep)
        return false;
    ++p;
    return read_number(p, out);
}

// "H:M" with an optional ":S", the first number already read as h.
bool read_clock(const char*& p, long long h, long long* hour, long long* minute, long long* second) {
    *hour = h;
    *second = 0;
    if (!read_after(p, ':', minute))
        return false;
    if (*p == ':')
        return read_after(p, ':', second);
    return true;
}

bool clock_ok(long long hour, long long minute, long long second) {
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

} // namespace

int parse_date_time_text(const char* text, DbSeconds* out) {
    const char* p = text;
    long long n = 0;
    if (!read_number(p, &n))
        return -1;
    long long hour = 0, minute = 0, second = 0;
    if (*p == ':') {
        if (!read_clock(p, n, &hour, &minute, &second) || *p != '\0' || !clock_ok(hour, minute, second))
            return -1;
        *out = hour * 3600 + minute * 60 + second;
        return 0;
    }
    // The date runs up to the blank before a time. It is read as the SQL engine reads a date text,
    // so that a date means the same in a report as in a CAST: a year written with four digits is
    // that year (outside the calendar's years no date), never moved by 1900 years.
    const char* blank = std::strchr(p, ' ');
    std::string date = blank != nullptr ? std::string(text, blank) : std::string(text);
    int year = 0, month = 0, day = 0;
    if (!parse_date(date.c_str(), &year, &month, &day))
        return -1;
    if (blank != nullptr) {
        p = blank + 1;
        long long h = 0;
        if (!read_number(p, &h))
            return -1;
        if (*p == ':') {
            if (!read_clock(p, h, &hour, &minute, &second))
                return -1;
        } else if (*p == '\0' && h >= 0) {
            hour = h / 10000;
            minute = h / 100 % 100;
            second = h % 100;
        } else {
            return -1;
        }
        if (*p != '\0' || !clock_ok(hour, minute, second))
            return -1;
    }
    // Every field is in range, so the casts keep their values.
    if (!make_time(out, year, month, day, static_cast<int>(hour), static_cast<int>(minute),
                   static_cast<int>(second)))
        return -1;
    return 0;
}

} // namespace rpt
