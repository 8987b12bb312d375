// Decimal texts of doubles (14 significant digits, no exponent), the column factory and display
// sizes, and the same texts and numbers under a decimal-comma locale; whole texts of every short
// length copied into a buffer exactly, with their terminator and nothing after it.
#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver/results/result_column.h"
#include "driver/results/result_fixture.h"
#include "driver/results/value_copy.h"
#include "support/german_locale.h"

namespace results_test {
namespace {

using namespace vrexdrv;

std::string Decimal(double v, int& integer_chars) {
    char field[kDecimalTextField];
    const size_t n = ResultColumn::ConvertDoubleToString(v, field, sizeof field, integer_chars);
    EXPECT_EQ(n, std::string(field).size());
    return field;
}

TEST(ResultDecimalText, FourteenDigitsWithoutExponent) {
    struct Case {
        double value;
        const char* text;
        int integer_chars;
    };
    const Case cases[] = {
        {123.45, "123.45", 3},
        {100, "100", 3},
        {0.000125, "0.000125", 1},
        {1e20, "100000000000000000000", 21},
        {1.0 / 3, "0.33333333333333", 1},
        {-2.5, "-2.5", 2},
        {0.0, "0", 1},
        {-0.0, "0", 1},
        {0.1 + 0.2, "0.3", 1},
        {123456789012345678.0, "123456789012350000", 18},
        {-0.00001, "-0.00001", 2},
        {99999999999999.5, "100000000000000", 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int integer_chars = -1;
        EXPECT_EQ(Decimal(c.value, integer_chars), c.text);
        EXPECT_EQ(integer_chars, c.integer_chars);
    }
}

// The text made the formatter's way: the digits of std::to_chars in scientific form, which every
// value may take, so the quicker route through an exact power of ten must answer the same.
std::string FormattedText(double v, int digits, int& integer_chars) {
    char field[kDecimalTextField];
    if (v == 0.0) {
        DigitsToDecimalText(false, "", 0, 0, field, sizeof field, integer_chars);
        return field;
    }
    char sci[40];
    const char* end =
        std::to_chars(sci, sci + sizeof sci, std::fabs(v), std::chars_format::scientific, digits - 1).ptr;
    std::string mantissa;
    const char* p = sci;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.')
            mantissa += *p;
    int exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);
    DigitsToDecimalText(v < 0, mantissa.data(), mantissa.size(), exponent + 1, field, sizeof field,
                        integer_chars);
    return field;
}

TEST(ResultDecimalText, SameTextAsTheFormatter) {
    std::vector<double> values = {
        // packed decimals with two places, as a server sends them
        0.01, -0.01, 0.05, 1.1, 2.675, 1234.56, -1234.56, 9999999999.99, -9999999999.99, 104949.5,
        // ties at fourteen digits that a double holds exactly, and the numbers beside them
        12345678901234.5, 12345678901235.5, -0.5, 2.5, 0.125, 1.00000000000005, 9.99999999999995,
        // around the powers of ten where the digit count changes
        1e13, 1e14, 1e15, 1e-9, 1e-10, 99999999999999.4, 99999999999999.6, 9.9999999999999e-5,
        // largest and smallest magnitudes, integers beyond the exact powers
        1.7976931348623157e308, 2.2250738585072014e-308, 4.9406564584124654e-324, 9007199254740993.0,
        123456789012345678.0, 1.0 / 3, 2.0 / 3, 0.1 + 0.2};
    for (double v : {1e13, 1e14, 1e15, 1e-9, 1.0, 0.1, 10.0}) {
        values.push_back(std::nextafter(v, 0.0));
        values.push_back(std::nextafter(v, 1e300));
    }
    // splitmix64 for numbers of every size, hundredths and random bits alike.
    uint64_t state = 64;
    auto next = [&state] {
        uint64_t z = (state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    };
    for (int i = 0; i < 20000; ++i) {
        const uint64_t r = next();
        values.push_back(static_cast<double>(static_cast<int64_t>(r % 2000000000000) - 1000000000000) / 100);
        const double unit = static_cast<double>(next() >> 11) / 9007199254740992.0;
        values.push_back(std::ldexp(unit + 0.5, static_cast<int>(r % 120) - 60) * ((r >> 40) % 2 ? 1 : -1));
    }
    int failures = 0;
    for (double v : values) {
        for (int digits : {1, 7, 14, 15, 16, 17}) {
            int fast_chars = -1;
            int formatted_chars = -2;
            char field[kDecimalTextField];
            const size_t n = DoubleToDecimalText(v, digits, field, sizeof field, fast_chars);
            const std::string expected = FormattedText(v, digits, formatted_chars);
            if (field != expected || n != expected.size() || fast_chars != formatted_chars) {
                ADD_FAILURE() << "value " << v << " digits " << digits << ": " << field << " against "
                              << expected;
                if (++failures > 10)
                    return;
            }
        }
    }
}

TEST(ResultDecimalText, ExtremesFitTheField) {
    int integer_chars = 0;
    const std::string big = Decimal(1e300, integer_chars);
    EXPECT_EQ(big, "1" + std::string(300, '0'));
    EXPECT_EQ(integer_chars, 301);
    const std::string tiny = Decimal(-5e-324, integer_chars);
    EXPECT_EQ(tiny.substr(0, 4), "-0.0");
    EXPECT_EQ(tiny.size(), 3u + 323u + 14u); // "-0.", 323 zeros, fourteen digits
    EXPECT_EQ(tiny.substr(tiny.size() - 14), "49406564584125");
    // A short field keeps the start and reports the whole length.
    char field[4];
    EXPECT_EQ(DoubleToDecimalText(123.45, 14, field, sizeof field, integer_chars), 6u);
    EXPECT_STREQ(field, "123");
    // A FLOAT too long for a small work field still goes to SQL_C_CHAR whole.
    Loaded huge(SQL_DOUBLE, F64(1e300), 8);
    const Conversion r = huge.To(SQL_C_CHAR, 400);
    EXPECT_EQ(r.outcome, kConverted);
    EXPECT_EQ(r.length, 301);
    EXPECT_EQ(r.Text(), big);
}

TEST(ResultDecimalText, LocaleDoesNotChangeNumbers) {
    if (!vrex_test::german_locale_available())
        GTEST_SKIP() << "no German locale could be built";
    const std::string before = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, vrex_test::kGermanLocale), nullptr);
    Loaded real(SQL_DOUBLE, F64(1234.5), 8);
    const Conversion text = real.To(SQL_C_CHAR, 16);
    Loaded varchar(SQL_VARCHAR, Text("12.75"));
    const Conversion number = varchar.To(SQL_C_DOUBLE, 8);
    Loaded numeric(SQL_NUMERIC, results_test::Decimal(false, -1, "0000000000000125"), 10);
    const Conversion numeric_text = numeric.To(SQL_C_CHAR, 16);
    std::setlocale(LC_ALL, before.c_str());
    EXPECT_EQ(text.Text(), "1234.5");
    EXPECT_EQ(number.outcome, kConverted);
    EXPECT_EQ(number.buffer, F64(12.75));
    EXPECT_EQ(numeric_text.Text(), "12.5");
}

TEST(ResultColumnFactory, ClassesLengthsAndDisplaySizes) {
    struct Case {
        int32_t sql_type;
        uint32_t length;
        uint32_t precision;
        uint32_t column_length; // the length the column works with
        int32_t display_size;
    };
    const Case cases[] = {
        {SQL_BIT, 1, 1, 1, 1},
        {SQL_TINYINT, 1, 3, 1, 4},
        {SQL_SMALLINT, 2, 5, 2, 6},
        {SQL_INTEGER, 4, 10, 4, 11},
        {SQL_REAL, 4, 7, 4, 13},
        {SQL_FLOAT, 8, 15, 8, 22},
        {SQL_DOUBLE, 8, 15, 8, 22},
        {SQL_BIGINT, 8, 19, 8, 20},
        {SQL_NUMERIC, 10, 12, 10, 14},
        {SQL_CHAR, 7, 7, 7, 7},
        {SQL_VARCHAR, 30, 30, 0, 30},
        {SQL_LONGVARCHAR, 1000, 1000, 0, 1000},
        {SQL_BINARY, 4, 4, 4, 8},
        {SQL_VARBINARY, 255, 255, 0, 510},
        {SQL_LONGVARBINARY, 0x7FFFFFFF, 0, 0, 0x7FFFFFFF},
        {SQL_DATE, 6, 10, 6, 10},
        {SQL_TYPE_DATE, 6, 10, 6, 10},
        {SQL_TIME, 6, 8, 6, 8},
        {SQL_TYPE_TIME, 6, 8, 6, 8},
        {SQL_TIMESTAMP, 16, 19, 16, 19},
        {SQL_TYPE_TIMESTAMP, 16, 19, 16, 19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql_type);
        auto column = MakeColumn(c.sql_type, c.length, c.precision);
        ASSERT_NE(column, nullptr);
        EXPECT_EQ(column->length, c.column_length);
        EXPECT_EQ(column->DisplaySize(), c.display_size);
        EXPECT_EQ(column->SqlType(), c.sql_type);
        EXPECT_STREQ(column->descriptor->columnName.Text(), "C1");
    }
    for (int32_t unsupported : {SQL_DECIMAL, SQL_WCHAR, 0, 99}) {
        ResultElementDescriptor d;
        d.sqlType = unsupported;
        Diag failure = Diag::Count;
        EXPECT_EQ(ResultColumn::Create(d, failure), nullptr);
        EXPECT_EQ(failure, Diag::DataTypeNotSupported);
    }
}

TEST(ResultWholeText, EveryShortLengthCopiedExactly) {
    const std::string source = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (size_t n = 0; n <= 24; ++n) {
        char buffer[40];
        std::memset(buffer, '#', sizeof buffer);
        int32_t length = -1;
        ASSERT_EQ(
            CopyWholeText(buffer, static_cast<int32_t>(n + 1), std::string_view(source).substr(0, n), length),
            kConverted)
            << n;
        EXPECT_EQ(length, static_cast<int32_t>(n));
        EXPECT_EQ(std::string(buffer, n), source.substr(0, n));
        EXPECT_EQ(buffer[n], '\0') << n;
        EXPECT_EQ(std::string(buffer + n + 1, sizeof buffer - n - 1), std::string(sizeof buffer - n - 1, '#'))
            << n;
        // One byte short of the terminator's room: nothing is written.
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(
            CopyWholeText(buffer, static_cast<int32_t>(n), std::string_view(source).substr(0, n), length),
            kNotConverted)
            << n;
        EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '#')) << n;
    }
}

} // namespace
} // namespace results_test
