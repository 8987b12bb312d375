// parse_date and parse_time: numbers are read as strtoul reads them (leading white space, a sign,
// no digits read as 0 without moving), but only values that fit an int are accepted, and white
// space is that of the "C" locale whatever the process locale is.
#include "calendar/calendar_parse.h"

#include <climits>

#include "calendar/c_number.h"
#include "calendar/calendar.h"
#include "common/calendar_day.h"

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* skip_space(const char* p) {
    while (is_space(*p))
        ++p;
    return p;
}

// Reads one number at *p and moves *p behind it; *digits, when asked for, receives how many
// digits it was written with. A text without digits reads as 0 and leaves *p where it was. False
// for a value beyond the int range or below zero ("-0" is 0).
bool read_number(const char** p, int* value, int* digits = nullptr) {
    const char* s = skip_space(*p);
    bool negative = false;
    if (*s == '+' || *s == '-') {
        negative = *s == '-';
        ++s;
    }
    if (!is_c_digit(*s)) {
        *value = 0;
        if (digits != nullptr)
            *digits = 0;
        return true;
    }
    long long v = 0;
    const char* first = s;
    for (; is_c_digit(*s); ++s) {
        v = v * 10 + (*s - '0');
        if (v > INT_MAX)
            return false;
    }
    if (negative && v != 0)
        return false;
    *value = static_cast<int>(v);
    if (digits != nullptr)
        *digits = static_cast<int>(s - first);
    *p = s;
    return true;
}

// Skips a dropped fraction of a second, read as a number is read; it never becomes a value, so
// its digits are not limited to the int range.
const char* skip_fraction(const char* p) {
    const char* q = skip_space(p);
    if (*q == '+' || *q == '-')
        ++q;
    if (!is_c_digit(*q))
        return p;
    while (is_c_digit(*q))
        ++q;
    return q;
}

// Matches "JAN" ... "DEC" in any case at p: month 1-12, or 0.
int month_from_name(const char* p) {
    static const char kNames[] = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";
    for (int m = 0; m < 12; ++m) {
        int i = 0;
        while (i < 3 && p[i] != '\0' && (p[i] & ~0x20) == kNames[m * 3 + i])
            ++i;
        if (i == 3)
            return m + 1;
    }
    return 0;
}

int days_in_month(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// Reads the form of a date text; on success *p stands after the last number and *year_digits
// holds how many digits the year was written with.
bool read_date_form(const char** p, int* year, int* month, int* day, int* year_digits) {
    int n = 0;
    if (!read_number(p, &n, year_digits))
        return false;
    const char* s = *p;
    if (*s == '\0') {
        *year_digits -= 4;
        *year = n / 10000;
        *month = n / 100 % 100;
        *day = n % 100;
        return true;
    }
    char sep = *s;
    if (sep == '-' && !is_c_digit(s[1])) {
        *day = n;
        *month = month_from_name(s + 1);
        if (*month == 0) {
            *p = s + 1;
            return false;
        }
        s += 4;
        while (*s != '\0' && *s != '-')
            ++s;
        *p = s;
        if (*s != '-')
            return false;
        *p = s + 1;
        return read_number(p, year, year_digits);
    }
    if (sep != '-' && sep != '/' && sep != '.')
        return false;
    // year-month-day, month/day/year, day.month.year
    int* first = sep == '-' ? year : sep == '/' ? month : day;
    int* second = sep == '-' ? month : sep == '/' ? day : month;
    int* third = sep == '-' ? day : year;
    *first = n;
    *p = s + 1;
    if (!read_number(p, second))
        return false;
    if (**p != sep)
        return false;
    ++*p;
    return read_number(p, third, third == year ? year_digits : nullptr);
}

} // namespace

bool parse_date(const char* text, int* year, int* month, int* day, const char** end) {
    *year = *month = *day = 0;
    const char* p = text;
    int year_digits = 0;
    if (!read_date_form(&p, year, month, day, &year_digits)) {
        if (end != nullptr)
            *end = p;
        return false;
    }
    p = skip_space(p);
    if (end != nullptr)
        *end = p;
    if (end == nullptr && *p != '\0')
        return false;
    if (*month < 1 || *month > 12 || *day < 1 || *day > 31)
        return false;
    // A text without its year ("5-MAR-", "3/5/", "5.3.", "0305" with no digits before the month)
    // names no day: its year is never taken as 1900.
    if (year_digits <= 0)
        return false;
    // A year written with more than two digits is not a two-digit year: 0024 is no year of the
    // calendar, never 1924.
    if (*year < 100 && year_digits > 2)
        return false;
    // A year written in full is that year: one the database cannot hold is refused, never read
    // as another (1066 is not 2966). Shorter years count from 1900.
    if (year_digits >= 4) {
        if (*year < kFirstDatabaseYear || *year > kLastDatabaseYear)
            return false;
    } else if (*year < 1900) {
        *year += 1900;
    }
    return *day <= days_in_month(*year, *month);
}

bool parse_time(const char* text, int* hour, int* minute, int* second) {
    const char* p = text;
    int n = 0;
    if (!read_number(&p, &n))
        return false;
    *hour = n;
    *minute = *second = 0;
    if (*p == '\0') {
        *second = n % 100;
        *minute = n / 100 % 100;
        *hour = n / 10000;
    } else {
        if (*p != ':')
            return false;
        ++p;
        if (!read_number(&p, minute))
            return false;
        if (*p == ':') {
            ++p;
            if (!read_number(&p, second))
                return false;
        }
        if (*p == '.')
            p = skip_fraction(p + 1);
    }
    p = skip_space(p);
    return *p == '\0' && *hour >= 0 && *hour <= 23 && *minute >= 0 && *minute <= 59 && *second >= 0 &&
           *second <= 59;
}
