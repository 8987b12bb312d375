// parse_date and parse_time: every accepted and refused form, end positions, white space, the
// +1900 rule, month names, February in leap and common years, numbers beyond the int range.
#include <gtest/gtest.h>

#include <cstring>

#include "expr/calendar_parse.h"

namespace {

struct DateCase {
    const char* text;
    int year, month, day;
};

const DateCase kAcceptedDates[] = {
    {"20240115", 2024, 1, 15},        {"240115", 1924, 1, 15},
    {"2024-01-15", 2024, 1, 15},      {"  2024-1-5", 2024, 1, 5},
    {"2024-01-15 \t\n", 2024, 1, 15}, {"2024-1-+5", 2024, 1, 5},
    {"99-12-31", 1999, 12, 31},       {"0-1-1", 1900, 1, 1},
    {"100-1-1", 2000, 1, 1},          {"1899-1-1", 3799, 1, 1},
    {"1900-1-1", 1900, 1, 1},         {"15-jan-2024", 2024, 1, 15},
    {"15-JANUARY-2024", 2024, 1, 15}, {"15-Jan.-2024", 2024, 1, 15},
    {"1-dEc-99", 1999, 12, 1},        {"28-feb-2023", 2023, 2, 28},
    {"01/15/2024", 2024, 1, 15},      {"1/5/20", 1920, 1, 5},
    {"15.01.2024", 2024, 1, 15},      {"5.1.20", 1920, 1, 5},
    {"2024-02-29", 2024, 2, 29},      {"2000-02-29", 2000, 2, 29},
    {"29.2.96", 1996, 2, 29},         {"2024-04-30", 2024, 4, 30},
    {"2024-12-31", 2024, 12, 31},
};

const char* const kRefusedDates[] = {
    "2023-02-29",
    "1900-02-29",
    "0-02-29", // 1900 after the +1900 rule
    "2024-04-31",
    "2024-06-31",
    "2024-09-31",
    "2024-11-31",
    "2024-01-32",
    "2024-13-01",
    "2024-00-10",
    "2024-01-00",
    "20241301",
    "15-XYZ-2024",
    "15-JAN",
    "15-JA",
    "15-",
    "2024-01",
    "2024-01/15",
    "01/15-2024",
    "15.01-2024",
    "2024_01_15",
    "2024-01-15 12:00", // a time after the date only with an end position
    "2024-01-15x",
    "",
    "  ",
    "-",
    "2024--01-15",
    "2024-01--15",
    "-2024-01-15",
    "2147483647",         // day 47: a number at the end of the int range
    "2147483648-01-01",   // beyond the int range: refused, not wrapped
    "2024-4294967297-01", // would wrap to month 1
    "01/01/4294967297",
    "15-jan-99999999999",
    "2024-+1-+5", // after "-" a sign is not a digit: read as a month name
};

TEST(ParseDate, AcceptedForms) {
    for (const DateCase& c : kAcceptedDates) {
        SCOPED_TRACE(c.text);
        int y = -1, m = -1, d = -1;
        ASSERT_TRUE(parse_date(c.text, &y, &m, &d));
        EXPECT_EQ(y, c.year);
        EXPECT_EQ(m, c.month);
        EXPECT_EQ(d, c.day);
    }
}

TEST(ParseDate, RefusedForms) {
    for (const char* text : kRefusedDates) {
        SCOPED_TRACE(text);
        int y, m, d;
        EXPECT_FALSE(parse_date(text, &y, &m, &d));
    }
}

struct EndCase {
    const char* text;
    bool ok;
    int year, month, day; // checked when ok
    int end;              // offset of the end position
};

const EndCase kDatesWithEnd[] = {
    {"2024-01-15", true, 2024, 1, 15, 10},
    {"2024-01-15 12:30:00", true, 2024, 1, 15, 11},
    {"2024-01-15  \t 12:30", true, 2024, 1, 15, 14},
    {"15.1.2024x", true, 2024, 1, 15, 9},
    {"20240115 ", false, 0, 0, 0, 8}, // YYYYMMDD only when the text ends there
    {"15-XYZ-2024", false, 0, 0, 0, 3},
    {"15-JAN", false, 0, 0, 0, 6},
    {"2024-01+15", false, 0, 0, 0, 7},
    {"2024x01", false, 0, 0, 0, 4},
    {"2023-02-29 12:00", false, 0, 0, 0, 11},
    {"2024-13-01 x", false, 0, 0, 0, 11},
};

TEST(ParseDate, EndPositions) {
    for (const EndCase& c : kDatesWithEnd) {
        SCOPED_TRACE(c.text);
        int y = -1, m = -1, d = -1;
        const char* end = nullptr;
        ASSERT_EQ(parse_date(c.text, &y, &m, &d, &end), c.ok);
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(end - c.text, c.end);
        if (c.ok) {
            EXPECT_EQ(y, c.year);
            EXPECT_EQ(m, c.month);
            EXPECT_EQ(d, c.day);
        }
    }
}

struct TimeCase {
    const char* text;
    int hour, minute, second;
};

const TimeCase kAcceptedTimes[] = {
    {"123456", 12, 34, 56},
    {"1234", 0, 12, 34},
    {"5", 0, 0, 5},
    {"0", 0, 0, 0},
    {"235959", 23, 59, 59},
    {"12:30", 12, 30, 0},
    {"12:30:59", 12, 30, 59},
    {"12:30:59.999", 12, 30, 59},
    {"12:30.5", 12, 30, 0},
    {"1:2:3", 1, 2, 3},
    {" 1: 2: 3 ", 1, 2, 3},
    {"00:00:00", 0, 0, 0},
    {"23:59:59\t", 23, 59, 59},
    {"12:30:59.", 12, 30, 59},
    {"12:30:59.123456789012345", 12, 30, 59}, // a dropped fraction may be long
    {"12:", 12, 0, 0},                        // a missing number reads as 0
    {"", 0, 0, 0},
};

const char* const kRefusedTimes[] = {
    "240000",        "126000",      "123460", "24:00", "12:60", "12:30:60", "12:30 x", "12:30:00 pm", "12-30",
    "123456 ", // HHMMSS only when the text ends right after the number
    "12:30:59.9.9",  "12:30:59:00", "-1:00",
    "4294967308:00", // would wrap to 12
    "12:4294967326",
};

TEST(ParseTime, AcceptedForms) {
    for (const TimeCase& c : kAcceptedTimes) {
        SCOPED_TRACE(c.text);
        int h = -1, m = -1, s = -1;
        ASSERT_TRUE(parse_time(c.text, &h, &m, &s));
        EXPECT_EQ(h, c.hour);
        EXPECT_EQ(m, c.minute);
        EXPECT_EQ(s, c.second);
    }
}

TEST(ParseTime, RefusedForms) {
    for (const char* text : kRefusedTimes) {
        SCOPED_TRACE(text);
        int h, m, s;
        EXPECT_FALSE(parse_time(text, &h, &m, &s));
    }
}

TEST(ParseDateAndTime, TimestampTextReadInTwoPieces) {
    const char* text = "31.12.1999 23:59:58.5";
    int y, mo, d, h, mi, s;
    const char* end = nullptr;
    ASSERT_TRUE(parse_date(text, &y, &mo, &d, &end));
    ASSERT_TRUE(parse_time(end, &h, &mi, &s));
    EXPECT_EQ(std::strcmp(end, "23:59:58.5"), 0);
    EXPECT_EQ(y * 10000 + mo * 100 + d, 19991231);
    EXPECT_EQ(h * 10000 + mi * 100 + s, 235958);
}

} // namespace
