// Helpers of the format_date tests: broken-down times of calendar dates, and one formatting call
// that returns the result and the text.
#pragma once

#include <ctime>
#include <string>

#include "calendar/calendar.h"
#include "calendar/date_format.h"

namespace vrex_test {

// The broken-down time of a calendar date and time, as time_to_tm gives it.
inline struct tm tm_of(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    xtime_t t = XTIME_NULL;
    make_time(&t, year, month, day, hour, minute, second);
    const struct tm* tm = time_to_tm(&t);
    return tm != nullptr ? *tm : (struct tm){}; // out of range: day 0 fails every day directive
}

struct Formatted {
    int result;
    std::string text;
};

// format_date into a buffer of size bytes.
inline Formatted format_into(const char* format, const struct tm& tm, size_t size = 1024) {
    std::string buffer(size, '#');
    int n = format_date(buffer.data(), size, format, &tm);
    return {n, size > 0 ? std::string(buffer.c_str()) : std::string()};
}

} // namespace vrex_test
