// The result column classes against the C types: outcomes, length results and the bytes written,
// from literal received values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "driver/results/column_classes.h"
#include "driver/results/result_fixture.h"
#include "support/bytes.h"

namespace results_test {
namespace {

using namespace vrexdrv;
using vrex_test::ByteWriter;

// Checks what a result column hands to a caller's buffer for a given received value, C type and
// buffer length. Small builders put together the received bytes and the expected bytes; most tests
// list them as rows of a table, and one function loads a column for each row, converts it once and
// compares outcome, reported length and leading buffer bytes. Two tests generate integers around
// the powers of ten and take the standard library's text as the reference. Rows share no state,
// since a fresh column is loaded for each, so their order does not matter.
Bytes U8(uint8_t v) {
    return {v};
}
Bytes U16(uint16_t v) {
    return ByteWriter().u16(v).bytes();
}
Bytes U32(uint32_t v) {
    return ByteWriter().u32(v).bytes();
}
// Writes the low half first, then the high half, which is how an 8-byte integer lies in memory on
// a little-endian machine. 0x8000000000000001 becomes u32(1) followed by u32(0x80000000).
Bytes U64(uint64_t v) {
    return ByteWriter().u32(static_cast<uint32_t>(v)).u32(static_cast<uint32_t>(v >> 32)).bytes();
}
// The cast to unsigned is modular, so a negative value keeps its two's complement pattern: -7
// becomes 0xFFFFFFFFFFFFFFF9.
Bytes I64(int64_t v) {
    return U64(static_cast<uint64_t>(v));
}
// Takes the first operand by value and appends to that copy, so a caller's named constant stays
// unchanged and calls can be nested to join three parts.
Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One conversion: the first four members describe the received column, the next two the request,
// the last three the expected answer. Rows are written as positional initializers, so reordering
// or inserting a member changes the meaning of every table below.
struct Case {
    // Borrowed, not copied. A string literal is fine; a name built at run time has to stay at the
    // same address until RunCases returns.
    const char* name;
    int32_t sql_type;
    // Passed to the column twice, as both of its size arguments. Rows for the varying-length types
    // (VARCHAR, LONGVARCHAR, VARBINARY, LONGVARBINARY) give 0 here.
    uint32_t column_length;
    Bytes value;
    int32_t c_type;
    int32_t buffer_length;
    // Mostly written as a number in the rows: 1 when the value was given, 2 when only a first
    // piece fitted, 4 when it was given with something lost, such as a fraction, and 0 when it was
    // refused.
    int outcome;
    // For a piece this is the length of the whole value, not of the part written: "abcdef" into a
    // 4-byte text buffer expects 6. For text cut behind its decimal point it is the cut length:
    // "1234." expects 5. The terminating NUL is not counted.
    int32_t length;
    Bytes expected; // the buffer's first bytes
};

// The load check is an ASSERT, which leaves only this function, so a row that fails to load also
// skips the rows after it. The outcome, length and byte checks are EXPECTs, so one row can report
// several differences and the next row still runs. SCOPED_TRACE adds the row's name to each
// failure message.
void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded(c.sql_type, c.value, c.column_length, c.column_length);
        ASSERT_EQ(loaded.status(), LoadStatus::Loaded);
        const Conversion r = loaded.To(c.c_type, c.buffer_length);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.length, c.length);
        // Must stay an ASSERT ahead of the comparison: the range below is built from the expected
        // size, and an expected value longer than the buffer would move the iterator past its end.
        ASSERT_GE(r.buffer.size(), c.expected.size());
        // Only as many bytes as the row lists are compared. An empty expected value therefore
        // checks no bytes at all, and anything behind the listed bytes, such as a terminator the
        // row leaves out, goes unchecked.
        EXPECT_EQ(Bytes(r.buffer.begin(), r.buffer.begin() + static_cast<long>(c.expected.size())),
                  c.expected);
        // Relies on Loaded::To handing back a buffer that was filled with 0xEE before the
        // conversion. A refused conversion must leave the first byte as it was. The length
        // condition keeps rows with a zero-length buffer from reading an element that does not
        // exist.
        if ((c.outcome == kNotConverted || c.outcome == kNoSuchDateTime) && c.buffer_length > 0) {
            EXPECT_EQ(r.buffer[0], 0xEE) << "nothing is written when the value cannot be given";
        }
    }
}

// The length expected when a conversion is refused because of its type, its range or a binary
// buffer that is too short. Refused text is different: rows where a number, date or byte string
// does not fit a character buffer expect length 0, so the two must not be swapped.
constexpr int32_t kNone = SQL_NO_TOTAL;

// Range checks go by the number, not by its bit pattern: TINYINT -1 to ULONG is refused rather
// than given as 4294967295, and INTEGER 65535 fits USHORT while 70000 does not fit SHORT. BIT as a
// target takes only 0 and 1, but a BIT column's byte counts as an unsigned number, so 255 reaches
// ULONG as 255.
TEST(ResultConvert, ExactIntegers) {
    // Text needs one byte more than its characters: "-2147483648" has 11 and passes with a buffer
    // of 12. INTEGER -123 in 4 bytes is refused whole, whereas TINYINT -12 in 2 bytes gives the
    // piece "-" and reports length 3. BINARY copies the column's own bytes and refuses a buffer
    // shorter than the column. The smallest INTEGER is written as -2147483647 - 1 because
    // 2147483648 is not an int literal.
    RunCases({
        {"INTEGER -5 to USHORT", SQL_INTEGER, 4, I32(-5), SQL_C_USHORT, 8, 0, kNone, {}},
        {"INTEGER -5 to ULONG", SQL_INTEGER, 4, I32(-5), SQL_C_ULONG, 8, 0, kNone, {}},
        {"INTEGER -2 to UBIGINT", SQL_INTEGER, 4, I32(-2), SQL_C_UBIGINT, 8, 0, kNone, {}},
        {"INTEGER 0 to ULONG", SQL_INTEGER, 4, I32(0), SQL_C_ULONG, 8, 1, 4, U32(0)},
        {"INTEGER max to ULONG", SQL_INTEGER, 4, I32(INT32_MAX), SQL_C_ULONG, 8, 1, 4, U32(2147483647u)},
        {"INTEGER min to UBIGINT", SQL_INTEGER, 4, I32(INT32_MIN), SQL_C_UBIGINT, 8, 0, kNone, {}},
        {"INTEGER 65535 to USHORT", SQL_INTEGER, 4, I32(65535), SQL_C_USHORT, 8, 1, 2, U16(65535)},
        {"INTEGER 70000 to SHORT", SQL_INTEGER, 4, I32(70000), SQL_C_SHORT, 8, 0, kNone, {}},
        {"INTEGER -32768 to SHORT", SQL_INTEGER, 4, I32(-32768), SQL_C_SSHORT, 8, 1, 2, I16(-32768)},
        {"INTEGER 1 to BIT", SQL_INTEGER, 4, I32(1), SQL_C_BIT, 8, 1, 1, U8(1)},
        {"INTEGER 2 to BIT", SQL_INTEGER, 4, I32(2), SQL_C_BIT, 8, 0, kNone, {}},
        {"INTEGER -1 to BIT", SQL_INTEGER, 4, I32(-1), SQL_C_BIT, 8, 0, kNone, {}},
        {"INTEGER 255 to UTINYINT", SQL_INTEGER, 4, I32(255), SQL_C_UTINYINT, 8, 1, 1, U8(255)},
        {"INTEGER -7 to SBIGINT", SQL_INTEGER, 4, I32(-7), SQL_C_SBIGINT, 8, 1, 8, I64(-7)},
        {"INTEGER -7 to FLOAT", SQL_INTEGER, 4, I32(-7), SQL_C_FLOAT, 8, 1, 4, F32(-7.0f)},
        {"SMALLINT 300 to TINYINT", SQL_SMALLINT, 2, I16(300), SQL_C_TINYINT, 8, 0, kNone, {}},
        {"SMALLINT -128 to STINYINT", SQL_SMALLINT, 2, I16(-128), SQL_C_STINYINT, 8, 1, 1, I8(-128)},
        {"SMALLINT -1 to USHORT", SQL_SMALLINT, 2, I16(-1), SQL_C_USHORT, 8, 0, kNone, {}},
        {"SMALLINT max to USHORT", SQL_SMALLINT, 2, I16(32767), SQL_C_USHORT, 8, 1, 2, U16(32767)},
        {"SMALLINT -1 to UTINYINT", SQL_SMALLINT, 2, I16(-1), SQL_C_UTINYINT, 8, 0, kNone, {}},
        {"TINYINT -1 to UTINYINT", SQL_TINYINT, 1, I8(-1), SQL_C_UTINYINT, 8, 0, kNone, {}},
        {"TINYINT 127 to UTINYINT", SQL_TINYINT, 1, I8(127), SQL_C_UTINYINT, 8, 1, 1, U8(127)},
        {"TINYINT -1 to ULONG", SQL_TINYINT, 1, I8(-1), SQL_C_ULONG, 8, 0, kNone, {}},
        {"TINYINT -1 to UBIGINT", SQL_TINYINT, 1, I8(-1), SQL_C_UBIGINT, 8, 0, kNone, {}},
        {"TINYINT -128 to USHORT", SQL_TINYINT, 1, I8(-128), SQL_C_USHORT, 8, 0, kNone, {}},
        {"BIT byte 255 to ULONG", SQL_BIT, 1, U8(255), SQL_C_ULONG, 8, 1, 4, U32(255)},
        {"TINYINT 1 to DOUBLE", SQL_TINYINT, 1, I8(1), SQL_C_DOUBLE, 8, 1, 8, F64(1.0)},
        {"BIT byte 1 to LONG", SQL_BIT, 1, U8(1), SQL_C_LONG, 8, 1, 4, I32(1)},
        {"BIT byte 1 to CHAR", SQL_BIT, 1, U8(1), SQL_C_CHAR, 8, 1, 1, Text("1")},
        {"BIT byte 0 to CHAR", SQL_BIT, 1, U8(0), SQL_C_CHAR, 2, 1, 1, Text("0")},
        {"BIT to CHAR, buffer 1", SQL_BIT, 1, U8(1), SQL_C_CHAR, 1, 0, 0, {}},
        {"BIT to BINARY", SQL_BIT, 1, U8(1), SQL_C_BINARY, 1, 1, 1, U8(1)},
        {"BIT to BINARY, no room", SQL_BIT, 1, U8(1), SQL_C_BINARY, 0, 0, kNone, {}},
        {"INTEGER to CHAR", SQL_INTEGER, 4, I32(-2147483647 - 1), SQL_C_CHAR, 12, 1, 11, Text("-2147483648")},
        {"INTEGER to CHAR, text of the buffer length", SQL_INTEGER, 4, I32(-123), SQL_C_CHAR, 4, 0, 0, {}},
        {"SMALLINT to CHAR", SQL_SMALLINT, 2, I16(-32768), SQL_C_CHAR, 7, 1, 6, Text("-32768")},
        {"TINYINT to CHAR in pieces", SQL_TINYINT, 1, I8(-12), SQL_C_CHAR, 2, 2, 3, Text("-")},
        {"TINYINT to CHAR", SQL_TINYINT, 1, I8(-12), SQL_C_CHAR, 4, 1, 3, Text("-12")},
        {"TINYINT to BINARY", SQL_TINYINT, 1, I8(-2), SQL_C_BINARY, 4, 1, 1, U8(0xFE)},
        {"SMALLINT to BINARY", SQL_SMALLINT, 2, I16(513), SQL_C_BINARY, 2, 1, 2, I16(513)},
        {"SMALLINT to BINARY, short buffer", SQL_SMALLINT, 2, I16(513), SQL_C_BINARY, 1, 0, kNone, {}},
        {"INTEGER to BINARY", SQL_INTEGER, 4, I32(-2), SQL_C_BINARY, 4, 1, 4, I32(-2)},
        {"INTEGER to DATE: not offered", SQL_INTEGER, 4, I32(1), SQL_C_TYPE_DATE, 8, 0, kNone, {}},
        {"INTEGER by default", SQL_INTEGER, 4, I32(77), SQL_C_DEFAULT, 8, 1, 4, I32(77)},
    });
}

// An integer's text at the edges of every digit count, each side of zero, as the standard library
// writes it: INTEGER through the 32-bit range, BIGINT magnitudes through 2^64 - 1; in a buffer
// with just room for it, one of ten bytes and a large one (the buffer is exactly its length, so a
// byte written past it shows under the address checker).
TEST(ResultConvert, IntegerTextAtEveryDigitCount) {
    // Loads one value and converts it to text with three buffer lengths. The ASSERT inside leaves
    // only the lambda, so a value that fails to load does not stop the values after it.
    auto check = [](int32_t sql_type, const Bytes& value, uint32_t width, const std::string& text) {
        SCOPED_TRACE(text);
        Loaded loaded(sql_type, value, width, width);
        ASSERT_EQ(loaded.status(), LoadStatus::Loaded);
        // One byte for the terminator: "-123" needs 5. With one byte less, an INTEGER is refused
        // or a TINYINT comes in pieces, so this is the tightest length that can succeed.
        const auto just = static_cast<int32_t>(text.size()) + 1;
        // For "7" the lengths are 2, 10 and 32. Text of nine or more characters makes the first
        // two equal, so that length simply runs twice. The longest text here, a minus and twenty
        // digits, needs 22 and still fits in 32.
        for (const int32_t buffer_length : {just, std::max(just, 10), 32}) {
            const Conversion r = loaded.To(SQL_C_CHAR, buffer_length);
            EXPECT_EQ(r.outcome, kConverted) << buffer_length;
            EXPECT_EQ(r.Text(), text) << buffer_length;
            EXPECT_EQ(r.length, static_cast<int32_t>(text.size()));
        }
    };
    // Holds non-negative values only; the loop below adds the other sign. They are 64-bit because
    // some lie outside the INTEGER range and are dropped there.
    std::vector<int64_t> edges;
    // Each power of ten gives the last number of one digit count, the first two of the next, and
    // one with mixed digits: p = 100 gives 99, 100, 101 and 307. The counter needs 64 bits, since
    // its last step reaches 10000000000 before the loop ends.
    for (int64_t p = 1; p <= 1000000000; p *= 10)
        for (const int64_t v : {p - 1, p, p + 1, 3 * p + 7})
            edges.push_back(v);
    edges.push_back(INT32_MAX);
    for (const int64_t v : edges) {
        for (const int64_t signed_v : {v, -v}) {
            // Drops what an INTEGER column cannot hold. At p = 1000000000 the mixed number is
            // 3000000007, which is out of range with either sign. Without this, the cast below
            // would change the number while the expected text kept the original.
            if (signed_v > INT32_MAX || signed_v < INT32_MIN)
                continue;
            check(SQL_INTEGER, I32(static_cast<int32_t>(signed_v)), 4, std::to_string(signed_v));
        }
    }
    // Has to be checked apart: the loop negates positive edges, and 2147483648 is not among them,
    // so it stops at -2147483647.
    check(SQL_INTEGER, I32(INT32_MIN), 4, "-2147483648");
    // The two ends of the magnitude range. UINT64_MAX, 18446744073709551615, is also the only
    // twenty-digit value tested, because the powers below stop at nineteen digits.
    std::vector<uint64_t> magnitudes{0, UINT64_MAX};
    // The bound is as high as it can go. The last step makes p 10^19, which still fits in 64 bits
    // and ends the loop. With a bound of 10^19 the next step would wrap to 7766279631452241920,
    // which is below the bound, and the loop would go on with meaningless values. 7 * p + 3 also
    // stays in range at 10^18.
    for (uint64_t p = 1; p <= 1000000000000000000ull; p *= 10)
        for (const uint64_t m : {p - 1, p, p + 1, 7 * p + 3})
            magnitudes.push_back(m);
    for (const uint64_t m : magnitudes) {
        for (const bool negative : {false, true}) {
            // A BIGINT value is given as four 16-bit groups, highest first, with the sign apart
            // from the magnitude. 10000000000 is 0x2540BE400 and splits into 0, 2, 0x540B and
            // 0xE400.
            const Bytes value = Bigint(static_cast<uint16_t>(m >> 48), static_cast<uint16_t>(m >> 32),
                                       static_cast<uint16_t>(m >> 16), static_cast<uint16_t>(m), negative);
            // A zero with the sign set must read "0", so the minus is expected only for a non-zero
            // magnitude.
            check(SQL_BIGINT, value, 8, (negative && m != 0 ? "-" : "") + std::to_string(m));
        }
    }
}

// Because sign and magnitude are separate, the column can hold numbers from -(2^64 - 1) to 2^64 -
// 1, more than either 64-bit C type. Each target therefore needs its own range check: 2^63 is
// refused for SBIGINT, -1 for UBIGINT, while the largest magnitude passes to UBIGINT without a
// sign and to text with either.
TEST(ResultConvert, BigintEveryDigitAndRanges) {
    const Bytes max_signed = Bigint(0x7FFF, 0xFFFF, 0xFFFF, 0xFFFF, false);
    // The longest text a BIGINT can have: a minus and twenty digits, 21 characters. No 64-bit C
    // integer can hold this number.
    const Bytes max_negative = Bigint(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, true);
    const Bytes minus_one = Bigint(0, 0, 0, 1, true);
    // The default C type here is text, not SBIGINT, so -1 arrives as "-1". BINARY gives the
    // magnitude with the sign in the top bit, 0x8000000000000001 for -1, which differs from the
    // two's complement that SBIGINT gets. The largest signed value has 19 digits, so a buffer of
    // 20 takes it and one of 19 is refused with length 0.
    RunCases({
        {"max signed to CHAR", SQL_BIGINT, 8, max_signed, SQL_C_CHAR, 20, 1, 19, Text("9223372036854775807")},
        {"max signed to CHAR, one short", SQL_BIGINT, 8, max_signed, SQL_C_CHAR, 19, 0, 0, {}},
        {"largest magnitude, negative, to CHAR", SQL_BIGINT, 8, max_negative, SQL_C_CHAR, 30, 1, 21,
         Text("-18446744073709551615")},
        {"negative zero to CHAR", SQL_BIGINT, 8, Bigint(0, 0, 0, 0, true), SQL_C_CHAR, 4, 1, 1, Text("0")},
        {"by default as text", SQL_BIGINT, 8, minus_one, SQL_C_DEFAULT, 4, 1, 2, Text("-1")},
        {"max signed to SBIGINT", SQL_BIGINT, 8, max_signed, SQL_C_SBIGINT, 8, 1, 8, I64(INT64_MAX)},
        {"2^63 to SBIGINT", SQL_BIGINT, 8, Bigint(0x8000, 0, 0, 0, false), SQL_C_SBIGINT, 8, 0, kNone, {}},
        {"largest to UBIGINT", SQL_BIGINT, 8, Bigint(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, false), SQL_C_UBIGINT, 8,
         1, 8, U64(UINT64_MAX)},
        {"-1 to UBIGINT", SQL_BIGINT, 8, minus_one, SQL_C_UBIGINT, 8, 0, kNone, {}},
        {"-1 to SBIGINT", SQL_BIGINT, 8, minus_one, SQL_C_SBIGINT, 8, 1, 8, I64(-1)},
        {"-1 to LONG", SQL_BIGINT, 8, minus_one, SQL_C_LONG, 8, 1, 4, I32(-1)},
        {"2^31 to LONG", SQL_BIGINT, 8, Bigint(0, 0, 0x8000, 0, false), SQL_C_LONG, 8, 0, kNone, {}},
        {"2^32-1 to ULONG", SQL_BIGINT, 8, Bigint(0, 0, 0xFFFF, 0xFFFF, false), SQL_C_ULONG, 8, 1, 4,
         U32(0xFFFFFFFFu)},
        {"-1 to ULONG", SQL_BIGINT, 8, minus_one, SQL_C_ULONG, 8, 0, kNone, {}},
        {"-127 to TINYINT", SQL_BIGINT, 8, Bigint(0, 0, 0, 127, true), SQL_C_TINYINT, 8, 1, 1, I8(-127)},
        {"128 to TINYINT", SQL_BIGINT, 8, Bigint(0, 0, 0, 128, false), SQL_C_TINYINT, 8, 0, kNone, {}},
        {"65535 to USHORT", SQL_BIGINT, 8, Bigint(0, 0, 0, 0xFFFF, false), SQL_C_USHORT, 8, 1, 2, U16(65535)},
        {"1 to BIT", SQL_BIGINT, 8, Bigint(0, 0, 0, 1, false), SQL_C_BIT, 8, 1, 1, U8(1)},
        {"-1 to BIT", SQL_BIGINT, 8, minus_one, SQL_C_BIT, 8, 0, kNone, {}},
        {"-1 to DOUBLE", SQL_BIGINT, 8, minus_one, SQL_C_DOUBLE, 8, 1, 8, F64(-1.0)},
        {"2^48 to FLOAT", SQL_BIGINT, 8, Bigint(1, 0, 0, 0, false), SQL_C_FLOAT, 8, 1, 4,
         F32(281474976710656.0f)},
        {"-1 to BINARY: magnitude and sign bit", SQL_BIGINT, 8, minus_one, SQL_C_BINARY, 8, 1, 8,
         U64(0x8000000000000001ull)},
        {"to BINARY, short buffer", SQL_BIGINT, 8, minus_one, SQL_C_BINARY, 7, 0, kNone, {}},
        {"to TIMESTAMP: not offered", SQL_BIGINT, 8, minus_one, SQL_C_TYPE_TIMESTAMP, 16, 0, kNone, {}},
    });
}

// Whole-number targets cut the fraction towards zero first and check the range afterwards, so
// -128.5 fits TINYINT as -128 and -0.5 fits the unsigned types as 0, both with outcome 4. BIT is
// the exception: it takes 0.5 as 0 but refuses -0.5. FLOAT reports a loss when rounding changes
// the number: 0.1 from a double gives 4, -1.5 gives 1.
TEST(ResultConvert, FloatingValues) {
    // Exact as a double, unlike INT64_MAX, so it can stand right on the limits: 2^63 is the first
    // value too large for SBIGINT, its negative is the smallest that fits, and twice it is the
    // first too large for UBIGINT.
    const double two63 = 9223372036854775808.0;
    // Text may lose digits behind the point but not before it. 1234.5678 in 6 bytes becomes
    // "1234." with outcome 4 and length 5; in 4 bytes the whole part has no room beside the
    // terminator, so the result is a refusal with length 0. A REAL 0.1 to FLOAT is outcome 1,
    // since no narrowing takes place.
    RunCases({
        {"2.5 to LONG", SQL_FLOAT, 8, F64(2.5), SQL_C_LONG, 8, 4, 4, I32(2)},
        {"-1.5 to FLOAT", SQL_DOUBLE, 8, F64(-1.5), SQL_C_FLOAT, 8, 1, 4, F32(-1.5f)},
        {"0.1 to FLOAT rounds", SQL_FLOAT, 8, F64(0.1), SQL_C_FLOAT, 8, 4, 4, F32(0.1f)},
        {"1e39 to FLOAT", SQL_FLOAT, 8, F64(1e39), SQL_C_FLOAT, 8, 0, kNone, {}},
        {"1e10 to LONG", SQL_FLOAT, 8, F64(1e10), SQL_C_LONG, 8, 0, kNone, {}},
        {"5e9 to UBIGINT", SQL_FLOAT, 8, F64(5e9), SQL_C_UBIGINT, 8, 1, 8, U64(5000000000ull)},
        {"2^63 to UBIGINT", SQL_FLOAT, 8, F64(two63), SQL_C_UBIGINT, 8, 1, 8, U64(1ull << 63)},
        {"2^64 to UBIGINT", SQL_FLOAT, 8, F64(two63 * 2), SQL_C_UBIGINT, 8, 0, kNone, {}},
        {"2^63 to SBIGINT", SQL_FLOAT, 8, F64(two63), SQL_C_SBIGINT, 8, 0, kNone, {}},
        {"-2^63 to SBIGINT", SQL_FLOAT, 8, F64(-two63), SQL_C_SBIGINT, 8, 1, 8, I64(INT64_MIN)},
        {"0.5 to BIT", SQL_FLOAT, 8, F64(0.5), SQL_C_BIT, 8, 4, 1, U8(0)},
        {"1 to BIT", SQL_FLOAT, 8, F64(1.0), SQL_C_BIT, 8, 1, 1, U8(1)},
        {"2 to BIT", SQL_FLOAT, 8, F64(2.0), SQL_C_BIT, 8, 0, kNone, {}},
        {"127.9 to TINYINT", SQL_FLOAT, 8, F64(127.9), SQL_C_TINYINT, 8, 4, 1, I8(127)},
        // The fraction goes first: only a whole part out of the type's range fails.
        {"-128.5 to TINYINT", SQL_FLOAT, 8, F64(-128.5), SQL_C_TINYINT, 8, 4, 1, I8(-128)},
        {"-129 to TINYINT", SQL_FLOAT, 8, F64(-129.0), SQL_C_TINYINT, 8, 0, kNone, {}},
        {"-0.5 to UTINYINT", SQL_FLOAT, 8, F64(-0.5), SQL_C_UTINYINT, 8, 4, 1, U8(0)},
        {"-0.5 to ULONG", SQL_DOUBLE, 8, F64(-0.5), SQL_C_ULONG, 8, 4, 4, U32(0)},
        {"-0.99 to USHORT", SQL_FLOAT, 8, F64(-0.99), SQL_C_USHORT, 8, 4, 2, U16(0)},
        {"-0.5 to UBIGINT", SQL_FLOAT, 8, F64(-0.5), SQL_C_UBIGINT, 8, 4, 8, U64(0)},
        {"-1 to UTINYINT", SQL_FLOAT, 8, F64(-1.0), SQL_C_UTINYINT, 8, 0, kNone, {}},
        {"255.5 to UTINYINT", SQL_FLOAT, 8, F64(255.5), SQL_C_UTINYINT, 8, 4, 1, U8(255)},
        {"256 to UTINYINT", SQL_FLOAT, 8, F64(256.0), SQL_C_UTINYINT, 8, 0, kNone, {}},
        {"-0.5 to BIT", SQL_FLOAT, 8, F64(-0.5), SQL_C_BIT, 8, 0, kNone, {}},
        {"NaN to LONG", SQL_FLOAT, 8, F64(std::nan("")), SQL_C_LONG, 8, 0, kNone, {}},
        {"1234.5678 to CHAR", SQL_FLOAT, 8, F64(1234.5678), SQL_C_CHAR, 16, 1, 9, Text("1234.5678")},
        {"1234.5678 to CHAR, buffer 6", SQL_FLOAT, 8, F64(1234.5678), SQL_C_CHAR, 6, 4, 5, Text("1234.")},
        {"1234.5678 to CHAR, buffer 4", SQL_FLOAT, 8, F64(1234.5678), SQL_C_CHAR, 4, 0, 0, {}},
        {"to BINARY", SQL_FLOAT, 8, F64(-2.25), SQL_C_BINARY, 8, 1, 8, F64(-2.25)},
        {"to BINARY, short buffer", SQL_FLOAT, 8, F64(-2.25), SQL_C_BINARY, 7, 0, kNone, {}},
        {"by default as double", SQL_DOUBLE, 8, F64(-2.25), SQL_C_DEFAULT, 8, 1, 8, F64(-2.25)},
        {"REAL 3.5 to SHORT", SQL_REAL, 4, F32(3.5f), SQL_C_SHORT, 8, 4, 2, I16(3)},
        {"REAL 0.1 to FLOAT as it is", SQL_REAL, 4, F32(0.1f), SQL_C_FLOAT, 8, 1, 4, F32(0.1f)},
        {"REAL 2^31 to LONG", SQL_REAL, 4, F32(2147483648.0f), SQL_C_LONG, 8, 0, kNone, {}},
        {"REAL to DOUBLE", SQL_REAL, 4, F32(0.5f), SQL_C_DOUBLE, 8, 1, 8, F64(0.5)},
        {"REAL to CHAR", SQL_REAL, 4, F32(-3.5f), SQL_C_CHAR, 8, 1, 4, Text("-3.5")},
        {"REAL to BINARY", SQL_REAL, 4, F32(-3.5f), SQL_C_BINARY, 4, 1, 4, F32(-3.5f)},
        {"REAL by default", SQL_REAL, 4, F32(-3.5f), SQL_C_DEFAULT, 4, 1, 4, F32(-3.5f)},
        {"REAL to TIME: not offered", SQL_REAL, 4, F32(1.0f), SQL_C_TIME, 8, 0, kNone, {}},
    });
}

// A NUMERIC is a sign, a power of ten and sixteen decimal digits. The rows follow it to text, to
// binary numbers and to the form the column holds; the calls after the table use the column's own
// methods, which the table does not reach directly.
TEST(ResultConvert, NumericValues) {
    // 12345 times ten to the power -2, negative: -123.45.
    const Bytes minus_123_45 = Decimal(true, -2, "0000000000012345");
    // The twelve bytes the column holds for -123.45: sign 1, exponent 0xFE (-2 as a signed byte),
    // two zero bytes, then the digits. 0x00012345 carries one decimal digit in each four bits and
    // is not the binary number 12345; the remaining four bytes are zero.
    const Bytes held = Cat(Cat(ByteWriter().u8(1).u8(0xFE).u8(0).u8(0).bytes(), U32(0x00012345u)), U32(0));
    // Text keeps 14 significant digits and rounds the rest, yet reports outcome 1:
    // 1234567890123456 becomes 1234567890123500. In 99999999999999.9 the fifteenth digit rounds up
    // through all the nines to 100000000000000, one digit longer than the kept ones. No row uses
    // exponent notation, so 1 with exponent 127 takes 128 characters. Cutting to fit the buffer is
    // something else and gives 4, as with 123.456 in 6 bytes.
    RunCases({
        {"-123.45 to CHAR", SQL_NUMERIC, 10, minus_123_45, SQL_C_CHAR, 16, 1, 7, Text("-123.45")},
        {"-123.45 to LONG", SQL_NUMERIC, 10, minus_123_45, SQL_C_LONG, 8, 4, 4, I32(-123)},
        {"-123.45 to DOUBLE", SQL_NUMERIC, 10, minus_123_45, SQL_C_DOUBLE, 8, 1, 8, F64(-123.45)},
        {"sixteen digits to CHAR (14 significant)", SQL_NUMERIC, 16, Decimal(false, 0, "1234567890123456"),
         SQL_C_CHAR, 32, 1, 16, Text("1234567890123500")},
        {"exponent 3 to LONG", SQL_NUMERIC, 10, Decimal(false, 3, "0000000000000042"), SQL_C_LONG, 8, 1, 4,
         I32(42000)},
        // The text comes from the decimal digits themselves: a half in the fifteenth digit rounds up,
        // where the nearest double (…123.4499…) would round it down.
        {"fifteen digits, a half rounds up", SQL_NUMERIC, 16, Decimal(false, -2, "0123456789012345"),
         SQL_C_CHAR, 32, 1, 15, Text("1234567890123.5")},
        {"nines carry into a new digit", SQL_NUMERIC, 16, Decimal(true, -1, "0999999999999999"), SQL_C_CHAR,
         32, 1, 16, Text("-100000000000000")},
        {"a negative zero", SQL_NUMERIC, 10, Decimal(true, 5, "0000000000000000"), SQL_C_CHAR, 8, 1, 1,
         Text("0")},
        {"a small fraction", SQL_NUMERIC, 10, Decimal(false, -20, "0000000000000125"), SQL_C_CHAR, 32, 1, 22,
         Text("0.00000000000000000125")},
        {"the largest exponent", SQL_NUMERIC, 10, Decimal(false, 127, "0000000000000001"), SQL_C_CHAR, 200, 1,
         128, Text("1" + std::string(127, '0'))},
        {"cut behind the point", SQL_NUMERIC, 10, Decimal(false, -3, "0000000000123456"), SQL_C_CHAR, 6, 4, 5,
         Text("123.4")},
        {"to BINARY: the held form", SQL_NUMERIC, 10, minus_123_45, SQL_C_BINARY, 12, 1, 12, held},
        {"to BINARY, short buffer", SQL_NUMERIC, 10, minus_123_45, SQL_C_BINARY, 11, 0, kNone, {}},
        {"by default as text", SQL_NUMERIC, 10, minus_123_45, SQL_C_DEFAULT, 16, 1, 7, Text("-123.45")},
    });
    Loaded numeric(SQL_NUMERIC, minus_123_45, 10, 10);
    // The downcast is unchecked and holds only because the column was loaded as SQL_NUMERIC. The
    // reference points into the Loaded object, which has to live as long as it is used.
    auto& column = static_cast<NumericResultColumn&>(numeric.column());
    EXPECT_DOUBLE_EQ(column.ConvertToDouble(), -123.45);
    // A property of the column, loaded with length 10, and not of the current value, whose text
    // "-123.45" has only 7 characters.
    EXPECT_EQ(column.DisplaySize(), 12);
    // Filled with a byte that does not occur in the held form, so a position CopyData leaves
    // unwritten makes the comparison fail.
    Bytes copy(12, 0xEE);
    EXPECT_EQ(column.CopyData(copy.data(), 12), kConverted);
    EXPECT_EQ(copy, held);
    // Called directly, a short copy is a piece, whereas the table expects a conversion to BINARY
    // with 11 of the 12 bytes to be refused. It comes last because it may write into the buffer
    // compared just above.
    EXPECT_EQ(column.CopyData(copy.data(), 5), kPiece);
}

// CHAR and VARCHAR do not follow the same rules, and the rows pin the differences: empty text is
// refused from CHAR but is 0 from VARCHAR, and 1.5 to BIT gives 1 with a loss from CHAR but is
// refused from VARCHAR. Merging the two paths would break one set or the other.
TEST(ResultConvert, TextAsNumbers) {
    // The whole text has to be a number: "12x" is refused, while a CHAR value's trailing blanks
    // and a VARCHAR's leading blank are accepted. "inf" is refused although the C library's number
    // parsing knows it. "0.1" to FLOAT is outcome 1, unlike the same number from a FLOAT column,
    // which reports a loss.
    RunCases({
        {"CHAR 12", SQL_CHAR, 10, Text("12"), SQL_C_LONG, 8, 1, 4, I32(12)},
        {"CHAR 0", SQL_CHAR, 10, Text("0"), SQL_C_LONG, 8, 1, 4, I32(0)},
        {"CHAR -12", SQL_CHAR, 10, Text("-12"), SQL_C_LONG, 8, 1, 4, I32(-12)},
        {"CHAR 12 padded", SQL_CHAR, 10, Text("12        "), SQL_C_SHORT, 8, 1, 2, I16(12)},
        {"CHAR 12.75", SQL_CHAR, 10, Text("12.75"), SQL_C_LONG, 8, 4, 4, I32(12)},
        {"CHAR 12x", SQL_CHAR, 10, Text("12x"), SQL_C_LONG, 8, 0, kNone, {}},
        {"CHAR empty", SQL_CHAR, 10, Text(""), SQL_C_LONG, 8, 0, kNone, {}},
        {"CHAR 1.5 to BIT", SQL_CHAR, 10, Text("1.5"), SQL_C_BIT, 8, 4, 1, U8(1)},
        {"CHAR 0.1 to FLOAT", SQL_CHAR, 10, Text("0.1"), SQL_C_FLOAT, 8, 1, 4, F32(0.1f)},
        {"VARCHAR 12.75", SQL_VARCHAR, 0, Text("12.75"), SQL_C_LONG, 8, 4, 4, I32(12)},
        {"VARCHAR 12x", SQL_VARCHAR, 0, Text("12x"), SQL_C_LONG, 8, 0, kNone, {}},
        {"VARCHAR blank 42", SQL_VARCHAR, 0, Text(" 42"), SQL_C_LONG, 8, 1, 4, I32(42)},
        {"VARCHAR empty", SQL_VARCHAR, 0, Text(""), SQL_C_LONG, 8, 1, 4, I32(0)},
        {"VARCHAR 1.5 to BIT", SQL_VARCHAR, 0, Text("1.5"), SQL_C_BIT, 8, 0, kNone, {}},
        {"VARCHAR 0.5 to BIT", SQL_VARCHAR, 0, Text("0.5"), SQL_C_BIT, 8, 4, 1, U8(0)},
        {"VARCHAR 1e40 to FLOAT", SQL_VARCHAR, 0, Text("1e40"), SQL_C_FLOAT, 8, 0, kNone, {}},
        {"VARCHAR -2.5e3 to DOUBLE", SQL_VARCHAR, 0, Text("-2.5e3"), SQL_C_DOUBLE, 8, 1, 8, F64(-2500.0)},
        {"VARCHAR inf", SQL_VARCHAR, 0, Text("inf"), SQL_C_DOUBLE, 8, 0, kNone, {}},
        {"LONGVARCHAR 7 to UBIGINT", SQL_LONGVARCHAR, 0, Text("7"), SQL_C_UBIGINT, 8, 1, 8, U64(7)},
        {"LONGVARCHAR 0.25 to DOUBLE", SQL_LONGVARCHAR, 0, Text("0.25"), SQL_C_DOUBLE, 8, 1, 8, F64(0.25)},
    });
}

// Text that is no valid date or time ends in kNoSuchDateTime with length kNone, and RunCases also
// checks that its first buffer byte is untouched. Dates are checked against the calendar, so
// 2100-02-29 fails: 2100 is divisible by 100 but not by 400.
TEST(ResultConvert, TextAsDatesAndTimes) {
    using TS = std::tuple<int16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint32_t>;
    // Spreads a tuple over Timestamp's arguments in the order year, month, day, hour, minute,
    // second, fraction. The fraction counts nanoseconds, so half a second is 500000000.
    auto ts = [](TS t) {
        return Timestamp(std::get<0>(t), std::get<1>(t), std::get<2>(t), std::get<3>(t), std::get<4>(t),
                         std::get<5>(t), std::get<6>(t));
    };
    // Fraction digits fill nanoseconds from the left: ".25" is 250000000. A tenth digit is lost
    // with outcome 4 only if it is not zero; "12345678900" still counts as exact. A TIME target
    // has no room for a fraction, so ".5" gives 4 and ".000" gives 1. Date separators are not
    // checked, so 2024/03/04 passes, but a time needs its colons. A date alone becomes a timestamp
    // at midnight, while a time part without seconds fails.
    RunCases({
        {"a day the month lacks",
         SQL_VARCHAR,
         0,
         Text("2024-02-30"),
         SQL_C_TYPE_DATE,
         8,
         kNoSuchDateTime,
         kNone,
         {}},
        {"the leap day of a leap year", SQL_VARCHAR, 0, Text("2024-02-29"), SQL_C_TYPE_DATE, 8, 1, 6,
         Date(2024, 2, 29)},
        {"no leap day in a common year",
         SQL_CHAR,
         10,
         Text("2023-02-29"),
         SQL_C_DATE,
         8,
         kNoSuchDateTime,
         kNone,
         {}},
        {"no leap day in a century year",
         SQL_VARCHAR,
         0,
         Text("2100-02-29"),
         SQL_C_TYPE_TIMESTAMP,
         16,
         kNoSuchDateTime,
         kNone,
         {}},
        {"day 0", SQL_VARCHAR, 0, Text("2024-03-00"), SQL_C_TYPE_DATE, 8, kNoSuchDateTime, kNone, {}},
        {"month 13", SQL_VARCHAR, 0, Text("2024-13-01"), SQL_C_TYPE_DATE, 8, kNoSuchDateTime, kNone, {}},
        {"a letter in the month",
         SQL_VARCHAR,
         0,
         Text("2024-1x-01"),
         SQL_C_DATE,
         8,
         kNoSuchDateTime,
         kNone,
         {}},
        {"no month and day", SQL_VARCHAR, 0, Text("2024"), SQL_C_DATE, 8, kNoSuchDateTime, kNone, {}},
        {"a year alone", SQL_VARCHAR, 0, Text("12"), SQL_C_TYPE_DATE, 8, kNoSuchDateTime, kNone, {}},
        {"separators unchecked", SQL_CHAR, 12, Text("2024/03/04"), SQL_C_DATE, 8, 1, 6, Date(2024, 3, 4)},
        // A date is the whole text: only a CHAR value's padding may follow it.
        {"text after a date",
         SQL_VARCHAR,
         0,
         Text("2024-03-05xyz"),
         SQL_C_TYPE_DATE,
         8,
         kNoSuchDateTime,
         kNone,
         {}},
        {"a time after a date",
         SQL_VARCHAR,
         0,
         Text("2024-03-05 10:11:12"),
         SQL_C_DATE,
         8,
         kNoSuchDateTime,
         kNone,
         {}},
        {"a day of one digit", SQL_VARCHAR, 0, Text("2024-03-5"), SQL_C_DATE, 8, kNoSuchDateTime, kNone, {}},
        {"CHAR padding after a date", SQL_CHAR, 12, Text("2024-03-05  "), SQL_C_TYPE_DATE, 8, 1, 6,
         Date(2024, 3, 5)},
        {"blanks around a date", SQL_VARCHAR, 0, Text("  2024-03-05 "), SQL_C_DATE, 8, 1, 6,
         Date(2024, 3, 5)},
        {"a blank before a time", SQL_VARCHAR, 0, Text(" 10:11:12"), SQL_C_TYPE_TIME, 8, 1, 6,
         Time(10, 11, 12)},
        {"a blank before a timestamp", SQL_VARCHAR, 0, Text(" 2024-01-31 10:20:30"), SQL_C_TYPE_TIMESTAMP, 16,
         1, 16, ts({2024, 1, 31, 10, 20, 30, 0})},
        {"blanks only", SQL_VARCHAR, 0, Text("   "), SQL_C_TYPE_DATE, 8, kNoSuchDateTime, kNone, {}},
        {"time", SQL_LONGVARCHAR, 0, Text("23:59:59"), SQL_C_TYPE_TIME, 8, 1, 6, Time(23, 59, 59)},
        {"hour 24", SQL_VARCHAR, 0, Text("24:00:00"), SQL_C_TIME, 8, kNoSuchDateTime, kNone, {}},
        {"second 60", SQL_VARCHAR, 0, Text("10:00:60"), SQL_C_TIME, 8, kNoSuchDateTime, kNone, {}},
        // A time names all three fields, each of two digits, with colons between them.
        {"no time at all", SQL_VARCHAR, 0, Text(""), SQL_C_TYPE_TIME, 8, kNoSuchDateTime, kNone, {}},
        {"an hour alone", SQL_VARCHAR, 0, Text("12"), SQL_C_TYPE_TIME, 8, kNoSuchDateTime, kNone, {}},
        {"one digit", SQL_VARCHAR, 0, Text("1"), SQL_C_TIME, 8, kNoSuchDateTime, kNone, {}},
        {"no seconds", SQL_VARCHAR, 0, Text("10:11"), SQL_C_TYPE_TIME, 8, kNoSuchDateTime, kNone, {}},
        {"digits without colons",
         SQL_VARCHAR,
         0,
         Text("20240305"),
         SQL_C_TYPE_TIME,
         8,
         kNoSuchDateTime,
         kNone,
         {}},
        {"an hour of one digit",
         SQL_VARCHAR,
         0,
         Text("1:02:03"),
         SQL_C_TYPE_TIME,
         8,
         kNoSuchDateTime,
         kNone,
         {}},
        {"text after the seconds",
         SQL_VARCHAR,
         0,
         Text("10:11:12junk"),
         SQL_C_TYPE_TIME,
         8,
         kNoSuchDateTime,
         kNone,
         {}},
        {"a point without digits",
         SQL_VARCHAR,
         0,
         Text("10:11:12."),
         SQL_C_TYPE_TIME,
         8,
         kNoSuchDateTime,
         kNone,
         {}},
        {"CHAR padding after a time", SQL_CHAR, 10, Text("10:11:12  "), SQL_C_TYPE_TIME, 8, 1, 6,
         Time(10, 11, 12)},
        {"a fraction of zeros", SQL_VARCHAR, 0, Text("10:11:12.000"), SQL_C_TYPE_TIME, 8, 1, 6,
         Time(10, 11, 12)},
        {"a fraction cut", SQL_VARCHAR, 0, Text("10:11:12.5"), SQL_C_TYPE_TIME, 8, 4, 6, Time(10, 11, 12)},
        {"midnight", SQL_VARCHAR, 0, Text("00:00:00"), SQL_C_TIME, 8, 1, 6, Time(0, 0, 0)},
        {"timestamp", SQL_VARCHAR, 0, Text("2024-01-31 10:20:30"), SQL_C_TYPE_TIMESTAMP, 16, 1, 16,
         ts({2024, 1, 31, 10, 20, 30, 0})},
        {"half a second", SQL_VARCHAR, 0, Text("2024-01-31 10:20:30.5"), SQL_C_TIMESTAMP, 16, 1, 16,
         ts({2024, 1, 31, 10, 20, 30, 500000000})},
        {"nine digits", SQL_VARCHAR, 0, Text("2024-01-31 10:20:30.123456789"), SQL_C_TIMESTAMP, 16, 1, 16,
         ts({2024, 1, 31, 10, 20, 30, 123456789})},
        {"a tenth digit cut", SQL_VARCHAR, 0, Text("2024-01-31 10:20:30.1234567891"), SQL_C_TIMESTAMP, 16, 4,
         16, ts({2024, 1, 31, 10, 20, 30, 123456789})},
        {"zeros past nine digits", SQL_VARCHAR, 0, Text("2024-01-31 10:20:30.12345678900"), SQL_C_TIMESTAMP,
         16, 1, 16, ts({2024, 1, 31, 10, 20, 30, 123456789})},
        {"fraction not digits",
         SQL_VARCHAR,
         0,
         Text("2024-01-31 10:20:30.5x"),
         SQL_C_TIMESTAMP,
         16,
         kNoSuchDateTime,
         kNone,
         {}},
        {"CHAR padding after the fraction", SQL_CHAR, 26, Text("2024-01-31 10:20:30.25    "), SQL_C_TIMESTAMP,
         16, 1, 16, ts({2024, 1, 31, 10, 20, 30, 250000000})},
        {"a date alone as a timestamp", SQL_CHAR, 19, Text("2024-02-29         "), SQL_C_TYPE_TIMESTAMP, 16,
         1, 16, ts({2024, 2, 29, 0, 0, 0, 0})},
        {"a timestamp without seconds",
         SQL_VARCHAR,
         0,
         Text("2024-01-31 10:20"),
         SQL_C_TYPE_TIMESTAMP,
         16,
         kNoSuchDateTime,
         kNone,
         {}},
        {"a timestamp's time without colons",
         SQL_VARCHAR,
         0,
         Text("2024-01-31 102030"),
         SQL_C_TYPE_TIMESTAMP,
         16,
         kNoSuchDateTime,
         kNone,
         {}},
        {"text after a timestamp's seconds",
         SQL_VARCHAR,
         0,
         Text("2024-01-31 10:20:30x5"),
         SQL_C_TYPE_TIMESTAMP,
         16,
         kNoSuchDateTime,
         kNone,
         {}},
        {"hour 25 in a timestamp",
         SQL_VARCHAR,
         0,
         Text("2024-01-31 25:20:30"),
         SQL_C_TIMESTAMP,
         16,
         kNoSuchDateTime,
         kNone,
         {}},
    });
}

// A text piece keeps one byte for the terminator, a binary piece does not: "abcdef" in 4 bytes
// gives "abc", "abc" as BINARY in 2 bytes gives both bytes. Each reports the full length, and a
// text buffer of 0 still yields it.
TEST(ResultConvert, TextPieces) {
    // A CHAR column has two lengths. As text it ends with its content, so "ab" in a 6-byte column
    // has length 2; as BINARY it is the whole column, 6 bytes with zeros behind the text. A
    // received value longer than the column is cut to the column's length and still counts as
    // complete.
    RunCases({
        {"CHAR to CHAR up to its text", SQL_CHAR, 10, Text("ab"), SQL_C_CHAR, 16, 1, 2, Text("ab")},
        {"CHAR longer than its column", SQL_CHAR, 3, Text("abcdef"), SQL_C_CHAR, 16, 1, 3, Text("abc")},
        {"CHAR to BINARY: the column's bytes", SQL_CHAR, 6, Text("ab"), SQL_C_BINARY, 16, 1, 6,
         Bytes{'a', 'b', 0, 0, 0, 0}},
        {"CHAR to BINARY, first piece", SQL_CHAR, 6, Text("ab"), SQL_C_BINARY, 3, 2, 6, Bytes{'a', 'b', 0}},
        {"VARCHAR first piece", SQL_VARCHAR, 0, Text("abcdef"), SQL_C_CHAR, 4, 2, 6, Text("abc")},
        {"VARCHAR no room", SQL_VARCHAR, 0, Text("abcdef"), SQL_C_CHAR, 0, 2, 6, {}},
        {"VARCHAR exactly fits", SQL_VARCHAR, 0, Text("abc"), SQL_C_CHAR, 4, 1, 3, Text("abc")},
        {"VARCHAR to BINARY", SQL_VARCHAR, 0, Text("abc"), SQL_C_BINARY, 2, 2, 3, Bytes{'a', 'b'}},
        {"VARCHAR without terminator", SQL_VARCHAR, 0, Bytes{'x', 'y'}, SQL_C_CHAR, 8, 1, 2, Text("xy")},
        {"LONGVARCHAR by default", SQL_LONGVARCHAR, 0, Text("abc"), SQL_C_DEFAULT, 8, 1, 3, Text("abc")},
    });
}

// Byte strings go to CHAR as raw bytes with a NUL behind them, not as hex digits, so a character
// buffer needs one byte more than the data. A BINARY target needs no extra byte.
TEST(ResultConvert, ByteStrings) {
    const Bytes four{1, 2, 3, 4};
    // VARBINARY arrives with a one-byte length in front of the data. That prefix must not show in
    // the result: the rows expect length 3 and the bytes from 'a' on.
    const Bytes var = Cat(U8(3), Bytes{'a', 'b', 'c'});
    // LONGVARBINARY has a four-byte length instead. The zero in the middle would end a copy that
    // treats the data as a C string, leaving only 'x'.
    const Bytes longvar = Cat(U32(3), Bytes{'x', 0, 'z'});
    // Short character buffers are handled differently by type: BINARY and LONGVARBINARY are
    // refused with length 0, VARBINARY gives a first piece, "ab" in 3 bytes, and the full length
    // 3. To a BINARY target, BINARY itself also comes in pieces.
    RunCases({
        {"BINARY to BINARY", SQL_BINARY, 4, four, SQL_C_BINARY, 4, 1, 4, four},
        {"BINARY to BINARY, first piece", SQL_BINARY, 4, four, SQL_C_BINARY, 3, 2, 4, Bytes{1, 2, 3}},
        {"BINARY to CHAR: raw bytes and a NUL", SQL_BINARY, 4, four, SQL_C_CHAR, 5, 1, 4, Cat(four, U8(0))},
        {"BINARY to CHAR, no room for the NUL", SQL_BINARY, 4, four, SQL_C_CHAR, 4, 0, 0, {}},
        {"BINARY to LONG: not offered", SQL_BINARY, 4, four, SQL_C_LONG, 4, 0, kNone, {}},
        {"VARBINARY to CHAR in pieces", SQL_VARBINARY, 0, var, SQL_C_CHAR, 3, 2, 3, Text("ab")},
        {"VARBINARY to CHAR", SQL_VARBINARY, 0, var, SQL_C_CHAR, 4, 1, 3, Text("abc")},
        {"VARBINARY by default", SQL_VARBINARY, 0, var, SQL_C_DEFAULT, 8, 1, 3, Bytes{'a', 'b', 'c'}},
        {"LONGVARBINARY to BINARY", SQL_LONGVARBINARY, 0, longvar, SQL_C_BINARY, 3, 1, 3, Bytes{'x', 0, 'z'}},
        {"LONGVARBINARY to CHAR whole", SQL_LONGVARBINARY, 0, longvar, SQL_C_CHAR, 4, 1, 3,
         Bytes{'x', 0, 'z', 0}},
        {"LONGVARBINARY to CHAR, short", SQL_LONGVARBINARY, 0, longvar, SQL_C_CHAR, 3, 0, 0, {}},
    });
}

// What counts as a loss depends on the target. TIMESTAMP to DATE gives 4 if the time is not
// midnight. TIMESTAMP to TIME gives 4 only for a fraction; dropping the date is not reported. In
// the other direction DATE fills the time with zeros, and TIME leaves year, month and day at 0.
TEST(ResultConvert, DatesAndTimes) {
    const Bytes date = Date(2024, 1, 5);
    const Bytes time = Time(10, 20, 30);
    // Fixes everything but the hour and the fraction, which is in nanoseconds: stamp(10,
    // 500000000) is 10:20:30 and a half on 31 January 2024.
    auto stamp = [](uint16_t h, uint32_t f) { return Timestamp(2024, 1, 31, h, 20, 30, f); };
    // The fraction is written with 0, 3, 6 or 9 digits, the fewest that hold it exactly: 500000000
    // gives ".500" and 23 characters, 1000 gives ".000001" and 26, 123456789 needs all nine and
    // 29. DATE is all or nothing when the buffer is short, both as text and as BINARY, while TIME
    // comes in pieces for both and TIMESTAMP text does too.
    RunCases({
        {"DATE to CHAR", SQL_TYPE_DATE, 6, date, SQL_C_CHAR, 11, 1, 10, Text("2024-01-05")},
        {"DATE to CHAR, buffer 10", SQL_DATE, 6, date, SQL_C_CHAR, 10, 0, 0, {}},
        {"DATE to DATE", SQL_DATE, 6, date, SQL_C_TYPE_DATE, 6, 1, 6, date},
        {"DATE to TIMESTAMP", SQL_DATE, 6, date, SQL_C_TYPE_TIMESTAMP, 16, 1, 16,
         Timestamp(2024, 1, 5, 0, 0, 0, 0)},
        {"DATE to TIME: not offered", SQL_DATE, 6, date, SQL_C_TIME, 6, 0, kNone, {}},
        {"DATE to LONG: not offered", SQL_DATE, 6, date, SQL_C_LONG, 6, 0, kNone, {}},
        {"DATE to BINARY", SQL_DATE, 6, date, SQL_C_BINARY, 6, 1, 6, date},
        {"DATE to BINARY, short", SQL_DATE, 6, date, SQL_C_BINARY, 5, 0, kNone, {}},
        {"TIME to CHAR", SQL_TYPE_TIME, 6, time, SQL_C_CHAR, 9, 1, 8, Text("10:20:30")},
        {"TIME to CHAR, first piece", SQL_TIME, 6, time, SQL_C_CHAR, 4, 2, 8, Text("10:")},
        {"TIME to TIMESTAMP", SQL_TIME, 6, time, SQL_C_TIMESTAMP, 16, 1, 16,
         Timestamp(0, 0, 0, 10, 20, 30, 0)},
        {"TIME to BINARY, first piece", SQL_TIME, 6, time, SQL_C_BINARY, 4, 2, 6,
         Bytes(time.begin(), time.begin() + 4)},
        {"TIME to DATE: not offered", SQL_TIME, 6, time, SQL_C_DATE, 6, 0, kNone, {}},
        {"TIMESTAMP without fraction", SQL_TYPE_TIMESTAMP, 16, stamp(10, 0), SQL_C_CHAR, 32, 1, 19,
         Text("2024-01-31 10:20:30")},
        {"milliseconds", SQL_TIMESTAMP, 16, stamp(10, 500000000), SQL_C_CHAR, 32, 1, 23,
         Text("2024-01-31 10:20:30.500")},
        {"microseconds", SQL_TIMESTAMP, 16, stamp(10, 123456000), SQL_C_CHAR, 32, 1, 26,
         Text("2024-01-31 10:20:30.123456")},
        {"nanoseconds", SQL_TIMESTAMP, 16, stamp(10, 123456789), SQL_C_CHAR, 32, 1, 29,
         Text("2024-01-31 10:20:30.123456789")},
        {"one microsecond", SQL_TIMESTAMP, 16, stamp(10, 1000), SQL_C_CHAR, 32, 1, 26,
         Text("2024-01-31 10:20:30.000001")},
        {"TIMESTAMP text in pieces", SQL_TIMESTAMP, 16, stamp(10, 0), SQL_C_CHAR, 11, 2, 19,
         Text("2024-01-31")},
        {"TIMESTAMP to DATE loses the time", SQL_TIMESTAMP, 16, stamp(10, 0), SQL_C_TYPE_DATE, 6, 4, 6,
         Date(2024, 1, 31)},
        {"midnight to DATE", SQL_TIMESTAMP, 16, Timestamp(2024, 1, 31, 0, 0, 0, 0), SQL_C_TYPE_DATE, 6, 1, 6,
         Date(2024, 1, 31)},
        {"TIMESTAMP to TIME loses the fraction", SQL_TIMESTAMP, 16, stamp(10, 5), SQL_C_TIME, 6, 4, 6,
         Time(10, 20, 30)},
        {"TIMESTAMP to TIME", SQL_TIMESTAMP, 16, stamp(10, 0), SQL_C_TYPE_TIME, 6, 1, 6, Time(10, 20, 30)},
        {"TIMESTAMP to TIMESTAMP", SQL_TIMESTAMP, 16, stamp(10, 7), SQL_C_DEFAULT, 16, 1, 16, stamp(10, 7)},
        {"TIMESTAMP to BINARY", SQL_TIMESTAMP, 16, stamp(10, 7), SQL_C_BINARY, 16, 1, 16, stamp(10, 7)},
    });
}

// The fields of date and time texts at the edges of their widths: zero, the widest number that
// fits, one more digit, negative years and fields outside the calendar, as the server may send.
TEST(ResultConvert, DateAndTimeTextsAtTheFieldEdges) {
    // Widths are minimums: the year takes at least four places, the other fields two, and a larger
    // number widens the text instead of being cut, so month 100 gives 11 characters. A minus uses
    // one of the year's places: -1 is "-001" and -12 is "-012". Fields are written as received
    // without a calendar check, unlike dates parsed from text, where day 0 is refused.
    RunCases({
        {"year zero", SQL_DATE, 6, Date(0, 1, 1), SQL_C_CHAR, 16, 1, 10, Text("0000-01-01")},
        {"year five", SQL_DATE, 6, Date(5, 10, 9), SQL_C_CHAR, 16, 1, 10, Text("0005-10-09")},
        {"last four-digit year", SQL_DATE, 6, Date(9999, 12, 31), SQL_C_CHAR, 16, 1, 10, Text("9999-12-31")},
        {"five-digit year", SQL_DATE, 6, Date(10000, 1, 1), SQL_C_CHAR, 16, 1, 11, Text("10000-01-01")},
        {"largest year", SQL_DATE, 6, Date(32767, 1, 1), SQL_C_CHAR, 16, 1, 11, Text("32767-01-01")},
        {"year minus one", SQL_DATE, 6, Date(-1, 2, 3), SQL_C_CHAR, 16, 1, 10, Text("-001-02-03")},
        {"smallest year", SQL_DATE, 6, Date(-32768, 2, 3), SQL_C_CHAR, 16, 1, 12, Text("-32768-02-03")},
        {"month and day zero", SQL_DATE, 6, Date(2024, 0, 0), SQL_C_CHAR, 16, 1, 10, Text("2024-00-00")},
        {"three-digit month", SQL_DATE, 6, Date(2024, 100, 7), SQL_C_CHAR, 16, 1, 11, Text("2024-100-07")},
        {"midnight", SQL_TIME, 6, Time(0, 0, 0), SQL_C_CHAR, 16, 1, 8, Text("00:00:00")},
        {"last second", SQL_TIME, 6, Time(23, 59, 59), SQL_C_CHAR, 16, 1, 8, Text("23:59:59")},
        {"hour beyond the day", SQL_TIME, 6, Time(65535, 5, 6), SQL_C_CHAR, 16, 1, 11, Text("65535:05:06")},
        {"timestamp year zero", SQL_TIMESTAMP, 16, Timestamp(0, 1, 2, 3, 4, 5, 0), SQL_C_CHAR, 32, 1, 19,
         Text("0000-01-02 03:04:05")},
        {"timestamp negative year", SQL_TIMESTAMP, 16, Timestamp(-12, 1, 2, 3, 4, 5, 0), SQL_C_CHAR, 32, 1,
         19, Text("-012-01-02 03:04:05")},
    });
}

// Integer texts at every change of digit count, both signs and the ends of each width, against
// the standard library's text of the same number.
TEST(ResultConvert, IntegerTextsAtEveryDigitCount) {
    // The ends of the 32-bit range are listed by hand because the powers of ten below reach only
    // 1000000001.
    std::vector<int64_t> values = {0, INT32_MIN, INT32_MAX, INT32_MIN + 1};
    // For p = 10 this adds 9, 10 and 11 with both signs. Zero comes up several times, which only
    // repeats a case.
    for (int64_t p = 1; p <= 1000000000; p *= 10)
        for (int64_t v : {p - 1, p, p + 1})
            for (int64_t s : {1, -1})
                values.push_back(s * v);
    std::vector<Case> cases;
    std::vector<std::string> names;
    // Short strings keep their characters inside the string object, so growing the vector would
    // move them and leave the pointers in the cases dangling. The count is an upper bound: at most
    // three names for each value, one per integer type, and four for the ends added afterwards. A
    // further type or end value has to raise it.
    names.reserve(values.size() * 3 + 4); // the cases keep pointers to these names
    for (int64_t v : values) {
        const std::string text = std::to_string(v);
        const auto n = static_cast<int32_t>(text.size());
        // Adds one case whose buffer has just room for the text and its terminator. The name
        // carries the SQL type's number, since the same text is tested for up to three types. The
        // vector of cases may reallocate freely, as nothing points into it.
        auto add = [&](int32_t sql_type, uint32_t width, Bytes value) {
            names.push_back(std::to_string(sql_type) + " " + text);
            cases.push_back({names.back().c_str(), sql_type, width, std::move(value), SQL_C_CHAR, n + 1, 1, n,
                             Text(text)});
        };
        // Holds for each value listed so far; it keeps the cast below from changing a number if a
        // wider one is added.
        if (v >= INT32_MIN && v <= INT32_MAX)
            add(SQL_INTEGER, 4, I32(static_cast<int32_t>(v)));
        // The tests are independent, so one value can feed several columns: 100 runs as INTEGER,
        // SMALLINT and TINYINT, 1000 as the first two, 100000 as INTEGER only.
        if (v >= INT16_MIN && v <= INT16_MAX)
            add(SQL_SMALLINT, 2, I16(static_cast<int16_t>(v)));
        if (v >= INT8_MIN && v <= INT8_MAX)
            add(SQL_TINYINT, 1, I8(static_cast<int8_t>(v)));
    }
    // 32767, 127 and their negative counterparts are not next to a power of ten, so the loop above
    // misses them. The second member is the width in bytes and also selects the type: 2 for
    // SMALLINT, 1 for TINYINT.
    for (auto [v, w] :
         {std::pair<int64_t, uint32_t>{INT16_MIN, 2}, {INT16_MAX, 2}, {INT8_MIN, 1}, {INT8_MAX, 1}}) {
        const std::string text = std::to_string(v);
        const auto n = static_cast<int32_t>(text.size());
        // Uses the last four reserved places, so the vector still does not grow.
        names.push_back("end " + text);
        cases.push_back({names.back().c_str(), w == 2 ? SQL_SMALLINT : SQL_TINYINT, w,
                         w == 2 ? I16(static_cast<int16_t>(v)) : I8(static_cast<int8_t>(v)), SQL_C_CHAR,
                         n + 1, 1, n, Text(text)});
    }
    // Runs once everything is collected, while the names the cases point to are still alive in
    // this scope.
    RunCases(cases);
}

} // namespace
} // namespace results_test
