// The wire layouts of date, time and timestamp values (those of the ODBC date and time
// structures, in the host's byte order) and the reading of a date or time text into them, the one
// reading for parameters and for values read back: a text converts only when it names a day of
// the calendar or a time of day in the form below. Blanks before and after the form are not part
// of the value: the readers pass over them.
//
// Threads: any (plain values and pure functions).
#pragma once

#include <sql.h>

#include <cstdint>
#include <string_view>

namespace vrexdrv {

struct DateValue {
    int16_t year = 0;
    uint16_t month = 0;
    uint16_t day = 0;

    // "yyyy-mm-dd": four, two and two digits with any one character between them, a day of the
    // calendar, and nothing more. False for anything else (out untouched).
    static bool FromText(std::string_view text, DateValue& out);
    // Month 1-12 and a day that month has in that year.
    bool Exists() const;
};

struct TimeValue {
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;

    // "hh:mm:ss": two digits each with colons between them, a time of day, and nothing more.
    static bool FromText(std::string_view text, TimeValue& out);
    // Such a time followed by nothing, or by a point and at least one digit: the first nine digits
    // are the fraction in nanoseconds (".5" is half a second); cut is set when a digit dropped
    // after them is not 0.
    static bool FromTextWithFraction(std::string_view text, TimeValue& out, uint32_t& fraction, bool& cut);
    // Hour 0-23, minute and second 0-59: hour 24 is the next day's midnight, not a time of day.
    bool Exists() const;
};

struct TimestampValue {
    int16_t year = 0;
    uint16_t month = 0;
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint32_t fraction = 0; // nanoseconds

    // A date alone (its midnight), or a date, any one character and a time with its fraction as
    // TimeValue::FromTextWithFraction reads them (cut as there).
    static bool FromText(std::string_view text, TimestampValue& out, bool& cut);
    // A day that exists, a time of day, and a fraction below one second.
    bool Exists() const;
};

static_assert(sizeof(DateValue) == 6 && sizeof(DateValue) == sizeof(SQL_DATE_STRUCT));
static_assert(sizeof(TimeValue) == 6 && sizeof(TimeValue) == sizeof(SQL_TIME_STRUCT));
static_assert(sizeof(TimestampValue) == 16 && sizeof(TimestampValue) == sizeof(SQL_TIMESTAMP_STRUCT));

} // namespace vrexdrv
