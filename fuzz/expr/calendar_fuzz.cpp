// Fuzz entries of the calendar toolkit. Each input is copied into a heap block of exactly its
// size plus the terminator, and every output buffer is exactly as large as asked, so a read or
// write past either is a sanitizer finding.
#include "fuzz/expr/calendar_fuzz.h"

#include <cstring>
#include <memory>

#include "calendar/calendar.h"
#include "calendar/calendar_parse.h"
#include "calendar/date_format.h"
#include "fuzz/fuzz_check.h"

namespace {

// Dates across the range: its ends, leap days, a year whose first days belong to the previous
// ISO year, and the longest names.
constexpr xtime_t kDates[] = {
    XTIME_MIN,   // 1900-01-01 00:00:00, a Monday
    -1,          // 1969-12-31 23:59:59
    937999999,   // 1999-09-22 11:33:19, a Wednesday in September
    951782400,   // 2000-02-29
    1451606400,  // 2016-01-01, ISO week 53 of 2015
    1735516800,  // 2024-12-30, ISO week 1 of 2025
    32535215999, // 3000-12-31 23:59:59
    XTIME_MAX,   // 3001-01-01 07:59:59
};

int check_format_at(const char* format, const struct tm& tm, int widest) {
    int measured = format_date(nullptr, 0, format, &tm);
    if (measured < 0) {
        // The measurement holds 1023 characters; a buffer of that size fails the same way.
        std::unique_ptr<char[]> out(new char[1024]);
        FUZZ_CHECK(format_date(out.get(), 1024, format, &tm) == -1);
        return 0;
    }
    size_t size = static_cast<size_t>(measured) + 1;
    std::unique_ptr<char[]> out(new char[size]);
    FUZZ_CHECK(format_date(out.get(), size, format, &tm) == measured);
    FUZZ_CHECK(std::strlen(out.get()) == static_cast<size_t>(measured));
    if (measured > 0) {
        std::unique_ptr<char[]> short_out(new char[size - 1]);
        FUZZ_CHECK(format_date(short_out.get(), size - 1, format, &tm) == -1);
        FUZZ_CHECK(std::strlen(short_out.get()) < static_cast<size_t>(measured));
    }
    FUZZ_CHECK(widest < 0 || widest >= measured);
    return 0;
}

} // namespace

int fuzz_parse_date(const uint8_t* data, size_t size) {
    std::unique_ptr<char[]> text = fuzz_terminated_copy(data, size);
    size_t length = std::strlen(text.get());
    int year = 0, month = 0, day = 0;
    bool whole = parse_date(text.get(), &year, &month, &day);
    if (whole) {
        FUZZ_CHECK(year >= 1900 && month >= 1 && month <= 12 && day >= 1 && day <= 31);
        xtime_t t = XTIME_NULL;
        if (make_time(&t, year, month, day, 0, 0, 0)) {
            const struct tm* tm = time_to_tm(&t);
            FUZZ_CHECK(tm != nullptr);
            FUZZ_CHECK(tm->tm_year + 1900 == year && tm->tm_mon + 1 == month && tm->tm_mday == day);
        } else {
            FUZZ_CHECK(year > 3000);
        }
    }
    const char* end = nullptr;
    int y2 = 0, m2 = 0, d2 = 0;
    bool with_end = parse_date(text.get(), &y2, &m2, &d2, &end);
    FUZZ_CHECK(end != nullptr && end >= text.get() && end <= text.get() + length);
    if (whole) {
        FUZZ_CHECK(with_end && end == text.get() + length);
        FUZZ_CHECK(y2 == year && m2 == month && d2 == day);
    }
    return 0;
}

int fuzz_parse_time(const uint8_t* data, size_t size) {
    std::unique_ptr<char[]> text = fuzz_terminated_copy(data, size);
    int hour = -1, minute = -1, second = -1;
    if (parse_time(text.get(), &hour, &minute, &second))
        FUZZ_CHECK(hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59);
    return 0;
}

int fuzz_format_date(const uint8_t* data, size_t size) {
    std::unique_ptr<char[]> format = fuzz_terminated_copy(data, size);
    int widest = format_date(nullptr, 0, format.get(), nullptr);
    for (xtime_t t : kDates) {
        const struct tm tm = *time_to_tm(&t);
        check_format_at(format.get(), tm, widest);
    }
    return 0;
}
