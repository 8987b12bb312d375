// Conversions of the numeric C types into every SQL type a parameter carries: the bytes each value
// produces, the range limits on both sides, and the diagnostic of each refused value.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "driver/stmt/param_fixture.h"
#include "support/param_name.h"

namespace {

using namespace param_test;

// One fixture serves all the tables below, one per group of target types, so a new row needs no
// new test code.
class NumericConversion : public ::testing::TestWithParam<Case> {};

// The wire is compared byte for byte, so the template argument of Of in the expected column is
// part of the expectation: Of<int8_t>(127) asks for one byte, Of<int32_t>(127) for four.
TEST_P(NumericConversion, GivesTheWireValueOrOneDiagnostic) {
    ExpectCase(GetParam());
}

// The largest unsigned value has 20 decimal digits, one more than any signed 64-bit value, and all
// its bits are set, so cutting it to a narrower signed type would give -1.
constexpr uint64_t kU64Max = std::numeric_limits<uint64_t>::max();
// The smallest signed value has no positive counterpart in int64_t, so code that negates before
// printing digits or checking a limit goes wrong here first.
constexpr int64_t kI64Min = std::numeric_limits<int64_t>::min();

// Integers become plain decimal digits, and WireText adds the NUL, so 255 takes four bytes.
// Floating values get a fixed number of decimals, seven for float and more for double, with no
// zero before the point: -0.25 starts "-.25", and minus zero loses its sign. A float is widened
// before it is printed: 123.456f is really 123.45600128..., hence "123.4560013". The last decimal
// is rounded, so -0.12345678f ends in 568, while 0.99999994f stays below one because its eighth
// decimal is a 4. A bit byte of 0xFF is read as signed and gives "-1".
INSTANTIATE_TEST_SUITE_P(
    IntoText, NumericConversion,
    ::testing::Values(
        Ok("utiny 255", SQL_C_UTINYINT, Of<uint8_t>(255), SQL_CHAR, WireText("255")),
        Ok("stiny -128", SQL_C_STINYINT, Of<int8_t>(-128), SQL_VARCHAR, WireText("-128")),
        Ok("tiny -5", SQL_C_TINYINT, Of<int8_t>(-5), SQL_CHAR, WireText("-5")),
        Ok("bit byte read as signed", SQL_C_BIT, Of<uint8_t>(0xFF), SQL_CHAR, WireText("-1")),
        Ok("ushort 65535", SQL_C_USHORT, Of<uint16_t>(65535), SQL_CHAR, WireText("65535")),
        Ok("sshort -32768", SQL_C_SSHORT, Of<int16_t>(-32768), SQL_CHAR, WireText("-32768")),
        Ok("ulong max", SQL_C_ULONG, Of<uint32_t>(4294967295u), SQL_CHAR, WireText("4294967295")),
        Ok("slong min", SQL_C_SLONG, Of<int32_t>(INT32_MIN), SQL_CHAR, WireText("-2147483648")),
        Ok("long 0", SQL_C_LONG, Of<int32_t>(0), SQL_LONGVARCHAR, WireText("0")),
        Ok("ubigint all 20 digits", SQL_C_UBIGINT, Of<uint64_t>(kU64Max), SQL_VARCHAR,
           WireText("18446744073709551615")),
        Ok("sbigint min", SQL_C_SBIGINT, Of<int64_t>(kI64Min), SQL_CHAR, WireText("-9223372036854775808")),
        Ok("sbigint 2 32", SQL_C_SBIGINT, Of<int64_t>(4294967296), SQL_CHAR, WireText("4294967296")),
        Ok("double 1.5", SQL_C_DOUBLE, Of(1.5), SQL_CHAR, WireText("1.50000000000000000")),
        Ok("double below one", SQL_C_DOUBLE, Of(-0.25), SQL_CHAR, WireText("-.25000000000000000")),
        Ok("double minus zero", SQL_C_DOUBLE, Of(-0.0), SQL_CHAR, WireText(".00000000000000000")),
        Ok("double 1e20", SQL_C_DOUBLE, Of(1e20), SQL_CHAR,
           WireText("100000000000000000000.00000000000000000")),
        Ok("float 0.5", SQL_C_FLOAT, Of(0.5f), SQL_CHAR, WireText(".5000000")),
        Ok("float 0.05", SQL_C_FLOAT, Of(0.05f), SQL_CHAR, WireText(".0500000")),
        Ok("float widened first", SQL_C_FLOAT, Of(123.456f), SQL_CHAR, WireText("123.4560013")),
        Ok("float just below one", SQL_C_FLOAT, Of(0.99999994f), SQL_CHAR, WireText(".9999999")),
        Ok("float rounds the last digit", SQL_C_FLOAT, Of(-0.12345678f), SQL_CHAR, WireText("-.1234568"))),
    vrex_test::ParamName());

// Integers other than 0 and 1 are out of range, apart from SQL_C_BIT, whose byte is copied
// unchecked, so 5 stays 5. The check has to see the full source width: the low byte of 256 is 0
// and would pass after narrowing. Floating values have two kinds of refusal with the same text. A
// fraction from 0 up to below 2, such as 0.5 or 1.999, gives 01004, while -0.5, -1 and 2 give
// 22003. The range is thus judged before the fraction, or -0.5 would give 01004 as well.
INSTANTIATE_TEST_SUITE_P(
    IntoBit, NumericConversion,
    ::testing::Values(Ok("utiny 1", SQL_C_UTINYINT, Of<uint8_t>(1), SQL_BIT, Of<uint8_t>(1)),
                      Range("utiny 2", SQL_C_UTINYINT, Of<uint8_t>(2), SQL_BIT),
                      Range("stiny -1", SQL_C_STINYINT, Of<int8_t>(-1), SQL_BIT),
                      Ok("bit byte unchecked", SQL_C_BIT, Of<uint8_t>(5), SQL_BIT, Of<uint8_t>(5)),
                      Ok("ushort 0", SQL_C_USHORT, Of<uint16_t>(0), SQL_BIT, Of<uint8_t>(0)),
                      Range("sshort 2", SQL_C_SSHORT, Of<int16_t>(2), SQL_BIT),
                      Ok("slong 1", SQL_C_SLONG, Of<int32_t>(1), SQL_BIT, Of<uint8_t>(1)),
                      Range("ulong 256", SQL_C_ULONG, Of<uint32_t>(256), SQL_BIT),
                      Ok("ubigint 1", SQL_C_UBIGINT, Of<uint64_t>(1), SQL_BIT, Of<uint8_t>(1)),
                      Range("sbigint -1", SQL_C_SBIGINT, Of<int64_t>(-1), SQL_BIT),
                      Ok("double 1", SQL_C_DOUBLE, Of(1.0), SQL_BIT, Of<uint8_t>(1)),
                      Ok("double 0", SQL_C_DOUBLE, Of(0.0), SQL_BIT, Of<uint8_t>(0)),
                      Err("double 0.5", SQL_C_DOUBLE, Of(0.5), SQL_BIT, "01004", "value out of range"),
                      Err("float 1.999", SQL_C_FLOAT, Of(1.999f), SQL_BIT, "01004", "value out of range"),
                      Range("double minus 1", SQL_C_DOUBLE, Of(-1.0), SQL_BIT),
                      Range("double minus half", SQL_C_DOUBLE, Of(-0.5), SQL_BIT),
                      Range("double 2", SQL_C_DOUBLE, Of(2.0), SQL_BIT)),
    vrex_test::ParamName());

// The target is signed, so the limits are -128 and 127 even for unsigned sources. The text depends
// on the source: an unsigned byte of 128 gives "value out of range", wider integers and floating
// values give "whole digits lost", both under 22003. Several rows would look valid after a plain
// cut to the low byte: -129 would become 127, the largest uint64_t -1 and the smallest int64_t 0.
// A double of 127.5 is refused, not shortened to 127. The bit byte is copied as it is, so 0xFE
// arrives unchanged.
INSTANTIATE_TEST_SUITE_P(
    IntoTinyint, NumericConversion,
    ::testing::Values(Ok("utiny 127", SQL_C_UTINYINT, Of<uint8_t>(127), SQL_TINYINT, Of<int8_t>(127)),
                      Range("utiny 128", SQL_C_UTINYINT, Of<uint8_t>(128), SQL_TINYINT),
                      Ok("stiny -128", SQL_C_STINYINT, Of<int8_t>(-128), SQL_TINYINT, Of<int8_t>(-128)),
                      Ok("bit byte copied", SQL_C_BIT, Of<uint8_t>(0xFE), SQL_TINYINT, Of<uint8_t>(0xFE)),
                      Ok("ushort 127", SQL_C_USHORT, Of<uint16_t>(127), SQL_TINYINT, Of<int8_t>(127)),
                      Digits("ushort 128", SQL_C_USHORT, Of<uint16_t>(128), SQL_TINYINT),
                      Ok("sshort -128", SQL_C_SSHORT, Of<int16_t>(-128), SQL_TINYINT, Of<int8_t>(-128)),
                      Digits("sshort -129", SQL_C_SSHORT, Of<int16_t>(-129), SQL_TINYINT),
                      Digits("short 128", SQL_C_SHORT, Of<int16_t>(128), SQL_TINYINT),
                      Digits("ulong 128", SQL_C_ULONG, Of<uint32_t>(128), SQL_TINYINT),
                      Digits("slong -129", SQL_C_SLONG, Of<int32_t>(-129), SQL_TINYINT),
                      Ok("long 127", SQL_C_LONG, Of<int32_t>(127), SQL_TINYINT, Of<int8_t>(127)),
                      Digits("ubigint 128", SQL_C_UBIGINT, Of<uint64_t>(128), SQL_TINYINT),
                      Digits("ubigint max", SQL_C_UBIGINT, Of<uint64_t>(kU64Max), SQL_TINYINT),
                      Ok("sbigint -128", SQL_C_SBIGINT, Of<int64_t>(-128), SQL_TINYINT, Of<int8_t>(-128)),
                      Digits("sbigint min", SQL_C_SBIGINT, Of<int64_t>(kI64Min), SQL_TINYINT),
                      Ok("double 127", SQL_C_DOUBLE, Of(127.0), SQL_TINYINT, Of<int8_t>(127)),
                      Ok("double minus 128", SQL_C_DOUBLE, Of(-128.0), SQL_TINYINT, Of<int8_t>(-128)),
                      Digits("double 127.5", SQL_C_DOUBLE, Of(127.5), SQL_TINYINT),
                      Digits("double 128", SQL_C_DOUBLE, Of(128.0), SQL_TINYINT),
                      Ok("float -3", SQL_C_FLOAT, Of(-3.0f), SQL_TINYINT, Of<int8_t>(-3))),
    vrex_test::ParamName());

// One-byte sources always fit and are widened, with the bit byte sign-extended: 0xFF becomes the
// two bytes of -1. The same number gives different texts by source: 32768 is "value out of range"
// from an unsigned short but "whole digits lost" from the 32-bit and 64-bit unsigned types. 70000
// is 65536 + 4464, so a conversion that kept the low 16 bits would send 4464 without a word. The
// float 2.5 lies well inside the limits and is refused for its fraction alone.
INSTANTIATE_TEST_SUITE_P(
    IntoSmallint, NumericConversion,
    ::testing::Values(Ok("utiny 255", SQL_C_UTINYINT, Of<uint8_t>(255), SQL_SMALLINT, Of<int16_t>(255)),
                      Ok("stiny -1", SQL_C_STINYINT, Of<int8_t>(-1), SQL_SMALLINT, Of<int16_t>(-1)),
                      Ok("bit read as signed", SQL_C_BIT, Of<uint8_t>(0xFF), SQL_SMALLINT, Of<int16_t>(-1)),
                      Ok("ushort 32767", SQL_C_USHORT, Of<uint16_t>(32767), SQL_SMALLINT, Of<int16_t>(32767)),
                      Range("ushort 32768", SQL_C_USHORT, Of<uint16_t>(32768), SQL_SMALLINT),
                      Ok("sshort min", SQL_C_SSHORT, Of<int16_t>(-32768), SQL_SMALLINT, Of<int16_t>(-32768)),
                      Digits("ulong 32768", SQL_C_ULONG, Of<uint32_t>(32768), SQL_SMALLINT),
                      Digits("slong 70000", SQL_C_SLONG, Of<int32_t>(70000), SQL_SMALLINT),
                      Ok("slong -32768", SQL_C_SLONG, Of<int32_t>(-32768), SQL_SMALLINT, Of<int16_t>(-32768)),
                      Digits("ubigint 32768", SQL_C_UBIGINT, Of<uint64_t>(32768), SQL_SMALLINT),
                      Digits("sbigint -32769", SQL_C_SBIGINT, Of<int64_t>(-32769), SQL_SMALLINT),
                      Ok("double 32767", SQL_C_DOUBLE, Of(32767.0), SQL_SMALLINT, Of<int16_t>(32767)),
                      Digits("double -32769", SQL_C_DOUBLE, Of(-32769.0), SQL_SMALLINT),
                      Digits("float 2.5", SQL_C_FLOAT, Of(2.5f), SQL_SMALLINT)),
    vrex_test::ParamName());

// Here it is the unsigned 64-bit source that answers "value out of range" at 2147483648, while the
// unsigned 32-bit and signed 64-bit sources and double answer "whole digits lost". The limits are
// uneven for double: -2147483648.0 is accepted, 2147483648.0 is not, and both are exact in a
// double, so the comparison can be exact. 1e300 must be refused before a cast, since casting a
// double outside the integer's range is undefined in C++. 4294967296 has 32 zero low bits and
// would turn into 0 if cut, as -0.5 would if truncated.
INSTANTIATE_TEST_SUITE_P(
    IntoInteger, NumericConversion,
    ::testing::Values(
        Ok("utiny 200", SQL_C_UTINYINT, Of<uint8_t>(200), SQL_INTEGER, Of<int32_t>(200)),
        Ok("bit read as signed", SQL_C_BIT, Of<uint8_t>(0x80), SQL_INTEGER, Of<int32_t>(-128)),
        Ok("ushort 65535", SQL_C_USHORT, Of<uint16_t>(65535), SQL_INTEGER, Of<int32_t>(65535)),
        Ok("sshort -5", SQL_C_SSHORT, Of<int16_t>(-5), SQL_INTEGER, Of<int32_t>(-5)),
        Ok("ulong 2 31 -1", SQL_C_ULONG, Of<uint32_t>(2147483647u), SQL_INTEGER, Of<int32_t>(INT32_MAX)),
        Digits("ulong 2 31", SQL_C_ULONG, Of<uint32_t>(2147483648u), SQL_INTEGER),
        Ok("slong 70000", SQL_C_SLONG, Of<int32_t>(70000), SQL_INTEGER, Of<int32_t>(70000)),
        Ok("long min", SQL_C_LONG, Of<int32_t>(INT32_MIN), SQL_INTEGER, Of<int32_t>(INT32_MIN)),
        Ok("ubigint 2 31 -1", SQL_C_UBIGINT, Of<uint64_t>(2147483647), SQL_INTEGER, Of<int32_t>(INT32_MAX)),
        Range("ubigint 2 31", SQL_C_UBIGINT, Of<uint64_t>(2147483648u), SQL_INTEGER),
        Digits("sbigint 2 32", SQL_C_SBIGINT, Of<int64_t>(4294967296), SQL_INTEGER),
        Ok("sbigint min int", SQL_C_SBIGINT, Of<int64_t>(INT32_MIN), SQL_INTEGER, Of<int32_t>(INT32_MIN)),
        Digits("sbigint below int", SQL_C_SBIGINT, Of<int64_t>(-2147483649), SQL_INTEGER),
        Ok("double 2", SQL_C_DOUBLE, Of(2.0), SQL_INTEGER, Of<int32_t>(2)),
        Digits("double 2.5", SQL_C_DOUBLE, Of(2.5), SQL_INTEGER),
        Ok("double min int", SQL_C_DOUBLE, Of(-2147483648.0), SQL_INTEGER, Of<int32_t>(INT32_MIN)),
        Digits("double 2 31", SQL_C_DOUBLE, Of(2147483648.0), SQL_INTEGER),
        Digits("double 1e300", SQL_C_DOUBLE, Of(1e300), SQL_INTEGER),
        Digits("float -0.5", SQL_C_FLOAT, Of(-0.5f), SQL_INTEGER)),
    vrex_test::ParamName());

// Losing precision is no error here: the nearest double is sent with no diagnostic. The largest
// uint64_t, 2^64 - 1, becomes 2^64, and 9007199254740993, which is 2^53 + 1, lies halfway between
// two doubles and goes to the even one, 2^53. SQL_FLOAT and SQL_DOUBLE both take eight bytes. The
// expected value for 0.1f is built by widening the float, because the double 0.1 has other bits
// and the comparison is bytewise. The value -1e-300 would become zero if it passed through a float
// on the way.
INSTANTIATE_TEST_SUITE_P(
    IntoDouble, NumericConversion,
    ::testing::Values(Ok("utiny 255", SQL_C_UTINYINT, Of<uint8_t>(255), SQL_FLOAT, Of(255.0)),
                      Ok("sshort -7", SQL_C_SSHORT, Of<int16_t>(-7), SQL_DOUBLE, Of(-7.0)),
                      Ok("bit read as signed", SQL_C_BIT, Of<uint8_t>(0xFF), SQL_DOUBLE, Of(-1.0)),
                      Ok("ulong max", SQL_C_ULONG, Of<uint32_t>(4294967295u), SQL_DOUBLE, Of(4294967295.0)),
                      Ok("ubigint nearest", SQL_C_UBIGINT, Of<uint64_t>(kU64Max), SQL_DOUBLE,
                         Of(18446744073709551616.0)),
                      Ok("sbigint nearest", SQL_C_SBIGINT, Of<int64_t>(9007199254740993), SQL_FLOAT,
                         Of(9007199254740992.0)),
                      Ok("float widened", SQL_C_FLOAT, Of(0.1f), SQL_DOUBLE, Of(static_cast<double>(0.1f))),
                      Ok("double kept", SQL_C_DOUBLE, Of(0.1), SQL_FLOAT, Of(0.1)),
                      Ok("decimal travels as double", SQL_C_DOUBLE, Of(-1e-300), SQL_DOUBLE, Of(-1e-300))),
    vrex_test::ParamName());

// Comparisons of NaN with a limit are false, so a check written as "below the minimum or above the
// maximum" lets it through. It therefore needs rows of its own.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// NaN and the infinities give "value out of range" for each target in this table, including
// TINYINT, SMALLINT and INTEGER, where a finite double that doesn't fit gives "whole digits lost".
// The check for a finite value must therefore come before the limits of the target type. Text and
// double targets refuse them too, although a double could hold their bits.
INSTANTIATE_TEST_SUITE_P(NotFinite, NumericConversion,
                         ::testing::Values(Range("nan char", SQL_C_DOUBLE, Of(kNaN), SQL_CHAR),
                                           Range("nan bit", SQL_C_DOUBLE, Of(kNaN), SQL_BIT),
                                           Range("nan tinyint", SQL_C_DOUBLE, Of(kNaN), SQL_TINYINT),
                                           Range("nan integer", SQL_C_FLOAT,
                                                 Of(std::numeric_limits<float>::quiet_NaN()), SQL_INTEGER),
                                           Range("nan double", SQL_C_DOUBLE, Of(kNaN), SQL_DOUBLE),
                                           Range("inf smallint", SQL_C_FLOAT,
                                                 Of(std::numeric_limits<float>::infinity()), SQL_SMALLINT),
                                           Range("inf float", SQL_C_DOUBLE, Of(kInf), SQL_FLOAT),
                                           Range("minus inf varchar", SQL_C_DOUBLE, Of(-kInf), SQL_VARCHAR)),
                         vrex_test::ParamName());

// The pair of types decides here, not the value: the rows pass a plain 1 and still get 07006. Both
// sets of SQL codes are covered, the older SQL_DATE, SQL_TIME and SQL_TIMESTAMP and the newer
// SQL_TYPE_ ones, because they are different numbers and a check for one set would miss the other.
INSTANTIATE_TEST_SUITE_P(
    IntoDateOrTime, NumericConversion,
    ::testing::Values(Refused("slong date", SQL_C_SLONG, Of<int32_t>(1), SQL_DATE),
                      Refused("double type timestamp", SQL_C_DOUBLE, Of(1.0), SQL_TYPE_TIMESTAMP),
                      Refused("bit time", SQL_C_BIT, Of<uint8_t>(1), SQL_TIME),
                      Refused("utiny type date", SQL_C_UTINYINT, Of<uint8_t>(1), SQL_TYPE_DATE),
                      Refused("ubigint type time", SQL_C_UBIGINT, Of<uint64_t>(1), SQL_TYPE_TIME),
                      Refused("float timestamp", SQL_C_FLOAT, Of(1.0f), SQL_TIMESTAMP)),
    vrex_test::ParamName());

} // namespace
