// Decimal conversions: exact encodings of doubles, round trips, integers, text in both forms and
// the rounded digit strings of both modes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "decimal_support.h"
#include "report/decimal/decimal.h"

namespace {

using rpt::Decimal;
using rpt_test::bytes_of;
using rpt_test::dec;
using rpt_test::DecBytes;

// Each digit byte holds two decimal digits, and the first one weighs 100 to the power of the
// exponent minus one. So 1234.5 is exponent 2 with 12, 34, 50, read as 12 * 100 + 34 + 0.50, and
// 0.05 is exponent 0 with the single digit 5. The sign byte is 1 for zero and positive values and
// 0 for negative ones.
struct EncodingCase {
    double x;
    // 0 when the value itself was stored, 23 when it was out of range and a substitute was stored
    // instead. The bytes are compared in both cases.
    int rc;
    DecBytes bytes; // exponent little-endian, sign, count, eight digits
};

// Fifteen significant decimal digits survive, so 1.0 / 3 ends in 30 after seven 33s. Trailing zero
// digits are not counted: 1e14 is exponent 8 with the one digit 1. The exponent runs from -64
// (0xC0) to 63 (0x3F), which puts 1e-130 just inside and 1e126 just outside. Too large a magnitude
// becomes the largest value with the sign kept; too small a one, or a NaN, becomes plain zero with
// the positive sign byte.
TEST(DecimalFromDouble, ExactEncodings) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const EncodingCase cases[] = {
        {0.0, 0, {0x00, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {-0.0, 0, {0x00, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {1, 0, {0x01, 0x00, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}},
        {-1, 0, {0x01, 0x00, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0}},
        {100, 0, {0x02, 0x00, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}},
        {1234.5, 0, {0x02, 0x00, 1, 3, 12, 34, 50, 0, 0, 0, 0, 0}},
        {0.05, 0, {0x00, 0x00, 1, 1, 5, 0, 0, 0, 0, 0, 0, 0}},
        {0.1, 0, {0x00, 0x00, 1, 1, 10, 0, 0, 0, 0, 0, 0, 0}},
        {1.0 / 3, 0, {0x00, 0x00, 1, 8, 33, 33, 33, 33, 33, 33, 33, 30}},
        {1e14, 0, {0x08, 0x00, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}},
        {1e-10, 0, {0xFC, 0xFF, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}},
        {2147483647, 0, {0x05, 0x00, 1, 5, 21, 47, 48, 36, 47, 0, 0, 0}},
        {-2147483648.0, 0, {0x05, 0x00, 0, 5, 21, 47, 48, 36, 48, 0, 0, 0}},
        {123456789012345, 0, {0x08, 0x00, 1, 8, 1, 23, 45, 67, 89, 1, 23, 45}},
        {0.123456789012345, 0, {0x00, 0x00, 1, 8, 12, 34, 56, 78, 90, 12, 34, 50}},
        {-98765.4321098765, 0, {0x03, 0x00, 0, 8, 9, 87, 65, 43, 21, 9, 87, 65}},
        {9.9e125, 0, {0x3F, 0x00, 1, 1, 99, 0, 0, 0, 0, 0, 0, 0}},
        {1e-128, 0, {0xC1, 0xFF, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}},
        {1e-129, 0, {0xC0, 0xFF, 1, 1, 10, 0, 0, 0, 0, 0, 0, 0}},
        {1e-130, 0, {0xC0, 0xFF, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}},
        // Out of range: the substitutes with result 23.
        {1e126, 23, {0x3F, 0x00, 1, 7, 99, 99, 99, 99, 99, 99, 99, 0}},
        {-1e200, 23, {0x3F, 0x00, 0, 7, 99, 99, 99, 99, 99, 99, 99, 0}},
        {inf, 23, {0x3F, 0x00, 1, 7, 99, 99, 99, 99, 99, 99, 99, 0}},
        {-inf, 23, {0x3F, 0x00, 0, 7, 99, 99, 99, 99, 99, 99, 99, 0}},
        {1e-131, 23, {0x00, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {-5e-324, 23, {0x00, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {nan, 23, {0x00, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const EncodingCase& c : cases) {
        Decimal d;
        // The filler makes every byte the conversion fails to write show up in the comparison,
        // including the unused digits after the count, which must be zero.
        std::memset(&d, 0xEE, sizeof d);
        EXPECT_EQ(rpt::dec_from_double(c.x, &d), c.rc) << c.x;
        EXPECT_EQ(bytes_of(d), c.bytes) << c.x;
    }
}

// Null and zero differ only in the sign byte, 255 against 1, so code that looks at the count alone
// cannot tell them apart. The integer limits differ only in the sign and the last digit: 21, 47,
// 48, 36, 47 at exponent 5 is 2147483647.
TEST(DecimalFromDouble, ConstantsHaveTheirEncodings) {
    EXPECT_EQ(bytes_of(rpt::DEC_ZERO), (DecBytes{0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(bytes_of(rpt::DEC_NULL), (DecBytes{0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(bytes_of(rpt::DEC_INT_MAX), (DecBytes{5, 0, 1, 5, 21, 47, 48, 36, 47, 0, 0, 0}));
    EXPECT_EQ(bytes_of(rpt::DEC_INT_MIN), (DecBytes{5, 0, 0, 5, 21, 47, 48, 36, 48, 0, 0, 0}));
}

// The values have at most fourteen significant digits, which is what the way back to a double
// keeps. That is why the result can be compared for exact equality rather than with a tolerance.
TEST(DecimalToDouble, RoundTripsOfFourteenDigitValues) {
    const double values[] = {1,
                             -1,
                             0.1,
                             1234.5,
                             -0.000123,
                             2147483647,
                             1e-100,
                             1e100,
                             9.9e125,
                             1e-130,
                             12345678901234.0,
                             0.5,
                             -7.25,
                             3.1415926535898,
                             6.02214076e23,
                             -1.602176634e-19};
    for (double x : values) {
        Decimal d;
        ASSERT_EQ(rpt::dec_from_double(x, &d), 0) << x;
        double back = 0;
        rpt::dec_to_double(d, &back);
        EXPECT_EQ(back, x);
        // Converting the result once more checks that the bytes are stable as well, not just the
        // double.
        Decimal again;
        ASSERT_EQ(rpt::dec_from_double(back, &again), 0);
        EXPECT_EQ(bytes_of(again), bytes_of(d)) << x;
    }
}

// The decimal itself holds all fifteen digits; the last one is lost on the way back to a double.
// 123456789012345 has a 5 in fifteenth place, so the fourteenth digit goes up from 4 to 5 and a
// zero follows it.
TEST(DecimalToDouble, FifteenDigitsComeBackRoundedToFourteen) {
    Decimal d;
    ASSERT_EQ(rpt::dec_from_double(123456789012345, &d), 0);
    double back = 0;
    rpt::dec_to_double(d, &back);
    EXPECT_EQ(back, 123456789012350.0);
    rpt::dec_to_double(rpt::DEC_ZERO, &back);
    EXPECT_EQ(back, 0.0);
    rpt::dec_to_double(rpt::DEC_LARGEST, &back);
    EXPECT_EQ(back, 9.9999999999999e125);
}

TEST(DecimalToDouble, RoundingPastTheLargestExponentKeepsTheValue) {
    // Eight digits at exponent 63 are a decimal, but their 14-digit rounding needs exponent 64.
    Decimal d;
    ASSERT_EQ(rpt::dec_from_double(9.99999999999999e125, &d), 0);
    EXPECT_EQ(bytes_of(d), (DecBytes{0x3F, 0x00, 1, 8, 99, 99, 99, 99, 99, 99, 99, 90}));
    // The fifteen nines round up to 1e126, a value dec_from_double would refuse with 23. At this
    // edge a double that came out of a decimal cannot be turned into one again.
    double back = 0;
    rpt::dec_to_double(d, &back);
    EXPECT_EQ(back, 1e126);
    // Source and destination are the same object here, so dec_negate has to work in place.
    rpt::dec_negate(d, &d);
    rpt::dec_to_double(d, &back);
    EXPECT_EQ(back, -1e126);
}

// The fraction is cut off towards zero, so 7.90 gives 7 and -7.90 gives -7. A value that does not
// fit returns 20 and stores the limit on its own side: 30 at exponent 5 is 3000000000 and becomes
// INT32_MAX. The limits are not symmetric, since 2147483648 is too large while -2147483648 still
// fits.
TEST(DecimalToInt, TruncatesAndClampsToThirtyTwoBits) {
    const struct {
        Decimal d;
        int rc;
        int32_t value;
    } cases[] = {
        {dec(1, 0, {7, 90}), 0, -7},
        {dec(1, 1, {7, 90}), 0, 7},
        {dec(5, 1, {30}), 20, INT32_MAX},
        {dec(5, 0, {30}), 20, INT32_MIN},
        {rpt::DEC_INT_MAX, 0, INT32_MAX},
        {rpt::DEC_INT_MIN, 0, INT32_MIN},
        {dec(5, 1, {21, 47, 48, 36, 48}), 20, INT32_MAX},
        {dec(5, 0, {21, 47, 48, 36, 49}), 20, INT32_MIN},
        {dec(6, 1, {1}), 20, INT32_MAX},
        {rpt::DEC_LARGEST, 20, INT32_MAX},
        {dec(3, 1, {1, 23, 45}), 0, 12345},
        {dec(2, 1, {1}), 0, 100},
        {dec(0, 1, {50}), 0, 0},
        {dec(-3, 0, {99}), 0, 0},
        {rpt::DEC_ZERO, 0, 0},
    };
    for (const auto& c : cases) {
        // A start value that no case expects shows that the result is stored every time, for zero
        // and for the clamped values too.
        int32_t v = 12;
        EXPECT_EQ(rpt::dec_to_int(c.d, &v), c.rc) << c.value;
        EXPECT_EQ(v, c.value);
    }
}

struct TextCase {
    Decimal d;
    // Number of significant digits wanted; zero or a negative number gives an empty text.
    int n;
    const char* text;
};

// Rounding is half away from zero on the decimal digits: 2.50 to one digit is 3, -2.50 is -3 and
// 2.49 is 2. The fixed form of a value below one needs its leading zeros and its digits to fit in
// n places after the point. 0.000123 takes six places, so n = 6 prints it as it is and n = 5 turns
// to 1.23E-04.
TEST(DecimalToAscii, EdgeCases) {
    const TextCase cases[] = {
        {dec(2, 1, {12, 34, 50}), 15, "1234.5"},
        {dec(2, 1, {1}), 15, "100"},
        {dec(-1, 1, {10}), 15, "0.001"},
        {dec(11, 1, {1, 50}), 15, "1.5E+20"},
        {dec(11, 0, {1, 50}), 15, "-1.5E+20"},
        {dec(-9, 1, {1}), 15, "1E-20"},
        {dec(1, 1, {2, 50}), 1, "3"},
        {dec(1, 0, {2, 50}), 1, "-3"},
        {dec(1, 1, {2, 49}), 1, "2"},
        {rpt::DEC_ZERO, 15, "0"},
        {dec(2, 1, {12, 34, 50}), 0, ""},
        {dec(2, 1, {12, 34, 50}), -4, ""},
        // Small values switch to the exponent form when the leading zeros do not fit.
        {dec(-1, 1, {1, 23}), 6, "0.000123"},
        {dec(-1, 1, {1, 23}), 5, "1.23E-04"},
        {dec(-1, 1, {1, 23}), 2, "1.2E-04"},
        {rpt::DEC_LARGEST, 15, "9.9999999999999E+125"},
        {dec(-64, 1, {1}), 15, "1E-130"},
        // Rounding the largest value to three digits overflows: no text.
        {rpt::DEC_LARGEST, 3, ""},
        {dec(1, 1, {99, 95}), 3, "100"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(rpt::dec_to_ascii(c.d, c.n), c.text) << c.text;
}

TEST(DecimalToAscii, OneToFifteenDigitsInBothForms) {
    // 1234567.89012345: exponent form while fewer digits than the integer part are wanted.
    const Decimal d = dec(4, 1, {1, 23, 45, 67, 89, 1, 23, 45});
    // Entry n - 1 is the text for n digits. The integer part has seven digits, so the fixed form
    // starts at n = 7. Nine and ten digits give the same text because the tenth digit is a zero
    // and trailing zeros are dropped.
    const char* expected[] = {"1E+06",          "1.2E+06",         "1.23E+06",        "1.235E+06",
                              "1.2346E+06",     "1.23457E+06",     "1234568",         "1234567.9",
                              "1234567.89",     "1234567.89",      "1234567.8901",    "1234567.89012",
                              "1234567.890123", "1234567.8901235", "1234567.89012345"};
    for (int n = 1; n <= 15; ++n)
        EXPECT_EQ(rpt::dec_to_ascii(d, n), expected[n - 1]) << n;
    // The minus sign is not counted among the n digits, and the magnitude rounds just as it does
    // for the positive value.
    Decimal neg;
    rpt::dec_negate(d, &neg);
    EXPECT_EQ(rpt::dec_to_ascii(neg, 4), "-1.235E+06");
    EXPECT_EQ(rpt::dec_to_ascii(neg, 9), "-1234567.89");
    // 0.0123456789012345: below one the exponent form is taken when all n digits are needed, the
    // fixed form when trailing zeros were dropped.
    const Decimal small = dec(0, 1, {1, 23, 45, 67, 89, 1, 23, 45});
    // Only n = 10 takes the fixed form. Its tenth digit is a zero and is dropped, which leaves
    // nine digits behind one leading zero, ten places in all, and these fit. With n = 9 the same
    // nine digits still need ten places, so the exponent form is used.
    const char* small_expected[] = {"1E-02",
                                    "1.2E-02",
                                    "1.23E-02",
                                    "1.235E-02",
                                    "1.2346E-02",
                                    "1.23457E-02",
                                    "1.234568E-02",
                                    "1.2345679E-02",
                                    "1.23456789E-02",
                                    "0.0123456789",
                                    "1.2345678901E-02",
                                    "1.23456789012E-02",
                                    "1.234567890123E-02",
                                    "1.2345678901235E-02",
                                    "1.23456789012345E-02"};
    for (int n = 1; n <= 15; ++n)
        EXPECT_EQ(rpt::dec_to_ascii(small, n), small_expected[n - 1]) << n;
}

TEST(DecimalDigits, SignificantDigitsMode) {
    int p = -99;
    bool neg = true;
    EXPECT_STREQ(rpt::dec_digits(dec(2, 1, {12, 34, 50}), 3, &p, &neg, 0), "123");
    EXPECT_EQ(p, 4);
    EXPECT_FALSE(neg);
    EXPECT_STREQ(rpt::dec_digits(dec(2, 1, {12, 34, 50}), 4, &p, &neg, 0), "1235");
    // Trailing zeros are filled up to the requested count here, whereas dec_to_ascii drops them.
    EXPECT_STREQ(rpt::dec_digits(dec(2, 1, {12, 34, 50}), 8, &p, &neg, 0), "12345000");
    EXPECT_STREQ(rpt::dec_digits(dec(1, 0, {2, 50}), 1, &p, &neg, 0), "3");
    EXPECT_EQ(p, 1);
    EXPECT_TRUE(neg);
    // A carry out of the first digit moves the point.
    EXPECT_STREQ(rpt::dec_digits(dec(1, 1, {99, 95}), 3, &p, &neg, 0), "100");
    EXPECT_EQ(p, 3);
    EXPECT_STREQ(rpt::dec_digits(dec(-1, 1, {10}), 2, &p, &neg, 0), "10");
    EXPECT_EQ(p, -2);
    // At most 151 digits, the ones past the value '0'.
    const std::string many = rpt::dec_digits(dec(1, 1, {7}), 400, &p, &neg, 0);
    EXPECT_EQ(many, "7" + std::string(150, '0'));
}

// With a last argument of 1 the count means places after the point, so the text is p plus count
// digits long. 1234.5 to two places has 4 + 2 digits, "123450". For 0.001 to one place the sum is
// -2 + 1, below zero, and the text is empty.
TEST(DecimalDigits, DigitsAfterThePointMode) {
    int p = -99;
    bool neg = true;
    EXPECT_STREQ(rpt::dec_digits(dec(2, 1, {12, 34, 50}), 0, &p, &neg, 1), "1235");
    EXPECT_EQ(p, 4);
    EXPECT_STREQ(rpt::dec_digits(dec(2, 1, {12, 34, 50}), 2, &p, &neg, 1), "123450");
    EXPECT_STREQ(rpt::dec_digits(dec(2, 0, {12, 34, 56}), 1, &p, &neg, 1), "12346");
    EXPECT_TRUE(neg);
    // 99.95 to one place is 100.0: four digits once the point has moved.
    EXPECT_STREQ(rpt::dec_digits(dec(1, 1, {99, 95}), 1, &p, &neg, 1), "1000");
    EXPECT_EQ(p, 3);
    EXPECT_STREQ(rpt::dec_digits(dec(0, 1, {12, 34}), 3, &p, &neg, 1), "123");
    EXPECT_EQ(p, 0);
    // The point lies before the wanted digits end: nothing.
    EXPECT_STREQ(rpt::dec_digits(dec(-1, 1, {10}), 1, &p, &neg, 1), "");
}

// When there is nothing to give, p and neg are left as they were, so a caller must not read them
// after an empty result of this kind. The start values -99 and true are there to show it.
TEST(DecimalDigits, NullAndNegativeCountsGiveNothing) {
    int p = -99;
    bool neg = true;
    EXPECT_STREQ(rpt::dec_digits(rpt::DEC_NULL, 5, &p, &neg, 0), "");
    EXPECT_EQ(p, -99);
    EXPECT_TRUE(neg);
    EXPECT_STREQ(rpt::dec_digits(dec(1, 1, {5}), -1, &p, &neg, 0), "");
    EXPECT_STREQ(rpt::dec_digits(dec(1, 1, {5}), -1, &p, &neg, 1), "");
    EXPECT_EQ(p, -99);
}

} // namespace

namespace {

// A caller's bytes need not form a decimal: the check says so, and the routines stay inside the
// twelve bytes and their text buffers whatever the bytes are.
TEST(DecimalCallerBytes, ValidityAndBoundedResults) {
    Decimal long_count = dec(1, 1, {1, 1, 1, 1, 1, 1, 1, 1});
    // The count is set by hand because dec() counts the digits it stores. It now claims 200 digits
    // where the decimal has room for eight.
    long_count.count = 200;
    Decimal bad_sign = dec(1, 7, {5});
    Decimal big_digit = dec(1, 1, {100});
    // These are the extreme values of the 16-bit exponent, far outside the valid -64 to 63. They
    // check that the exponent arithmetic does not wrap: 1 at exponent 32767 is 100 to the power
    // 32766, printed as 1E+65532.
    const Decimal high = dec(32767, 1, {1});
    const Decimal low = dec(-32768, 0, {1});
    EXPECT_TRUE(rpt::dec_is_valid(rpt::DEC_NULL));
    EXPECT_TRUE(rpt::dec_is_valid(rpt::DEC_LARGEST));
    EXPECT_TRUE(rpt::dec_is_valid(dec(-64, 0, {1, 99})));
    EXPECT_FALSE(rpt::dec_is_valid(long_count));
    EXPECT_FALSE(rpt::dec_is_valid(bad_sign));
    EXPECT_FALSE(rpt::dec_is_valid(big_digit));
    EXPECT_FALSE(rpt::dec_is_valid(high));
    EXPECT_FALSE(rpt::dec_is_valid(low));
    // 64 and -65 are the first exponents past either end of the valid range.
    EXPECT_FALSE(rpt::dec_is_valid(dec(64, 1, {1})));
    EXPECT_FALSE(rpt::dec_is_valid(dec(-65, 1, {1})));

    EXPECT_EQ(rpt::dec_to_ascii(long_count, 15), "1.01010101010101");
    EXPECT_EQ(rpt::dec_to_ascii(high, 15), "1E+65532");
    EXPECT_EQ(rpt::dec_to_ascii(low, 15), "-1E-65538");
    EXPECT_EQ(rpt::dec_to_ascii(high, 100000), "1E+65532");
    int p = 0;
    bool neg = false;
    // The limit of 151 digits also holds when both the stored count and the requested one are far
    // too large.
    EXPECT_EQ(std::string(rpt::dec_digits(long_count, 1000, &p, &neg, 1)).size(), 151u);
    Decimal sum;
    // The addition and the comparison treat the oversized count as eight: the sum is 2 in each of
    // the eight digits, and the value equals the one with a true count of eight.
    EXPECT_EQ(rpt::decadd_core(long_count, long_count, &sum), 0);
    EXPECT_EQ(bytes_of(sum), bytes_of(dec(1, 1, {2, 2, 2, 2, 2, 2, 2, 2})));
    EXPECT_EQ(rpt::deccmp(long_count, dec(1, 1, {1, 1, 1, 1, 1, 1, 1, 1})), 0);
    int32_t i = 0;
    EXPECT_EQ(rpt::dec_to_int(high, &i), 20);
    EXPECT_EQ(i, INT32_MAX);
}

} // namespace
