// The wire layouts of date, time and timestamp values (those of the ODBC date and time
// structures, in the host's byte order) and the reading of a date or time text into them. Field
// values are taken as written, never validated: the server judges them.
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

    // Year from characters 1-4, month 6-7, day 9-10, each read like atoi (a field beyond the end
    // reads 0). False for a text longer than 10 characters.
    static bool FromText(std::string_view text, DateValue& out);
};

struct TimeValue {
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;

    // Hour from characters 1-2, minute 4-5, second 7-8. False for a text longer than 9 characters.
    static bool FromText(std::string_view text, TimeValue& out);
};

struct TimestampValue {
    int16_t year = 0;
    uint16_t month = 0;
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint32_t fraction = 0; // nanoseconds

    // The date and time fields at the positions above (hour 12-13, minute 15-16, second 18-19);
    // the fraction is the digits from character 21 on, at most nine, scaled to nanoseconds (".5"
    // is half a second). Never fails; fields beyond the end read 0.
    static void FromText(std::string_view text, TimestampValue& out);
};

static_assert(sizeof(DateValue) == 6 && sizeof(DateValue) == sizeof(SQL_DATE_STRUCT));
static_assert(sizeof(TimeValue) == 6 && sizeof(TimeValue) == sizeof(SQL_TIME_STRUCT));
static_assert(sizeof(TimestampValue) == 16 && sizeof(TimestampValue) == sizeof(SQL_TIMESTAMP_STRUCT));

} // namespace vrexdrv
