// The report's date formatter in the "C" locale: the worked examples of each conversion, the week-based year
// on days whose calendar and week years differ, flags, widths, precisions and escapes, failures answered as 0
// with an empty text, the width of each conversion without a date, the broken invariants, and the time-zone
// offset.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "expr/date_format_cases.h"
#include "report/format/strftime.h"
#include "strftime_support.h"
#include "support/env_guard.h"

namespace {

using rpt::format_strftime;
using rpt_test::format_into;
using rpt_test::Formatted;
using rpt_test::tm_of;
using vrex_test::TextCase;

void expect_texts(const struct tm& tm, const TextCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(cases[i].format);
        Formatted f = format_into(cases[i].format, tm);
        EXPECT_EQ(f.text, cases[i].want);
        EXPECT_EQ(f.result, static_cast<int>(std::strlen(cases[i].want)));
        // Measuring with the date gives the same length.
        EXPECT_EQ(format_strftime(nullptr, 0, cases[i].format, &tm), f.result);
    }
}

class RptStrftime : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr); }
};

TEST_F(RptStrftime, ExamplesOfEachConversion) {
    // Tuesday 2024-03-05 14:07:09.
    const TextCase cases[] = {
        {"%d.%m.%Y %H:%M:%S", "05.03.2024 14:07:09"},
        {"%e", "05"}, // a plain conversion is zero-padded
        {"% e", " 5"},
        {"%-e", "5"},
        {"%5H", "   14"},
        {"%-5H|", "14   |"},
        {"%.1B", "M"},
        {"\\x41\\101\\t", "AA\t"},
        {"%Q", "%Q"}, // an unknown conversion is copied
        {"%-3.1Q", "%-3.1Q"},
        {"%a %A %b %B %p %I %j %w %y", "Tue Tuesday Mar March PM 02 065 2 24"},
    };
    expect_texts(tm_of(2024, 3, 5, 14, 7, 9), cases, std::size(cases));
}

TEST_F(RptStrftime, FlagsWidthsPrecisionsAndEscapesOfTheSqlEngine) {
    // The SQL engine's own cases (Friday 2024-01-05): the report writes the same texts.
    for (const auto& c : vrex_test::kJustified) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(format_into(c.format, tm_of(2024, 1, 5, 13, 7, 9)).text, c.want);
    }
    for (const auto& c : vrex_test::kEscapes) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(format_into(c.format, tm_of(2024, 1, 5)).text, c.want);
    }
}

TEST_F(RptStrftime, WeekBasedYearWhereThePreScanPutsIt) {
    // Days whose ISO week belongs to the other year: 2021-01-03 (2020-W53), 2024-12-30
    // (2025-W01), 2016-01-01 (2015-W53), 2019-12-30 (2020-W01).
    struct Case {
        const char* pattern;
        int year, month, day;
        const char* want;
    };
    const Case cases[] = {
        {"%Y-W%W", 2021, 1, 3, "2020-W53"},
        {"%Y-W%U", 2021, 1, 3, "2020-W53"}, // %U is the ISO week as well
        {"%W/%Y", 2021, 1, 3, "53/2020"},
        {"%Y-W%W", 2024, 12, 30, "2025-W01"},
        {"%y%W", 2024, 12, 30, "2501"},
        {"%Y-W%W-%w", 2019, 12, 30, "2020-W01-1"},
        {"%Y %W %H", 2016, 1, 1, "2015 53 00"},
        {"%Y %a %W", 2016, 1, 1, "2015 Fri 53"},
        // The pre-scan, not the day or month: the first %Y/%y after the week, else the one directly
        // before it when another conversion follows, else the last one before it at the end.
        {"%Y %d %W", 2021, 1, 3, "2020 03 53"},
        {"%Y %d %W %H", 2021, 1, 3, "2021 03 53 00"},
        {"%d.%m.%Y %W", 2021, 1, 3, "03.01.2020 53"},
        {"%d.%m.%Y %W", 2024, 12, 30, "30.12.2025 01"},
        {"%Y %j %W", 2019, 12, 30, "2020 364 01"},
        {"%Y %b %W", 2016, 1, 1, "2015 Jan 53"},
        {"%Y %W %B", 2024, 12, 30, "2025 01 December"},
        {"%Y %W %y", 2021, 1, 3, "2021 53 20"},
        {"%W %Y %y", 1972, 1, 1, "52 1971 72"},
        // Without a week conversion the calendar year.
        {"%Y \\%W", 2021, 1, 3, "2021 %W"},
        {"%Y %%W", 2021, 1, 3, "2021 %W"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on " + std::to_string(c.year) + "-" +
                     std::to_string(c.month) + "-" + std::to_string(c.day));
        Formatted f = format_into(c.pattern, tm_of(c.year, c.month, c.day));
        EXPECT_EQ(f.text, c.want);
        EXPECT_EQ(f.result, static_cast<int>(std::strlen(c.want)));
    }
}

TEST_F(RptStrftime, FailuresAnswerZeroWithAnEmptyText) {
    struct Case {
        const char* pattern;
        int tm::*field; // null: the date as it is
        int value;
        size_t size;
    };
    const Case cases[] = {
        {"ab%S", &tm::tm_sec, 60, 64}, // a leap second fails every pattern with %S
        {"%H:%M:%S", &tm::tm_sec, 60, 64},
        {"ab%M", &tm::tm_min, 60, 64},
        {"ab%H", &tm::tm_hour, 24, 64},
        {"ab%I", &tm::tm_hour, -1, 64},
        {"ab%p", &tm::tm_hour, 24, 64},
        {"ab%d", &tm::tm_mday, 0, 64},
        {"ab%e", &tm::tm_mday, 32, 64},
        {"ab%m", &tm::tm_mon, 12, 64},
        {"ab%B", &tm::tm_mon, -1, 64},
        {"ab%a", &tm::tm_wday, 7, 64},
        {"ab%w", &tm::tm_wday, -1, 64},
        {"ab%j", &tm::tm_yday, 366, 64},
        {"ab%W", &tm::tm_yday, -1, 64}, // no ISO week can be numbered
        {"%Y-%m-%d", nullptr, 0, 10},   // one character short of the terminator
        {"abc", nullptr, 0, 3},
        {"%A", nullptr, 0, 7}, // a name that does not fit whole
        {"%Y", nullptr, 0, 0},
        {"%2000d", nullptr, 0, 4096}, // wider than the work area
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " in " + std::to_string(c.size));
        struct tm tm = tm_of(2024, 3, 5, 14, 7, 9);
        if (c.field != nullptr)
            tm.*c.field = c.value;
        std::string buffer(c.size + 1, '#'); // one byte past size shows nothing is written there
        EXPECT_EQ(format_strftime(buffer.data(), c.size, c.pattern, &tm), 0);
        if (c.size > 0)
            EXPECT_EQ(buffer[0], '\0');
        else
            EXPECT_EQ(buffer[0], '#');
        EXPECT_EQ(buffer[c.size], '#');
    }
    // What fits exactly is written.
    EXPECT_EQ(format_into("%Y-%m-%d", tm_of(2024, 3, 5), 11).text, "2024-03-05");
    EXPECT_EQ(format_into("%1021d", tm_of(2024, 3, 5), 2048).result, 1021);
}

TEST_F(RptStrftime, WidthOfEachConversionWithoutADate) {
    struct Case {
        const char* pattern;
        int width;
    };
    const Case cases[] = {
        {"%a", 3},        {"%A", 9},
        {"%b", 3},        {"%B", 9},
        {"%c", 24},       {"%d", 2},
        {"%e", 2},        {"%H", 2},
        {"%I", 2},        {"%j", 3},
        {"%m", 2},        {"%M", 2},
        {"%p", 2},        {"%S", 2},
        {"%U", 2},        {"%W", 2},
        {"%w", 1},        {"%x", 8},
        {"%X", 8},        {"%y", 2},
        {"%Y", 4},        {"%Q", 2},
        {"%%", 1},        {"", 0},
        {"%5d", 5},       {"%-7a", 7},
        {"%.2B", 2},      {"%.20B", 9},
        {"%d.%m.%Y", 10}, {"%A, %d %B %Y", 9 + 9 + 10}, // the widest weekday and month names and ten more
        {"\\t%H", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(format_strftime(nullptr, 0, c.pattern, nullptr), c.width);
    }
    // The zone's name as TZ gives it (the date's own daylight flag is never set).
    Formatted january = format_into("%Z", tm_of(2024, 1, 5));
    EXPECT_GT(january.result, 0);
    EXPECT_EQ(format_strftime(nullptr, 0, "%Z", nullptr), january.result);
}

TEST_F(RptStrftime, TextsPastTheBoundAreCutAtEveryDateAndInEveryMode) {
    const struct tm wednesday = tm_of(1999, 9, 22, 11, 33, 19);
    const struct tm monday = tm_of(2024, 3, 4, 11, 33, 19);
    struct Case {
        const char* pattern;
        int widest;                // measured without a date
        int on_wednesday;          // measured and formatted
        const char* wednesday_end; // the text's last characters
        int on_monday;
        const char* monday_end;
    };
    const Case cases[] = {
        {"%2000d", 0, 0, "", 0, ""},                    // a width past the bound fails at every date
        {"%1000d%1000d", 1023, 1023, "  ", 1023, "  "}, // cut in the second field's fill
        // The weekday passes the bound on Wednesdays only: cut there, not empty.
        {"%1016H%A", 1023, 1023, "11Wednesd", 1022, "11Monday"},
        // The width's fill gives way to a long name.
        {"%1015A", 1015, 1015, " Wednesday", 1015, " Monday"},
        {"%1022d", 1022, 1022, " 22", 1022, " 04"},
        {"%1015d%B", 1023, 1023, "22Septembe", 1020, "04March"},
        // A conversion after the cut still fails the call.
        {"%1023d%S", 1023, 1023, "22", 1023, "04"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(format_strftime(nullptr, 0, c.pattern, nullptr), c.widest);
        const struct {
            const struct tm& tm;
            int length;
            std::string end;
        } dates[] = {{wednesday, c.on_wednesday, c.wednesday_end}, {monday, c.on_monday, c.monday_end}};
        for (const auto& d : dates) {
            EXPECT_EQ(format_strftime(nullptr, 0, c.pattern, &d.tm), d.length);
            for (size_t size : {size_t{1024}, size_t{4096}}) {
                Formatted f = format_into(c.pattern, d.tm, size);
                EXPECT_EQ(f.result, d.length);
                ASSERT_EQ(f.text.size(), static_cast<size_t>(d.length));
                EXPECT_EQ(f.text.substr(f.text.size() - d.end.size()), d.end);
            }
            // One byte short of the text (cut or not) fails.
            if (d.length > 0) {
                EXPECT_EQ(format_into(c.pattern, d.tm, static_cast<size_t>(d.length)).result, 0);
            }
        }
    }
    struct tm leap_second = monday;
    leap_second.tm_sec = 60;
    EXPECT_EQ(format_into("%1023d%S", leap_second, 4096).result, 0);
}

TEST(RptStrftimeDeathTest, BufferWithoutDateAndSizeWithoutBuffer) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    char out[8];
    EXPECT_DEATH(format_strftime(out, sizeof out, "%Y", nullptr), "string == NULL");
    const struct tm tm = tm_of(2024, 1, 5);
    EXPECT_DEATH(format_strftime(nullptr, 8, "%Y", &tm), "maxlen == 0");
    EXPECT_DEATH(format_strftime(nullptr, 8, "%Y", nullptr), "maxlen == 0");
}

TEST(RptTimezoneOffset, SecondsWestOfUtcAsTzSaysNow) {
    const long before = rpt::timezone_offset();
    {
        vrex_test::EnvGuard env;
        const struct {
            const char* tz;
            long offset;
        } cases[] = {
            {"UTC0", 0}, {"EST5EDT", 5 * 3600}, {"CET-1CEST", -3600}, {"IST-5:30", -(5 * 3600 + 1800)}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.tz);
            env.set("TZ", c.tz);
            EXPECT_EQ(rpt::timezone_offset(), c.offset);
        }
    }
    // TZ put back is read again: later tests see the process's own zone.
    EXPECT_EQ(rpt::timezone_offset(), before);
}

} // namespace
