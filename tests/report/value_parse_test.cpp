// The text date and time parser: every date form with and without a time, the 1900 rule for years
// of one to three digits (a four-digit year is that year), the leap-year and month-length checks,
// and the texts it refuses (numbers beyond range included).

#include <gtest/gtest.h>

#include "report/odbc/value_parse.h"

namespace {

using rpt::DbSeconds;
using rpt::parse_date_time_text;

constexpr DbSeconds kDay = 86400;
constexpr DbSeconds k2000_02_29 = 951782400;
constexpr DbSeconds k2024_02_29 = 1709164800;
constexpr DbSeconds k1999_01_01 = 915148800;

TEST(RptValueParse, AcceptedForms) {
    struct Case {
        const char* text;
        DbSeconds want;
    };
    const Case cases[] = {
        {"2024-02-29", k2024_02_29},
        {"29.02.2000", k2000_02_29},
        {"02/29/2000", k2000_02_29},
        {"20240229", k2024_02_29},
        {"20240229 235959", k2024_02_29 + kDay - 1},
        {"2024-02-29 12:30", k2024_02_29 + 45000},
        {"2024-02-29 12:30:15", k2024_02_29 + 45015},
        {"2024-02-29 123015", k2024_02_29 + 45015},
        {"2024-02-29 12", k2024_02_29 + 12}, // a bare number after the blank is hhmmss
        {"1.1.99", k1999_01_01},             // years below 1900 get 1900 added
        {"99-1-1", k1999_01_01},
        {"1/1/0", -2208988800},
        {"12:30", 45000},
        {"12:30:15", 45015},
        {"0:0", 0},
        {"23:59:59", kDay - 1},
        {"3000-12-31", 32535129600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DbSeconds got = 0;
        ASSERT_EQ(parse_date_time_text(c.text, &got), 0);
        EXPECT_EQ(got, c.want);
    }
}

TEST(RptValueParse, RefusedForms) {
    const char* const cases[] = {
        "2024-02-30",           // February 2024 has 29 days
        "2023-02-29",           // not a leap year
        "1900-02-29",           // divisible by 100, not by 400
        "2024-04-31",           // April has 30 days
        "2024-00-10",           // month 0
        "2024-01-00",           // day 0
        "13/01/2024",           // month 13
        "24:00",                // hour 24
        "12:60",                // minute 60
        "12:30:60",             // second 60
        "12:30:",               // seconds missing
        "12:30 ",               // a time alone must end
        "2024/01/01",           // month 2024
        "2024-1",               // day missing
        "2024-01-01x",          // trailing text
        "2024-01-01 ",          // a blank without a time
        "2024-01-01 12:30x",    // trailing text after the time
        "2024-01-01 25:00",     // hour 25
        "20240229 240000",      // hhmmss hour 24
        "2024-01-01T10:00",     // no other separator
        "abc",                  // no number
        "",                     // empty
        "12",                   // yyyymmdd with month 0
        "-2024-01-01",          // negative year
        "2024--1-01",           // negative month
        "3001-01-02",           // beyond the calendar
        "1.1.1899",             // a year written in full is that year: before the calendar
        "1066-10-14",           // never 2966
        "14.10.1066",           //
        "10661014",             // yyyymmdd
        "0099-01-01",           // never 1999
        "0024-03-05",           // never 1924
        "4294967297-01-01",     // would wrap to year 1
        "2024-4294967297-01",   // would wrap to month 1
        "20240101 4294967296",  // hhmmss beyond range
        "99999999999999999999", // beyond every field
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        DbSeconds got = 7;
        EXPECT_EQ(parse_date_time_text(text, &got), -1);
    }
}

} // namespace
