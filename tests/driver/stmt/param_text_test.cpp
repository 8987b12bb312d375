// Date and time texts read by character positions, digit texts, and the SQL types a parameter can
// be bound with.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <algorithm>
#include <string>

#include "driver/stmt/param.h"
#include "driver/stmt/param_values.h"
#include "driver/support/trace_file.h"
#include "support/param_name.h"

namespace {

using namespace vrexdrv;

struct DateCase {
    const char* name;
    std::string_view text;
    bool ok;
    int16_t year;
    uint16_t month, day;
};
std::string param_name(const DateCase& c) {
    return c.name;
}

class DateText : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateText, ReadsFieldsByPosition) {
    const DateCase& c = GetParam();
    DateValue d{-1, 99, 99};
    ASSERT_EQ(DateValue::FromText(c.text, d), c.ok);
    if (!c.ok)
        return;
    EXPECT_EQ(d.year, c.year);
    EXPECT_EQ(d.month, c.month);
    EXPECT_EQ(d.day, c.day);
}

INSTANTIATE_TEST_SUITE_P(Dates, DateText,
                         ::testing::Values(DateCase{"plain", "2024-01-05", true, 2024, 1, 5},
                                           DateCase{"not validated", "2024-13-45", true, 2024, 13, 45},
                                           DateCase{"other separators", "1999/12/31", true, 1999, 12, 31},
                                           DateCase{"empty", "", true, 0, 0, 0},
                                           DateCase{"year only", "2024", true, 2024, 0, 0},
                                           DateCase{"blanks and short", "  12-3-4", true, 12, 3, 0},
                                           DateCase{"negative year", "-001-02-03", true, -1, 2, 3},
                                           DateCase{"letters read 0", "abcd-ef-gh", true, 0, 0, 0},
                                           DateCase{"eleven characters", "2024-01-05 ", false, 0, 0, 0},
                                           DateCase{"with a time", "2024-01-05 10:20", false, 0, 0, 0}),
                         vrex_test::ParamName());

TEST(TimeText, ReadsFieldsByPositionUpToNineCharacters) {
    TimeValue t;
    ASSERT_TRUE(TimeValue::FromText("10:20:30", t));
    EXPECT_EQ(t.hour, 10);
    EXPECT_EQ(t.minute, 20);
    EXPECT_EQ(t.second, 30);
    ASSERT_TRUE(TimeValue::FromText("23:59:59Z", t));
    EXPECT_EQ(t.second, 59);
    ASSERT_TRUE(TimeValue::FromText("7", t));
    EXPECT_EQ(t.hour, 7);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.second, 0);
    EXPECT_FALSE(TimeValue::FromText("10:20:30.5", t));
}

struct StampCase {
    const char* name;
    std::string_view text;
    TimestampValue want;
};
std::string param_name(const StampCase& c) {
    return c.name;
}

class TimestampText : public ::testing::TestWithParam<StampCase> {};

TEST_P(TimestampText, ReadsFieldsAndScalesTheFraction) {
    const StampCase& c = GetParam();
    TimestampValue ts{-1, 9, 9, 9, 9, 9, 9};
    TimestampValue::FromText(c.text, ts);
    EXPECT_EQ(ts.year, c.want.year);
    EXPECT_EQ(ts.month, c.want.month);
    EXPECT_EQ(ts.day, c.want.day);
    EXPECT_EQ(ts.hour, c.want.hour);
    EXPECT_EQ(ts.minute, c.want.minute);
    EXPECT_EQ(ts.second, c.want.second);
    EXPECT_EQ(ts.fraction, c.want.fraction);
}

INSTANTIATE_TEST_SUITE_P(
    Timestamps, TimestampText,
    ::testing::Values(
        StampCase{"no fraction", "2024-01-05 10:20:30", {2024, 1, 5, 10, 20, 30, 0}},
        StampCase{"milliseconds", "2024-01-05 10:20:30.123", {2024, 1, 5, 10, 20, 30, 123000000}},
        StampCase{"half second", "2024-01-05 10:20:30.5", {2024, 1, 5, 10, 20, 30, 500000000}},
        StampCase{"nine digits", "2024-01-05 10:20:30.000000001", {2024, 1, 5, 10, 20, 30, 1}},
        StampCase{
            "tenth digit ignored", "2024-01-05 10:20:30.1234567899", {2024, 1, 5, 10, 20, 30, 123456789}},
        StampCase{"point alone", "2024-01-05 10:20:30.", {2024, 1, 5, 10, 20, 30, 0}},
        StampCase{
            "fraction stops at a letter", "2024-01-05 10:20:30.25x9", {2024, 1, 5, 10, 20, 30, 250000000}},
        StampCase{
            "no length limit", "2024-01-05 10:20:30.1 and more text", {2024, 1, 5, 10, 20, 30, 100000000}},
        StampCase{"date only", "2024-01-05", {2024, 1, 5, 0, 0, 0, 0}},
        StampCase{"empty", "", {0, 0, 0, 0, 0, 0, 0}}),
    vrex_test::ParamName());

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
