// Date, time and timestamp texts as they are read (each text with what it names, or that it names
// nothing), digit texts, and the SQL types a parameter can be bound with.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/stmt/param.h"
#include "driver/stmt/param_values.h"
#include "driver/support/trace_file.h"
#include "support/param_name.h"

namespace {

using namespace vrexdrv;

// Every date, time and timestamp text a parameter sends and a value read back names: one table
// per reader, each text with what it gives (fields, or no value at all).
struct DateCase {
    const char* name;
    // A view of a string literal in the tables below, which lives as long as the program, so
    // copying rows around is fine.
    std::string_view text;
    bool ok;
    // Left at zero in rows that expect no value, where the test returns before it compares them.
    int16_t year = 0;
    uint16_t month = 0, day = 0;
};
std::string param_name(const DateCase& c) {
    return c.name;
}

class DateText : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateText, NamesADayOfTheCalendarOrNothing) {
    const DateCase& c = GetParam();
    // Start values that no accepted text gives: a sign is refused, so the year can't be read as
    // -1, and 99 is neither a month nor a day. A field the reader forgets to write shows up in the
    // comparison.
    DateValue d{-1, 99, 99};
    ASSERT_EQ(DateValue::FromText(c.text, d), c.ok);
    if (!c.ok) {
        EXPECT_EQ(d.year, -1) << "nothing is written";
        return;
    }
    EXPECT_EQ(d.year, c.year);
    EXPECT_EQ(d.month, c.month);
    EXPECT_EQ(d.day, c.day);
}

// After the outer blanks are dropped, the text must be exactly four, two and two digits with one
// character between them, and that character may be anything. This is why " 024-03-05" fails:
// without its blank the year has three digits. The day is checked against the Gregorian calendar,
// also for early years: 2024 has a 29 February, but 0100 has none, since 100 divides by 100 and
// not by 400.
INSTANTIATE_TEST_SUITE_P(
    Dates, DateText,
    ::testing::Values(
        DateCase{"plain", "2024-03-05", true, 2024, 3, 5},
        DateCase{"leap day", "2024-02-29", true, 2024, 2, 29},
        DateCase{"separators unchecked", "1999/12/31", true, 1999, 12, 31},
        DateCase{"year 1", "0001-01-01", true, 1, 1, 1}, DateCase{"no leap day", "2023-02-29", false},
        DateCase{"month 13", "2024-13-01", false}, DateCase{"day 45", "2024-01-45", false},
        DateCase{"day 0", "2024-01-00", false}, DateCase{"empty", "", false},
        DateCase{"year only", "2024", false}, DateCase{"short fields", "2024-3-5", false},
        DateCase{"short day", "2024-03-5", false}, DateCase{"blank first", " 024-03-05", false},
        DateCase{"blanks and short", "  12-3-4", false}, DateCase{"negative year", "-001-02-03", false},
        DateCase{"letters", "abcd-ef-gh", false}, DateCase{"trailing characters", "2024-03-05xyz", false},
        DateCase{"with a time", "2024-03-05 10:20", false},
        // The blanks around a text are not part of it.
        DateCase{"trailing blank", "2024-03-05 ", true, 2024, 3, 5},
        DateCase{"blank before", " 2024-03-05", true, 2024, 3, 5},
        DateCase{"blanks around", "   2024-03-05  ", true, 2024, 3, 5}, DateCase{"blanks only", "   ", false},
        DateCase{"blank inside", "2024-03- 5", false},
        // Any year is read as written: whether the database holds it is the parameter's question.
        DateCase{"year 0000", "0000-01-01", true, 0, 1, 1},
        DateCase{"year 0099", "0099-12-31", true, 99, 12, 31}, DateCase{"year 0100", "0100-02-29", false},
        DateCase{"year 1899", "1899-12-31", true, 1899, 12, 31},
        DateCase{"year 1900", "1900-01-01", true, 1900, 1, 1}),
    vrex_test::ParamName());

struct TimeCase {
    const char* name;
    std::string_view text;
    bool ok;               // as a time alone
    bool ok_with_fraction; // as a time with a fraction
    uint16_t hour = 0, minute = 0, second = 0;
    // In billionths of a second, so the text ".5" stands for 500000000 and ".25" for 250000000.
    uint32_t fraction = 0;
};
std::string param_name(const TimeCase& c) {
    return c.name;
}

class TimeText : public ::testing::TestWithParam<TimeCase> {};

// Runs both readers on the same text, the strict one first. The two flags of a row differ just
// where the text has a valid fraction, which the strict reader refuses as trailing characters.
TEST_P(TimeText, NamesATimeOfDayOrNothing) {
    const TimeCase& c = GetParam();
    TimeValue t{99, 99, 99};
    ASSERT_EQ(TimeValue::FromText(c.text, t), c.ok);
    if (c.ok)
        EXPECT_EQ((std::vector<int>{t.hour, t.minute, t.second}),
                  (std::vector<int>{c.hour, c.minute, c.second}));
    else
        EXPECT_EQ(t.hour, 99) << "nothing is written";
    TimeValue f{99, 99, 99};
    // Preset to a wrong fraction and a wrong flag, so that a text without a fraction passes only
    // if the reader sets both itself: "10:11:12" must turn 7 into 0 and true into false.
    uint32_t fraction = 7;
    bool cut = true;
    ASSERT_EQ(TimeValue::FromTextWithFraction(c.text, f, fraction, cut), c.ok_with_fraction);
    if (!c.ok_with_fraction)
        return;
    EXPECT_EQ((std::vector<int>{f.hour, f.minute, f.second}), (std::vector<int>{c.hour, c.minute, c.second}));
    EXPECT_EQ(fraction, c.fraction);
    // No row has more than nine decimals, so nothing can be dropped. The cut itself is tested with
    // the timestamps.
    EXPECT_FALSE(cut);
}

// Unlike the dates, the separators count here: "10-11-12" is refused. Fields have exactly two
// digits, and the hour stops at 23, the minute and second at 59, so neither 24:00:00 nor a leap
// second 60 is read. Blanks are dropped at the ends but not inside, and a point must be followed
// by at least one digit.
INSTANTIATE_TEST_SUITE_P(
    Times, TimeText,
    ::testing::Values(
        TimeCase{"plain", "10:11:12", true, true, 10, 11, 12, 0},
        TimeCase{"midnight", "00:00:00", true, true, 0, 0, 0, 0},
        TimeCase{"last second", "23:59:59", true, true, 23, 59, 59, 0},
        TimeCase{"half second", "10:11:12.5", false, true, 10, 11, 12, 500000000},
        TimeCase{"blank first", " 10:11:12", true, true, 10, 11, 12, 0},
        TimeCase{"blanks around", "  10:11:12 ", true, true, 10, 11, 12, 0},
        TimeCase{"blanks around a fraction", " 10:11:12.25 ", false, true, 10, 11, 12, 250000000},
        TimeCase{"blank inside", "10: 1:12", false, false},
        TimeCase{"one digit fields", "1:2:3", false, false},
        TimeCase{"letter in the seconds", "10:11:1x", false, false},
        TimeCase{"letters", "ab:cd:ef", false, false}, TimeCase{"empty", "", false, false},
        TimeCase{"hour alone", "7", false, false}, TimeCase{"no seconds", "10:11", false, false},
        TimeCase{"hour 24", "24:00:00", false, false}, TimeCase{"minute 60", "10:60:00", false, false},
        TimeCase{"second 60", "10:11:60", false, false},
        TimeCase{"dashes for colons", "10-11-12", false, false}, TimeCase{"sign", "+1:02:03", false, false},
        TimeCase{"trailing letter", "23:59:59Z", false, false},
        TimeCase{"point alone", "10:11:12.", false, false},
        TimeCase{"letter in the fraction", "10:11:12.5x", false, false}),
    vrex_test::ParamName());

struct StampCase {
    const char* name;
    std::string_view text;
    bool ok;
    // Fields in the order year, month, day, hour, minute, second, fraction, the last in billionths
    // of a second.
    TimestampValue want{};
    // True when a digit other than 0 beyond the ninth decimal was dropped. The value is still
    // accepted, so a caller that cares about the loss has to look at this flag.
    bool cut = false;
};
std::string param_name(const StampCase& c) {
    return c.name;
}

class TimestampText : public ::testing::TestWithParam<StampCase> {};

TEST_P(TimestampText, NamesADayAndATimeOrNothing) {
    const StampCase& c = GetParam();
    TimestampValue ts{-1, 9, 9, 9, 9, 9, 9};
    // Starts as the opposite of what is expected, so a reader that leaves the flag alone fails in
    // both kinds of rows.
    bool cut = !c.cut;
    ASSERT_EQ(TimestampValue::FromText(c.text, ts, cut), c.ok);
    if (!c.ok) {
        EXPECT_EQ(ts.year, -1) << "nothing is written";
        return;
    }
    EXPECT_EQ(ts.year, c.want.year);
    EXPECT_EQ(ts.month, c.want.month);
    EXPECT_EQ(ts.day, c.want.day);
    EXPECT_EQ(ts.hour, c.want.hour);
    EXPECT_EQ(ts.minute, c.want.minute);
    EXPECT_EQ(ts.second, c.want.second);
    EXPECT_EQ(ts.fraction, c.want.fraction);
    EXPECT_EQ(cut, c.cut);
}

// A date alone means midnight. With a time, one character stands between the two and may be
// anything, such as T; in "2024-03-0510:11:12" it is missing, and the digits left can't fill both
// parts. Decimals are scaled to nine places: .123 gives 123000000 and .000000001 gives 1. Further
// digits are cut, not rounded: .1234567899 gives 123456789 with the flag set, while a tenth digit
// of 0 loses nothing and leaves it clear. A date or time that doesn't exist refuses the whole
// text.
INSTANTIATE_TEST_SUITE_P(
    Timestamps, TimestampText,
    ::testing::Values(
        StampCase{"no fraction", "2024-03-05 10:11:12", true, {2024, 3, 5, 10, 11, 12, 0}},
        StampCase{"milliseconds", "2024-01-05 10:20:30.123", true, {2024, 1, 5, 10, 20, 30, 123000000}},
        StampCase{"half second", "2024-01-05 10:20:30.5", true, {2024, 1, 5, 10, 20, 30, 500000000}},
        StampCase{"nine digits", "2024-01-05 10:20:30.000000001", true, {2024, 1, 5, 10, 20, 30, 1}},
        StampCase{"tenth digit dropped",
                  "2024-01-05 10:20:30.1234567899",
                  true,
                  {2024, 1, 5, 10, 20, 30, 123456789},
                  true},
        StampCase{
            "tenth digit 0", "2024-01-05 10:20:30.1234567890", true, {2024, 1, 5, 10, 20, 30, 123456789}},
        StampCase{"date only", "2024-03-05", true, {2024, 3, 5, 0, 0, 0, 0}},
        StampCase{"separator unchecked", "2024-03-05T10:11:12", true, {2024, 3, 5, 10, 11, 12, 0}},
        StampCase{"short date fields", "2024-3-5 10:11:12", false},
        StampCase{"no separator", "2024-03-0510:11:12", false},
        StampCase{"point alone", "2024-01-05 10:20:30.", false},
        StampCase{"fraction stops at a letter", "2024-01-05 10:20:30.25x9", false},
        StampCase{"trailing text", "2024-01-05 10:20:30.1 and more text", false},
        StampCase{"date and a blank", "2024-03-05 ", true, {2024, 3, 5, 0, 0, 0, 0}},
        StampCase{"blank after", "2024-03-05 10:11:12 ", true, {2024, 3, 5, 10, 11, 12, 0}},
        StampCase{"year 0001", "0001-01-01 00:00:00", true, {1, 1, 1, 0, 0, 0, 0}},
        StampCase{"hour 24", "2024-03-05 24:30:00", false},
        StampCase{"no such time", "2024-03-05 24:00:00", false},
        StampCase{"no such day", "2024-02-30 10:00:00", false},
        StampCase{"blank first", " 2024-03-05 10:11:12", true, {2024, 3, 5, 10, 11, 12, 0}},
        StampCase{"time only", "10:11:12", false}, StampCase{"empty", "", false}),
    vrex_test::ParamName());

// The empty text counts as digits, so a caller that needs at least one must check for that itself.
// The byte \xB9 is negative where char is signed, and the last row gives its length explicitly so
// that the NUL belongs to the text.
TEST(DigitString, OnlyTheTenDigitsCount) {
    EXPECT_TRUE(IsDigitString(""));
    EXPECT_TRUE(IsDigitString("0123456789"));
    EXPECT_FALSE(IsDigitString(" 1"));
    EXPECT_FALSE(IsDigitString("1a"));
    EXPECT_FALSE(IsDigitString("-1"));
    EXPECT_FALSE(IsDigitString("1.0"));
    EXPECT_FALSE(IsDigitString("\xB9"));
    EXPECT_FALSE(IsDigitString(std::string_view("1\0", 2)));
}

// SQL_REAL and SQL_BIGINT go to double along with the decimal types, but SQL_FLOAT keeps its own
// code. A refused type isn't an error at this point: it comes back as SQL_UNKNOWN_TYPE, which the
// caller has to test for.
TEST(ParameterSqlType, NumericTypesTravelAsDoubleOthersKeptOrRefused) {
    for (int32_t t : {SQL_NUMERIC, SQL_DECIMAL, SQL_REAL, SQL_BIGINT})
        EXPECT_EQ(MapParameterSqlType(t), SQL_DOUBLE) << t;
    for (int32_t t : {SQL_CHAR, SQL_INTEGER, SQL_SMALLINT, SQL_FLOAT, SQL_DOUBLE, SQL_DATE, SQL_TIME,
                      SQL_TIMESTAMP, SQL_VARCHAR, SQL_TYPE_DATE, SQL_TYPE_TIME, SQL_TYPE_TIMESTAMP, SQL_BIT,
                      SQL_TINYINT, SQL_LONGVARCHAR})
        EXPECT_EQ(MapParameterSqlType(t), t) << t;
    for (int32_t t : {SQL_BINARY, SQL_VARBINARY, SQL_LONGVARBINARY, SQL_WCHAR, SQL_WVARCHAR, SQL_WLONGVARCHAR,
                      SQL_GUID, SQL_INTERVAL_YEAR, SQL_INTERVAL_DAY_TO_SECOND, SQL_UNKNOWN_TYPE, 99, 1000})
        EXPECT_EQ(MapParameterSqlType(t), SQL_UNKNOWN_TYPE) << t;
}

// The numbers in the expected line are the ODBC codes: SQL_DECIMAL is 3 and SQL_DOUBLE is 8. The
// count of one shows that SQL_INTEGER, which keeps its type, writes no such line.
TEST(ParameterSqlType, TheMappingToDoubleIsTraced) {
    vrex_test::DriverTrace trace("A2");
    MapParameterSqlType(SQL_DECIMAL);
    MapParameterSqlType(SQL_INTEGER);
    EXPECT_TRUE(trace.has_body("A2: sqlType 3 mapped to 8 (DOUBLE)")) << trace.text();
    const auto bodies = trace.bodies();
    EXPECT_EQ(std::count_if(bodies.begin(), bodies.end(),
                            [](const std::string& b) { return b.find("mapped to") != std::string::npos; }),
              1)
        << trace.text();
}

} // namespace
