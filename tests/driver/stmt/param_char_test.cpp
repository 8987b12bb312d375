// Conversions of texts (SQL_C_CHAR), raw bytes (SQL_C_BINARY), values in the SQL type's own form
// (SQL_C_DEFAULT) and the date and time C types; and what the length/indicator says.
#include <gtest/gtest.h>

#include "driver/stmt/param_fixture.h"
#include "driver/stmt/param_values.h"
#include "support/param_name.h"

namespace {

using namespace param_test;
using vrexdrv::DateValue;
using vrexdrv::TimestampValue;
using vrexdrv::TimeValue;

class ValueConversion : public ::testing::TestWithParam<Case> {};

TEST_P(ValueConversion, GivesTheWireValueOrOneDiagnostic) {
    ExpectCase(GetParam());
}

Case NonNumeric(std::string name, std::string_view text, int32_t sql) {
    return Err(std::move(name), SQL_C_CHAR, Chars(text), sql, "22018", "character data is non-numeric");
}
Case DataRange(std::string name, std::string_view text, int32_t sql) {
    return Err(std::move(name), SQL_C_CHAR, Chars(text), sql, "22003", "data out of range");
}
Case Text(std::string name, std::string_view text, int32_t sql, Bytes wire) {
    return Ok(std::move(name), SQL_C_CHAR, Chars(text), sql, std::move(wire));
}
Case TextErr(std::string name, std::string_view text, int32_t sql, const char* state, const char* message) {
    return Err(std::move(name), SQL_C_CHAR, Chars(text), sql, state, message);
}
Case BinaryMismatch(std::string name, Bytes in, int32_t sql, SQLLEN length) {
    Case r = WithIndicator(Err(std::move(name), SQL_C_BINARY, std::move(in), sql, "22003",
                               "binary length doesn't match size of object on data source"),
                           length);
    r.native = 1063;
    return r;
}
Bytes Date(int16_t y, uint16_t m, uint16_t d) {
    return Of(DateValue{y, m, d});
}
Bytes Time(uint16_t h, uint16_t m, uint16_t s) {
    return Of(TimeValue{h, m, s});
}
Bytes Stamp(int16_t y, uint16_t mo, uint16_t d, uint16_t h, uint16_t mi, uint16_t s, uint32_t f) {
    return Of(TimestampValue{y, mo, d, h, mi, s, f});
}

INSTANTIATE_TEST_SUITE_P(
    CharIntoTextAndIntegers, ValueConversion,
    ::testing::Values(
        Text("blanks kept", "abc  ", SQL_CHAR, WireText("abc  ")),
        Text("empty", "", SQL_VARCHAR, WireText("")),
        WithIndicator(Text("length cuts", "abcdef", SQL_LONGVARCHAR, WireText("abc")), 3),
        WithIndicator(Text("length 0", "abcdef", SQL_VARCHAR, WireText("")), 0),
        Text("tinyint 12", "12", SQL_TINYINT, Of<int8_t>(12)),
        Text("tinyint 127", "127", SQL_TINYINT, Of<int8_t>(127)),
        DataRange("tinyint 128", "128", SQL_TINYINT), DataRange("tinyint 200", "200", SQL_TINYINT),
        Text("tinyint empty is 0", "", SQL_TINYINT, Of<int8_t>(0)),
        NonNumeric("tinyint sign", "-5", SQL_TINYINT), NonNumeric("tinyint blank", " 1", SQL_TINYINT),
        NonNumeric("tinyint point", "1.0", SQL_TINYINT),
        Text("smallint 32767", "32767", SQL_SMALLINT, Of<int16_t>(32767)),
        DataRange("smallint 32768", "32768", SQL_SMALLINT), NonNumeric("smallint plus", "+1", SQL_SMALLINT),
        Text("integer max", "2147483647", SQL_INTEGER, Of<int32_t>(2147483647)),
        Text("integer leading zeros", "007", SQL_INTEGER, Of<int32_t>(7)),
        DataRange("integer max plus 1", "2147483648", SQL_INTEGER),
        DataRange("integer 23 digits", "99999999999999999999999", SQL_INTEGER),
        NonNumeric("integer sign", "-5", SQL_INTEGER),
        NonNumeric("integer trailing letters", "12abc", SQL_INTEGER)),
    vrex_test::ParamName());

INSTANTIATE_TEST_SUITE_P(
    CharIntoBitAndDouble, ValueConversion,
    ::testing::Values(
        Text("bit 0", "0", SQL_BIT, Of<uint8_t>(0)), Text("bit 1", "1", SQL_BIT, Of<uint8_t>(1)),
        Text("bit zeros then 1", "00001", SQL_BIT, Of<uint8_t>(1)),
        Text("bit empty", "", SQL_BIT, Of<uint8_t>(0)),
        TextErr("bit digits 2", "2", SQL_BIT, "22003", "out of range for BIT column"),
        TextErr("bit many digits", "184467440737095516150", SQL_BIT, "22003", "out of range for BIT column"),
        Text("bit blanks around", " 1 ", SQL_BIT, Of<uint8_t>(1)),
        Text("bit 1.0", "1.0", SQL_BIT, Of<uint8_t>(1)), Text("bit exponent", "1e0", SQL_BIT, Of<uint8_t>(1)),
        Text("bit minus zero", "-0", SQL_BIT, Of<uint8_t>(0)),
        TextErr("bit half", "0.5", SQL_BIT, "01004", "fractional value for BIT column"),
        TextErr("bit minus 1", "-1", SQL_BIT, "22003", "out of range for BIT column"),
        TextErr("bit 2.5", "2.5", SQL_BIT, "22003", "out of range for BIT column"),
        TextErr("bit overflow", "1e999", SQL_BIT, "22003", "value out of range"),
        NonNumeric("bit letters", "abc", SQL_BIT), NonNumeric("bit 1 and letters", "1abc", SQL_BIT),
        Text("double 12.5", "12.5", SQL_DOUBLE, Of(12.5)),
        Text("double blanks sign exponent", " -1.5e3 ", SQL_DOUBLE, Of(-1500.0)),
        Text("double plus point first", "+.5", SQL_FLOAT, Of(0.5)),
        Text("double point last", "5.", SQL_DOUBLE, Of(5.0)),
        Text("double underflow", "1e-999", SQL_DOUBLE, Of(0.0)),
        Text("float quarter", "0.25", SQL_FLOAT, Of(0.25)), NonNumeric("double letters", "abc", SQL_DOUBLE),
        NonNumeric("double trailing letters", "12abc", SQL_DOUBLE),
        NonNumeric("double empty", "", SQL_DOUBLE), NonNumeric("double blanks", "   ", SQL_FLOAT),
        NonNumeric("double inf", "inf", SQL_DOUBLE), NonNumeric("double nan", "nan", SQL_DOUBLE),
        NonNumeric("double hex", "0x10", SQL_DOUBLE), NonNumeric("double comma", "1,5", SQL_DOUBLE),
        NonNumeric("double point", ".", SQL_DOUBLE), NonNumeric("double bare exponent", "1e", SQL_DOUBLE),
        NonNumeric("double two signs", "--1", SQL_DOUBLE),
        TextErr("double overflow", "-1e999", SQL_DOUBLE, "22003", "value out of range")),
    vrex_test::ParamName());

// A text sent as a date, time or timestamp: the value it names, without the blanks around it, goes
// out exactly; a text of any length that names no date or time is refused with 22007, and a year
// the database cannot hold with 22008, and nothing goes out.
Case BadDateTime(std::string name, std::string_view text, int32_t sql) {
    return TextErr(std::move(name), text, sql, "22007", "invalid datetime format");
}
Case YearNotHeld(std::string name, int32_t c, Bytes in, int32_t sql) {
    return Err(std::move(name), c, std::move(in), sql, "22008", "datetime field overflow");
}
Case TextYearNotHeld(std::string name, std::string_view text, int32_t sql) {
    return YearNotHeld(std::move(name), SQL_C_CHAR, Chars(text), sql);
}
// A date or time structure whose fields name no moment is refused as a text naming none is.
Case NoSuchMoment(std::string name, int32_t c, Bytes in, int32_t sql) {
    return Err(std::move(name), c, std::move(in), sql, "22007", "invalid datetime format");
}

INSTANTIATE_TEST_SUITE_P(
    CharIntoDateAndTime, ValueConversion,
    ::testing::Values(
        Text("date", "2024-03-05", SQL_TYPE_DATE, Date(2024, 3, 5)),
        Text("date leap day", "2024-02-29", SQL_DATE, Date(2024, 2, 29)),
        BadDateTime("date month 13", "2024-13-45", SQL_DATE),
        BadDateTime("date no leap day", "2023-02-29", SQL_TYPE_DATE),
        BadDateTime("date short fields", "2024-3-5", SQL_TYPE_DATE), BadDateTime("date empty", "", SQL_DATE),
        BadDateTime("date letters", "abcd-ef-gh", SQL_DATE),
        BadDateTime("date trailing characters", "2024-03-05xyz", SQL_TYPE_DATE),
        BadDateTime("date 16 characters", "2024-01-05 10:20", SQL_DATE),
        BadDateTime("date blanks only", "   ", SQL_DATE),
        Text("date blank after", "2024-03-05 ", SQL_TYPE_DATE, Date(2024, 3, 5)),
        Text("date blank before", " 2024-03-05", SQL_DATE, Date(2024, 3, 5)),
        Text("date blanks around", "  2024-03-05  ", SQL_TYPE_DATE, Date(2024, 3, 5)),
        TextYearNotHeld("date year 0000", "0000-01-01", SQL_TYPE_DATE),
        TextYearNotHeld("date year 0001", "0001-01-01", SQL_DATE),
        TextYearNotHeld("date year 0024", "0024-03-05", SQL_TYPE_DATE),
        TextYearNotHeld("date year 0099", "0099-12-31", SQL_TYPE_DATE),
        TextYearNotHeld("date year 0100", "0100-01-01", SQL_DATE),
        TextYearNotHeld("date year 1899", "1899-12-31", SQL_TYPE_DATE),
        Text("date year 1900", "1900-01-01", SQL_TYPE_DATE, Date(1900, 1, 1)),
        Text("date year 3000", "3000-12-31", SQL_TYPE_DATE, Date(3000, 12, 31)),
        TextYearNotHeld("date year 3001", "3001-01-01", SQL_TYPE_DATE),
        Text("date year 0024 as text", "0024-03-05", SQL_VARCHAR, WireText("0024-03-05")),
        Text("time", "10:11:12", SQL_TYPE_TIME, Time(10, 11, 12)),
        Text("time last second", "23:59:59", SQL_TIME, Time(23, 59, 59)),
        Text("time blank first", " 10:11:12", SQL_TYPE_TIME, Time(10, 11, 12)),
        Text("time blanks around", " 10:11:12  ", SQL_TIME, Time(10, 11, 12)),
        BadDateTime("time one digit fields", "1:2:3", SQL_TYPE_TIME),
        BadDateTime("time letter in the seconds", "10:11:1x", SQL_TYPE_TIME),
        BadDateTime("time letters", "ab:cd:ef", SQL_TYPE_TIME), BadDateTime("time empty", "", SQL_TYPE_TIME),
        BadDateTime("time hour 24", "24:00:00", SQL_TIME),
        BadDateTime("time trailing letter", "23:59:59Z", SQL_TIME),
        BadDateTime("time 10 characters", "10:20:30.5", SQL_TYPE_TIME),
        Text("timestamp", "2024-03-05 10:11:12", SQL_TYPE_TIMESTAMP, Stamp(2024, 3, 5, 10, 11, 12, 0)),
        Text("timestamp half second", "2024-01-05 10:20:30.5", SQL_TYPE_TIMESTAMP,
             Stamp(2024, 1, 5, 10, 20, 30, 500000000)),
        Text("timestamp nine digits", "2024-01-05 10:20:30.123456789123", SQL_TIMESTAMP,
             Stamp(2024, 1, 5, 10, 20, 30, 123456789)),
        Text("timestamp date only", "2024-03-05", SQL_TIMESTAMP, Stamp(2024, 3, 5, 0, 0, 0, 0)),
        BadDateTime("timestamp short date fields", "2024-3-5 10:11:12", SQL_TYPE_TIMESTAMP),
        BadDateTime("timestamp no separator", "2024-03-0510:11:12", SQL_TYPE_TIMESTAMP),
        BadDateTime("timestamp no such time", "2024-03-05 10:61:00", SQL_TIMESTAMP),
        BadDateTime("timestamp trailing text", "2024-03-05 10:11:12 UTC", SQL_TIMESTAMP),
        BadDateTime("timestamp empty", "", SQL_TYPE_TIMESTAMP),
        Text("timestamp blank after", "2024-03-05 10:11:12 ", SQL_TYPE_TIMESTAMP,
             Stamp(2024, 3, 5, 10, 11, 12, 0)),
        Text("timestamp blanks around", " 2024-03-05 ", SQL_TIMESTAMP, Stamp(2024, 3, 5, 0, 0, 0, 0)),
        TextYearNotHeld("timestamp year 0000", "0000-01-01 10:00:00", SQL_TYPE_TIMESTAMP),
        TextYearNotHeld("timestamp year 0001", "0001-01-01", SQL_TIMESTAMP),
        TextYearNotHeld("timestamp year 0099", "0099-12-31 23:59:59", SQL_TYPE_TIMESTAMP),
        TextYearNotHeld("timestamp year 0100", "0100-01-01 00:00:00", SQL_TYPE_TIMESTAMP),
        TextYearNotHeld("timestamp year 1899", "1899-12-31 23:59:59", SQL_TIMESTAMP),
        Text("timestamp year 1900", "1900-01-01 00:00:00", SQL_TYPE_TIMESTAMP,
             Stamp(1900, 1, 1, 0, 0, 0, 0))),
    vrex_test::ParamName());

INSTANTIATE_TEST_SUITE_P(
    BinaryAndDefault, ValueConversion,
    ::testing::Values(BinaryMismatch("binary 3 into integer", Bytes{1, 2, 3}, SQL_INTEGER, 3),
                      WithIndicator(Ok("binary 4 into integer", SQL_C_BINARY, Bytes{1, 2, 3, 4}, SQL_INTEGER,
                                       Bytes{1, 2, 3, 4}),
                                    4),
                      WithIndicator(Ok("binary into varchar", SQL_C_BINARY, Bytes{'a', 0, 'b'}, SQL_VARCHAR,
                                       Bytes{'a', 0, 'b', 0}),
                                    3),
                      WithIndicator(Ok("binary timestamp", SQL_C_BINARY, Stamp(1, 2, 3, 4, 5, 6, 7),
                                       SQL_TYPE_TIMESTAMP, Stamp(1, 2, 3, 4, 5, 6, 7)),
                                    16),
                      BinaryMismatch("binary 8 into timestamp", Of(1.0), SQL_TIMESTAMP, 8),
                      BinaryMismatch("binary 17 into timestamp", Bytes(17, 1), SQL_TIMESTAMP, 17),
                      WithIndicator(Ok("binary double", SQL_C_BINARY, Of(2.5), SQL_DOUBLE, Of(2.5)), 8),
                      Ok("default text", SQL_C_DEFAULT, Chars("hello"), SQL_VARCHAR, WireText("hello")),
                      Ok("default integer", SQL_C_DEFAULT, Of<int32_t>(-7), SQL_INTEGER, Of<int32_t>(-7)),
                      Ok("default double", SQL_C_DEFAULT, Of(0.75), SQL_FLOAT, Of(0.75)),
                      Ok("default bit", SQL_C_DEFAULT, Of<uint8_t>(1), SQL_BIT, Of<uint8_t>(1)),
                      Ok("default tinyint", SQL_C_DEFAULT, Of<int8_t>(-2), SQL_TINYINT, Of<int8_t>(-2)),
                      Ok("default smallint", SQL_C_DEFAULT, Of<int16_t>(300), SQL_SMALLINT, Of<int16_t>(300)),
                      Ok("default date", SQL_C_DEFAULT, Date(2000, 2, 29), SQL_TYPE_DATE, Date(2000, 2, 29)),
                      Ok("default time", SQL_C_DEFAULT, Time(23, 59, 59), SQL_TIME, Time(23, 59, 59)),
                      Ok("default timestamp", SQL_C_DEFAULT, Stamp(1999, 12, 31, 23, 59, 59, 999999999),
                         SQL_TYPE_TIMESTAMP, Stamp(1999, 12, 31, 23, 59, 59, 999999999)),
                      YearNotHeld("default date year 24", SQL_C_DEFAULT, Date(24, 3, 5), SQL_TYPE_DATE),
                      NoSuchMoment("default time hour 24", SQL_C_DEFAULT, Time(24, 30, 0), SQL_TIME),
                      NoSuchMoment("default timestamp fraction of a second", SQL_C_DEFAULT,
                                   Stamp(2024, 3, 5, 10, 0, 0, 1000000000), SQL_TYPE_TIMESTAMP)),
    vrex_test::ParamName());

INSTANTIATE_TEST_SUITE_P(
    DateAndTimeCTypes, ValueConversion,
    ::testing::Values(
        Ok("date text", SQL_C_DATE, Date(2024, 1, 5), SQL_CHAR, WireText("2024-01-05")),
        Ok("date text year 1", SQL_C_TYPE_DATE, Date(1, 1, 1), SQL_VARCHAR, WireText("0001-01-01")),
        Ok("date text negative year", SQL_C_DATE, Date(-5, 1, 2), SQL_CHAR, WireText("-005-01-02")),
        Ok("date copied", SQL_C_DATE, Date(3000, 12, 31), SQL_TYPE_DATE, Date(3000, 12, 31)),
        YearNotHeld("date year 3001", SQL_C_DATE, Date(3001, 1, 1), SQL_TYPE_DATE),
        YearNotHeld("date year 0", SQL_C_TYPE_DATE, Date(0, 1, 1), SQL_TYPE_DATE),
        YearNotHeld("date year 1", SQL_C_DATE, Date(1, 1, 1), SQL_DATE),
        YearNotHeld("date year 24", SQL_C_TYPE_DATE, Date(24, 3, 5), SQL_TYPE_DATE),
        YearNotHeld("date year 99", SQL_C_TYPE_DATE, Date(99, 12, 31), SQL_TYPE_TIMESTAMP),
        YearNotHeld("date year 100", SQL_C_DATE, Date(100, 1, 1), SQL_DATE),
        YearNotHeld("date year 1899", SQL_C_TYPE_DATE, Date(1899, 12, 31), SQL_TYPE_DATE),
        YearNotHeld("date year 9999", SQL_C_DATE, Date(9999, 12, 31), SQL_TYPE_DATE),
        YearNotHeld("date year -5", SQL_C_DATE, Date(-5, 1, 2), SQL_TYPE_DATE),
        Ok("date year 1900", SQL_C_TYPE_DATE, Date(1900, 1, 1), SQL_TYPE_DATE, Date(1900, 1, 1)),
        NoSuchMoment("date no leap day", SQL_C_TYPE_DATE, Date(2023, 2, 29), SQL_TYPE_DATE),
        NoSuchMoment("date April 31", SQL_C_DATE, Date(2024, 4, 31), SQL_DATE),
        NoSuchMoment("date month 0", SQL_C_TYPE_DATE, Date(2024, 0, 1), SQL_TYPE_TIMESTAMP),
        NoSuchMoment("date day 0 as text", SQL_C_TYPE_DATE, Date(2024, 1, 0), SQL_VARCHAR),
        NoSuchMoment("time hour 24", SQL_C_TYPE_TIME, Time(24, 30, 0), SQL_TYPE_TIME),
        NoSuchMoment("time hour 24 midnight", SQL_C_TIME, Time(24, 0, 0), SQL_TIME),
        NoSuchMoment("time hour 24 into timestamp", SQL_C_TIME, Time(24, 0, 0), SQL_TIMESTAMP),
        NoSuchMoment("time hour 24 as text", SQL_C_TYPE_TIME, Time(24, 0, 0), SQL_CHAR),
        NoSuchMoment("time minute 60", SQL_C_TYPE_TIME, Time(10, 60, 0), SQL_TYPE_TIME),
        NoSuchMoment("time second 60", SQL_C_TIME, Time(10, 0, 60), SQL_TIME),
        NoSuchMoment("stamp hour 24", SQL_C_TYPE_TIMESTAMP, Stamp(2024, 3, 5, 24, 30, 0, 0),
                     SQL_TYPE_TIMESTAMP),
        NoSuchMoment("stamp fraction of a second", SQL_C_TYPE_TIMESTAMP,
                     Stamp(2024, 3, 5, 10, 0, 0, 1000000000), SQL_TYPE_TIMESTAMP),
        NoSuchMoment("stamp fraction as text", SQL_C_TIMESTAMP, Stamp(2024, 3, 5, 10, 0, 0, 1000000000),
                     SQL_CHAR),
        NoSuchMoment("stamp no leap day into date", SQL_C_TIMESTAMP, Stamp(2023, 2, 29, 0, 0, 0, 0),
                     SQL_DATE),
        NoSuchMoment("stamp hour 24 into time", SQL_C_TIMESTAMP, Stamp(2024, 3, 5, 24, 0, 0, 0), SQL_TIME),
        YearNotHeld("stamp year 0", SQL_C_TYPE_TIMESTAMP, Stamp(0, 1, 1, 0, 0, 0, 0), SQL_TYPE_TIMESTAMP),
        YearNotHeld("stamp year 1", SQL_C_TIMESTAMP, Stamp(1, 1, 1, 0, 0, 0, 0), SQL_DATE),
        YearNotHeld("stamp year 99", SQL_C_TYPE_TIMESTAMP, Stamp(99, 12, 31, 23, 59, 59, 0), SQL_TIMESTAMP),
        YearNotHeld("stamp year 100", SQL_C_TIMESTAMP, Stamp(100, 1, 1, 0, 0, 0, 0), SQL_TIMESTAMP),
        YearNotHeld("stamp year 1899", SQL_C_TIMESTAMP, Stamp(1899, 12, 31, 0, 0, 0, 0), SQL_TIMESTAMP),
        YearNotHeld("stamp year 3001", SQL_C_TIMESTAMP, Stamp(3001, 1, 1, 0, 0, 0, 0), SQL_TIMESTAMP),
        Ok("stamp year 1900", SQL_C_TIMESTAMP, Stamp(1900, 1, 1, 0, 0, 0, 0), SQL_TIMESTAMP,
           Stamp(1900, 1, 1, 0, 0, 0, 0)),
        Ok("stamp last nanosecond", SQL_C_TYPE_TIMESTAMP, Stamp(2024, 3, 5, 23, 59, 59, 999999999),
           SQL_TYPE_TIMESTAMP, Stamp(2024, 3, 5, 23, 59, 59, 999999999)),
        Ok("stamp year 1 into time", SQL_C_TIMESTAMP, Stamp(1, 1, 1, 10, 20, 30, 0), SQL_TIME,
           Time(10, 20, 30)),
        Ok("stamp year 24 as text", SQL_C_TIMESTAMP, Stamp(24, 3, 5, 10, 20, 30, 0), SQL_CHAR,
           WireText("0024-03-05 10:20:30")),
        Ok("date into timestamp", SQL_C_TYPE_DATE, Date(2024, 2, 29), SQL_TIMESTAMP,
           Stamp(2024, 2, 29, 0, 0, 0, 0)),
        Refused("date into time", SQL_C_DATE, Date(2024, 1, 5), SQL_TIME),
        Refused("date into type time", SQL_C_TYPE_DATE, Date(2024, 1, 5), SQL_TYPE_TIME),
        Refused("date into integer", SQL_C_DATE, Date(2024, 1, 5), SQL_INTEGER),
        Refused("date into bit", SQL_C_TYPE_DATE, Date(2024, 1, 5), SQL_BIT),
        Ok("time text", SQL_C_TIME, Time(23, 59, 59), SQL_CHAR, WireText("23:59:59")),
        Ok("time text midnight", SQL_C_TYPE_TIME, Time(0, 0, 0), SQL_LONGVARCHAR, WireText("00:00:00")),
        Ok("time copied", SQL_C_TYPE_TIME, Time(1, 2, 3), SQL_TIME, Time(1, 2, 3)),
        Ok("time into timestamp", SQL_C_TIME, Time(23, 59, 59), SQL_TYPE_TIMESTAMP,
           Stamp(0, 0, 0, 23, 59, 59, 0)),
        Refused("time into date", SQL_C_TIME, Time(1, 2, 3), SQL_DATE),
        Refused("time into double", SQL_C_TYPE_TIME, Time(1, 2, 3), SQL_DOUBLE),
        Ok("stamp into date", SQL_C_TIMESTAMP, Stamp(2024, 2, 29, 0, 0, 0, 0), SQL_DATE, Date(2024, 2, 29)),
        Err("stamp with hour into date", SQL_C_TIMESTAMP, Stamp(2024, 2, 29, 10, 0, 0, 0), SQL_DATE, "22008",
            "time information lost"),
        Err("stamp with fraction into date", SQL_C_TYPE_TIMESTAMP, Stamp(2024, 2, 29, 0, 0, 0, 1),
            SQL_TYPE_DATE, "22008", "time information lost"),
        Ok("stamp into time", SQL_C_TIMESTAMP, Stamp(2024, 2, 29, 10, 20, 30, 0), SQL_TIME, Time(10, 20, 30)),
        Err("stamp with fraction into time", SQL_C_TIMESTAMP, Stamp(2024, 2, 29, 10, 20, 30, 5),
            SQL_TYPE_TIME, "22008", "fraction information lost"),
        Ok("stamp copied", SQL_C_TYPE_TIMESTAMP, Stamp(2024, 2, 29, 10, 20, 30, 5), SQL_TIMESTAMP,
           Stamp(2024, 2, 29, 10, 20, 30, 5)),
        Ok("stamp text", SQL_C_TIMESTAMP, Stamp(2024, 2, 29, 10, 20, 30, 0), SQL_CHAR,
           WireText("2024-02-29 10:20:30")),
        Ok("stamp text millis", SQL_C_TIMESTAMP, Stamp(2024, 2, 29, 10, 20, 30, 500000000), SQL_CHAR,
           WireText("2024-02-29 10:20:30.500")),
        Ok("stamp text micros", SQL_C_TIMESTAMP, Stamp(2024, 2, 29, 10, 20, 30, 123456000), SQL_CHAR,
           WireText("2024-02-29 10:20:30.123456")),
        Ok("stamp text nanos", SQL_C_TIMESTAMP, Stamp(2024, 2, 29, 10, 20, 30, 123456789), SQL_VARCHAR,
           WireText("2024-02-29 10:20:30.123456789")),
        Ok("stamp text one micro", SQL_C_TIMESTAMP, Stamp(2024, 2, 29, 10, 20, 30, 1000), SQL_CHAR,
           WireText("2024-02-29 10:20:30.000001")),
        Ok("stamp text one nano", SQL_C_TIMESTAMP, Stamp(2024, 2, 29, 10, 20, 30, 1), SQL_CHAR,
           WireText("2024-02-29 10:20:30.000000001")),
        Refused("stamp into tinyint", SQL_C_TIMESTAMP, Stamp(1, 1, 1, 0, 0, 0, 0), SQL_TINYINT),
        Refused("stamp into float", SQL_C_TYPE_TIMESTAMP, Stamp(1, 1, 1, 0, 0, 0, 0), SQL_FLOAT)),
    vrex_test::ParamName());

Case Ind(std::string name, int32_t c, Bytes in, int32_t sql, SQLLEN ind, const char* state, int32_t native,
         const char* text) {
    Case r = WithIndicator(Err(std::move(name), c, std::move(in), sql, state, text), ind);
    r.native = native;
    return r;
}

INSTANTIATE_TEST_SUITE_P(
    Indicators, ValueConversion,
    ::testing::Values(
        WithIndicator(NullValue("null slong", SQL_C_SLONG, Of<int32_t>(5), SQL_INTEGER), SQL_NULL_DATA),
        WithIndicator(NullValue("null char", SQL_C_CHAR, Chars("x"), SQL_VARCHAR), SQL_NULL_DATA),
        WithIndicator(NullValue("null timestamp", SQL_C_TIMESTAMP, Stamp(1, 1, 1, 0, 0, 0, 0), SQL_DATE),
                      SQL_NULL_DATA),
        WithIndicator(NullValue("null refused pair", SQL_C_DOUBLE, Of(1.0), SQL_DATE), SQL_NULL_DATA),
        WithIndicator(
            Ok("fixed type ignores length", SQL_C_SLONG, Of<int32_t>(9), SQL_INTEGER, Of<int32_t>(9)), 1),
        WithIndicator(
            Ok("length above 32 bits clamped", SQL_C_BINARY, Of<int32_t>(9), SQL_INTEGER, Of<int32_t>(9)), 4),
        Ind("default param", SQL_C_SLONG, Of<int32_t>(1), SQL_INTEGER, SQL_DEFAULT_PARAM, "HYC00", 1071,
            "SQL procedures not supported"),
        Ind("minus 7", SQL_C_CHAR, Chars("1"), SQL_INTEGER, -7, "HY024", 1072,
            "function called with invalid argument value"),
        Ind("no total", SQL_C_SLONG, Of<int32_t>(1), SQL_INTEGER, SQL_NO_TOTAL, "HY024", 1072,
            "function called with invalid argument value"),
        Ind("minus 99", SQL_C_DOUBLE, Of(1.0), SQL_DOUBLE, -99, "HY024", 1072,
            "function called with invalid argument value")),
    vrex_test::ParamName());

TEST(ParamConvert, NoIndicatorReadsTheTextUpToItsTerminator) {
    Case c = Ok("terminated", SQL_C_CHAR, Chars(std::string_view("ab\0cd", 5)), SQL_VARCHAR, WireText("ab"));
    c.has_indicator = false;
    ExpectCase(c);
}

} // namespace
