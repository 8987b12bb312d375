// CONVERT's text readers.
#include "expr/functions/convert_read.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "calendar/c_number.h"
#include "calendar/calendar.h"
#include "calendar/calendar_parse.h"

namespace {

// Converts texts to 32-bit ints, doubles and date or time values. The number readers parse from
// the front with a C-style conversion and then use only_space on the tail, so trailing characters
// refuse the text. They also ask only_space about the whole text first, which accepts an empty
// text as zero. The date readers leave parsing to the calendar and build seconds with make_time;
// failure at either step gives XTIME_NULL.
bool only_space(const char* p) {
    while (std::isspace(static_cast<unsigned char>(*p)))
        p++;
    return *p == '\0';
}

} // namespace

bool convert_read_int(const char* text, int32_t* out) {
    *out = 0;
    if (only_space(text))
        return true;
    char* end = nullptr;
    // strtol reports overflow through errno but does not clear it on success, so an old ERANGE
    // would refuse a good number.
    errno = 0;
    long v = std::strtol(text, &end, 10);
    // Where long has 64 bits, 3000000000 passes strtol without ERANGE and is refused by the INT32
    // bounds.
    if (end == text || errno == ERANGE || v < INT32_MIN || v > INT32_MAX || !only_space(end))
        return false;
    *out = static_cast<int32_t>(v);
    return true;
}

bool convert_read_double(const char* text, double* out) {
    *out = 0.0;
    if (only_space(text))
        return true;
    char* end = nullptr;
    errno = 0;
    double v = strtod_c(text, &end);
    if (end == text || errno == ERANGE || !only_space(end))
        return false;
    *out = v;
    return true;
}

xtime_t convert_read_date(const char* text) {
    int year = 0, month = 0, day = 0;
    xtime_t secs = XTIME_NULL;
    if (!parse_date(text, &year, &month, &day) || !make_time(&secs, year, month, day, 0, 0, 0))
        return XTIME_NULL;
    return secs;
}

xtime_t convert_read_time(const char* text) {
    int hour = 0, minute = 0, second = 0;
    if (!parse_time(text, &hour, &minute, &second))
        return XTIME_NULL;
    // 01:02:03 gives 3600 + 120 + 3 = 3723.
    return static_cast<xtime_t>(hour) * 3600 + minute * 60 + second;
}

xtime_t convert_read_timestamp(const char* text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const char* rest = nullptr;
    if (!parse_date(text, &year, &month, &day, &rest))
        return XTIME_NULL;
    // A digit where the date parser stopped must begin a time; at the end of the text the zeros
    // above stand, which is midnight.
    if (std::isdigit(static_cast<unsigned char>(*rest))) {
        if (!parse_time(rest, &hour, &minute, &second))
            return XTIME_NULL;
    } else if (*rest != '\0') {
        return XTIME_NULL;
    }
    xtime_t secs = XTIME_NULL;
    if (!make_time(&secs, year, month, day, hour, minute, second))
        return XTIME_NULL;
    return secs;
}
