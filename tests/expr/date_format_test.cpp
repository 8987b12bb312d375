// format_date: every directive with and without a date, failing fields, flags, width and
// precision, escapes, letters outside the table, texts that do not fit, widths beyond the work
// area, the modes and their panics, and the standard forms against snprintf.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "calendar/calendar_names.h"
#include "date_format_cases.h"
#include "date_format_support.h"

namespace {

using vrex_test::format_into;
using vrex_test::kEscapes;
using vrex_test::kJustified;
using vrex_test::TextCase;
using vrex_test::tm_of;

void expect_texts(const struct tm& tm, const TextCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].format);
        vrex_test::Formatted f = format_into(cases[i].format, tm);
        EXPECT_EQ(f.text, cases[i].want);
        EXPECT_EQ(f.result, static_cast<int>(std::strlen(cases[i].want)));
        EXPECT_EQ(format_date(nullptr, 0, cases[i].format, &tm), f.result);
    }
}

// Friday 2024-01-05 13:07:09.
const TextCase kFriday[] = {
    {"%a", "Fri"}, {"%A", "Friday"}, {"%b", "Jan"}, {"%B", "January"}, {"%d", "05"}, {"%e", "05"},
    {"%H", "13"},  {"%I", "01"},     {"%j", "005"}, {"%m", "01"},      {"%M", "07"}, {"%p", "PM"},
    {"%S", "09"},  {"%U", "01"},     {"%W", "01"},  {"%w", "5"},       {"%y", "24"}, {"%Y", "2024"},
};

// Thursday 2020-12-31 00:30:00, the last day of a leap year.
const TextCase kLeapYearEnd[] = {
    {"%j", "366"}, {"%I", "12"}, {"%H", "00"}, {"%p", "AM"}, {"%w", "4"}, {"%U", "53"}, {"%e", "31"},
};

TEST(FormatDate, DirectivesWithADate) {
    expect_texts(tm_of(2024, 1, 5, 13, 7, 9), kFriday, std::size(kFriday));
    expect_texts(tm_of(2020, 12, 31, 0, 30, 0), kLeapYearEnd, std::size(kLeapYearEnd));
    const TextCase sunday[] = {{"%w", "0"}, {"%a %A", "Sun Sunday"}, {"%I%p", "12PM"}, {"%y", "00"}};
    expect_texts(tm_of(2000, 1, 2, 12, 0, 0), sunday, std::size(sunday));
    const TextCase first[] = {{"%Y %y %U", "1900 00 01"}, {"%I", "12"}, {"%B", "January"}};
    expect_texts(tm_of(1900, 1, 1), first, std::size(first));
}

TEST(FormatDate, LocaleFormsAreNonEmptyAndWithinTheirMeasuredWidth) {
    // Their texts are the C library's; what matters here is that they appear and that a column
    // sized without a date holds them.
    const struct tm dates[] = {tm_of(1999, 9, 22, 23, 59, 59), tm_of(2024, 1, 5, 6, 0, 0),
                               tm_of(3000, 12, 31)};
    for (const char* format : {"%c", "%x", "%X", "%Z"}) {
        SCOPED_TRACE(format);
        int widest = format_date(nullptr, 0, format, nullptr);
        for (const struct tm& tm : dates) {
            vrex_test::Formatted f = format_into(format, tm);
            EXPECT_GT(f.result, 0);
            EXPECT_LE(f.result, widest);
        }
    }
}

TEST(FormatDate, PlaceholdersWithoutADate) {
    struct Case {
        const char* format;
        int width;
    };
    const Case cases[] = {
        {"%a", 3},        {"%A", longest_day_name()},
        {"%b", 3},        {"%B", longest_month_name()},
        {"%d", 2},        {"%e", 2},
        {"%H", 2},        {"%I", 2},
        {"%j", 3},        {"%m", 2},
        {"%M", 2},        {"%p", 2},
        {"%S", 2},        {"%U", 2},
        {"%W", 2},        {"%w", 1},
        {"%y", 2},        {"%Y", 4},
        {"%Y-%m-%d", 10}, {"%Y-%m-%d %H:%M:%S", 19},
        {"%5d", 5},       {"%-5d", 5},
        {"%.1A", 1},      {"%q", 2},
        {"", 0},          {"plain", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(format_date(nullptr, 0, c.format, nullptr), c.width);
    }
}

TEST(FormatDate, FieldsOutOfRangeForTheirDirectiveFail) {
    struct Case {
        const char* format;
        int tm::*field;
        int value;
    };
    const Case cases[] = {
        {"%a", &tm::tm_wday, 7},  {"%A", &tm::tm_wday, -1},  {"%w", &tm::tm_wday, 7},
        {"%b", &tm::tm_mon, 12},  {"%B", &tm::tm_mon, -1},   {"%m", &tm::tm_mon, 12},
        {"%d", &tm::tm_mday, 0},  {"%d", &tm::tm_mday, 32},  {"%e", &tm::tm_mday, 32},
        {"%H", &tm::tm_hour, 24}, {"%I", &tm::tm_hour, 24},  {"%p", &tm::tm_hour, 24},
        {"%H", &tm::tm_hour, -1}, {"%j", &tm::tm_yday, 366}, {"%M", &tm::tm_min, 60},
        {"%S", &tm::tm_sec, 60},  {"%W", &tm::tm_wday, 9},   {"%U", &tm::tm_yday, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " with " + std::to_string(c.value));
        struct tm tm = tm_of(2024, 1, 5, 13, 7, 9);
        tm.*c.field = c.value;
        std::string with_text = std::string("ab") + c.format;
        vrex_test::Formatted f = format_into(with_text.c_str(), tm);
        EXPECT_EQ(f.result, -1);
        // A week that cannot be numbered fails before anything is written.
        bool week = std::strpbrk(c.format, "UW") != nullptr;
        EXPECT_EQ(f.text, week ? "" : "ab");
        EXPECT_EQ(format_date(nullptr, 0, with_text.c_str(), &tm), -1);
    }
}

TEST(FormatDate, FlagsWidthAndPrecision) {
    expect_texts(tm_of(2024, 1, 5, 13, 7, 9), kJustified, std::size(kJustified));
}

TEST(FormatDate, Escapes) {
    expect_texts(tm_of(2024, 1, 5), kEscapes, std::size(kEscapes));
}

TEST(FormatDate, LettersOutsideTheTableAndPercentSigns) {
    const TextCase cases[] = {
        {"%q", "%q"},
        {"%5q", "%5q"},
        {"%-05.3q", "%-05.3q"},
        {"%", "%"},
        {"abc%", "abc%"},
        {"%-", "%-"},
        {"%5", "%5"},
        {"%5.", "%5."},
        {"%%", "%"},
        {"%%Y", "%Y"},
        {"%%%Y", "%2024"},
        {"%-%", "%-%"},
        {"100%!", "100%!"},
        {"%E", "%E"},
        {"%C%D", "%C%D"},
        {"", ""},
        {"plain text", "plain text"},
        {"%\\n", "%\\n"}, // the backslash is the letter, "n" plain text
    };
    expect_texts(tm_of(2024, 1, 5), cases, std::size(cases));
    // A written-out directive longer than the work area fails.
    std::string long_directive = "%." + std::string(1100, '0') + "q";
    EXPECT_EQ(format_into(long_directive.c_str(), tm_of(2024, 1, 5)).result, -1);
}

TEST(FormatDate, WeekBasedYear) {
    struct Case {
        const char* format;
        int year, month, day;
        const char* want;
    };
    const Case cases[] = {
        {"%Y-W%W", 2021, 1, 1, "2020-W53"},
        {"%Y-W%W", 2018, 12, 31, "2019-W01"},
        {"%Y-W%U", 2016, 1, 1, "2015-W53"},
        {"%Y-W%W", 2024, 12, 30, "2025-W01"},
        {"%Y-W%W-%w", 2020, 12, 31, "2020-W53-4"},
        {"%W %Y", 2016, 1, 1, "53 2015"},
        {"%y/%U", 2024, 12, 30, "25/01"},
        {"%Y %a %W", 2016, 1, 1, "2015 Fri 53"},
        // The first %Y/%y after the week; a %Y/%y directly before the week when another directive
        // follows it; the last one before the week when nothing follows.
        {"%Y %W %Y", 2016, 1, 1, "2016 53 2015"},
        {"%Y %W %y", 2021, 1, 3, "2021 53 20"},
        {"%j W%W %y", 2021, 1, 3, "003 W53 20"},
        {"%W %Y %y", 1972, 1, 1, "52 1971 72"},
        {"%Y W%W %Y", 1972, 1, 1, "1972 W52 1971"},
        {"%d W%W %y", 3000, 12, 31, "31 W01 01"},
        {"%d.%m.%Y %W", 2018, 12, 31, "31.12.2019 01"},
        {"%Y %j %W", 2016, 1, 1, "2015 001 53"},
        {"%W %Y %m", 2024, 12, 30, "01 2025 12"},
        {"%d.%m.%Y %W %H", 2018, 12, 31, "31.12.2019 01 00"},
        // Another directive after the week and none (or another) directly before it: the calendar year.
        {"%Y %d %W %H", 2021, 1, 3, "2021 03 53 00"},
        {"%Y-%m-%d %W %a", 2018, 12, 31, "2018-12-31 01 Mon"},
        {"%Y %e %W %B", 2016, 1, 1, "2016 01 53 January"},
        // No week directive: an escaped or doubled percent sign starts none.
        {"%Y \\%W", 2016, 1, 1, "2016 %W"},
        {"%Y %%W", 2016, 1, 1, "2016 %W"},
        {"%Y W", 2016, 1, 1, "2016 W"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        vrex_test::Formatted f = format_into(c.format, tm_of(c.year, c.month, c.day));
        EXPECT_EQ(f.text, c.want);
        EXPECT_EQ(f.result, static_cast<int>(std::strlen(c.want)));
    }
    // %c and %x count as any other directive: at the end of the format the %Y before the week
    // prints the week-based year.
    EXPECT_EQ(format_into("%Y %c %W", tm_of(2016, 1, 1)).text.substr(0, 5), "2015 ");
    EXPECT_EQ(format_into("%Y %x %W", tm_of(2016, 1, 1)).text.substr(0, 5), "2015 ");
}

TEST(FormatDate, OutputThatDoesNotFitKeepsWhatFittedTerminated) {
    const struct tm tm = tm_of(2024, 1, 5, 13, 7, 9);
    struct Case {
        const char* format;
        size_t size;
        int result;
        const char* text;
    };
    const Case cases[] = {
        {"%Y-%m", 5, -1, "2024"},
        {"%Y-%m-%d", 11, 10, "2024-01-05"},
        {"%Y-%m-%d", 10, -1, "2024-01-"},
        {"abc", 3, -1, "ab"},
        {"abc", 4, 3, "abc"},
        {"a", 1, -1, ""},
        {"", 1, 0, ""},
        {"%A", 6, -1, ""},
        {"%A", 7, 6, "Friday"},
        {"%Y%.0d", 5, 4, "2024"}, // a directive with an empty text fits in no room
        {"ab\\0cd", 3, 2, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " in " + std::to_string(c.size));
        vrex_test::Formatted f = format_into(c.format, tm, c.size);
        EXPECT_EQ(f.result, c.result);
        EXPECT_EQ(f.text, c.text);
    }
    char untouched[4] = {'x', 'y', 'z', '\0'};
    EXPECT_EQ(format_date(untouched, 0, "%Y", &tm), -1);
    EXPECT_STREQ(untouched, "xyz");
}

TEST(FormatDate, WidthsBeyondTheWorkArea) {
    const struct tm tm = tm_of(2024, 1, 5);
    std::string big(2048, '\0');
    struct Case {
        const char* format;
        int result; // formatted and measured with the date
    };
    const Case cases[] = {
        {"%2000d", -1},    {"%-2000d", -1},       {"%1024d", -1}, {"%-1024d", -1},
        {"%1021d", 1021},  {"%1022d", -1}, // the fill, then the text, in 1023 characters
        {"%-1023d", 1023}, {"%1022B", -1}, // the fill and the name exceed the work area
        {"%-1022B", 1022}, {"%99999999999d", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(format_date(big.data(), big.size(), c.format, &tm), c.result);
        EXPECT_EQ(format_date(nullptr, 0, c.format, &tm), c.result);
    }
    EXPECT_EQ(format_date(nullptr, 0, "%2000d", nullptr), -1);
    EXPECT_EQ(format_date(nullptr, 0, "%-2000d", nullptr), -1);
    // The text of a whole format may exceed one work area; a measurement stops at 1023.
    EXPECT_EQ(format_date(big.data(), big.size(), "%1000d%1000d", &tm), 2000);
    EXPECT_EQ(format_date(nullptr, 0, "%1000d%1000d", &tm), -1);
}

TEST(FormatDate, StandardFormsMatchSnprintfAcrossTheRange) {
    char ours[64];
    char theirs[64];
    for (xtime_t t = XTIME_MIN; t <= XTIME_MAX; t += 7 * 86400 + 3671) {
        const struct tm tm = *time_to_tm(&t);
        int y = tm.tm_year + 1900, mo = tm.tm_mon + 1;
        std::snprintf(theirs, sizeof theirs, "%04d-%02d-%02d", y, mo, tm.tm_mday);
        ASSERT_EQ(format_date(ours, sizeof ours, "%Y-%m-%d", &tm), 10);
        ASSERT_STREQ(ours, theirs);
        std::snprintf(theirs, sizeof theirs, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
        ASSERT_EQ(format_date(ours, sizeof ours, "%H:%M:%S", &tm), 8);
        ASSERT_STREQ(ours, theirs);
        std::snprintf(theirs, sizeof theirs, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, tm.tm_mday, tm.tm_hour,
                      tm.tm_min, tm.tm_sec);
        ASSERT_EQ(format_date(ours, sizeof ours, "%Y-%m-%d %H:%M:%S", &tm), 19);
        ASSERT_STREQ(ours, theirs);
    }
}

TEST(FormatDateDeathTest, BufferWithoutDateAndSizeWithoutBuffer) {
    char out[8];
    EXPECT_DEATH(format_date(out, sizeof out, "%Y", nullptr), "string == NULL");
    const struct tm tm = tm_of(2024, 1, 5);
    EXPECT_DEATH(format_date(nullptr, 8, "%Y", &tm), "maxlen == 0");
    EXPECT_DEATH(format_date(nullptr, 8, "%Y", nullptr), "maxlen == 0");
}

} // namespace
