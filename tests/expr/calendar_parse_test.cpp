// parse_date and parse_time: every accepted and refused form, end positions, white space, the
// +1900 rule, month names, February in leap and common years, numbers beyond the int range.
#include <gtest/gtest.h>

#include <cstring>

#include "calendar/calendar_parse.h"
#include "calendar_cases.h"

namespace {

using vrex_test::DateCase;
using vrex_test::kAcceptedDates;
using vrex_test::kAcceptedTimes;
using vrex_test::kRefusedDates;
using vrex_test::kRefusedTimes;
using vrex_test::TimeCase;

// Runs parse_date and parse_time over the shared tables of accepted and refused texts, then checks
// where parse_date stops when the caller asks for an end position. The last test chains the two
// parsers through that position, as a timestamp needs.
TEST(ParseDate, AcceptedForms) {
    for (const DateCase& c : kAcceptedDates) {
        SCOPED_TRACE(c.text);
        // No accepted date has a field of -1, so a field the parser leaves unwritten shows up as a
        // mismatch.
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

// On success the end lies past the blanks after the date: 10 characters and one blank give 11. On
// refusal it shows how far reading went: 3 for "15-XYZ-2024", where the month name starts, but 11
// for "2023-02-29 12:00", whose day is refused only after the whole date and the blank are read.
const EndCase kDatesWithEnd[] = {
    {"2024-01-15", true, 2024, 1, 15, 10},
    {"2024-01-15 12:30:00", true, 2024, 1, 15, 11},
    {"2024-01-15  \t 12:30", true, 2024, 1, 15, 14},
    {"15.1.2024x", true, 2024, 1, 15, 9},
    {"20240115 ", false, 0, 0, 0, 8}, // YYYYMMDD only when the text ends there
    {"15-XYZ-2024", false, 0, 0, 0, 3},
    {"15-JAN", false, 0, 0, 0, 6},
    {"3/5/", false, 0, 0, 0, 4}, // no year: no day, whatever follows
    {"5-MAR-", false, 0, 0, 0, 6},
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
        // A refused text must set the end too; the check also guards the subtraction below.
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(end - c.text, c.end);
        if (c.ok) {
            EXPECT_EQ(y, c.year);
            EXPECT_EQ(m, c.month);
            EXPECT_EQ(d, c.day);
        }
    }
}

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
    // Starts at the "23" of the time, since parse_date has skipped the blank; the fraction ".5" is
    // dropped.
    ASSERT_TRUE(parse_time(end, &h, &mi, &s));
    EXPECT_EQ(std::strcmp(end, "23:59:58.5"), 0);
    // Packs the three fields into one number, 1999 * 10000 + 12 * 100 + 31, so one comparison
    // covers them all.
    EXPECT_EQ(y * 10000 + mo * 100 + d, 19991231);
    EXPECT_EQ(h * 10000 + mi * 100 + s, 235958);
}

} // namespace
