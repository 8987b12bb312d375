// Decimal comparison, addition with its carries, borrows, guard digit and exponent limits, sign,
// negation, and the fatal stop for null operands.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

#include "decimal_support.h"
#include "report/decimal/decimal.h"

namespace {

using rpt::Decimal;
using rpt_test::bytes_of;
using rpt_test::dec;

TEST(DecimalCompare, SignsZerosAndNulls) {
    const Decimal two = dec(1, 1, {2}), minus_three = dec(1, 0, {3});
    const Decimal small = dec(0, 1, {5}), minus_small = dec(0, 0, {5});
    // In dec(exponent, sign, digits) the digits are base 100 and follow the point, so {5} is 5 at
    // exponent 1 and 500 at exponent 2. This pair differs in the exponent alone, which must count
    // before the digits do; for the negative pair the order is reversed.
    const Decimal five = dec(1, 1, {5}), five_hundred = dec(2, 1, {5});
    const Decimal minus_five = dec(1, 0, {5}), minus_five_hundred = dec(2, 0, {5});
    // 1234.50 and 1234.60 share sign and exponent, so only the third digit decides.
    const Decimal a = dec(2, 1, {12, 34, 50}), b = dec(2, 1, {12, 34, 60});
    const Decimal na = dec(2, 0, {12, 34, 50}), nb = dec(2, 0, {12, 34, 60});
    Decimal stale = dec(1, 1, {5});
    stale.digits[1] = 77; // past count: ignored
    // A zero with the negative sign must still compare equal to DEC_ZERO.
    const Decimal negative_zero = dec(0, 0, {});
    // The result is 1, 0 or -1 for greater, equal or less, and -2 as soon as either operand is
    // null, even when both are. A caller testing only for a negative result would therefore take
    // null for less.
    const struct {
        Decimal a, b;
        int result;
    } cases[] = {
        {two, minus_three, 1},
        {minus_three, two, -1},
        {rpt::DEC_NULL, rpt::DEC_ZERO, -2},
        {rpt::DEC_ZERO, rpt::DEC_NULL, -2},
        {rpt::DEC_NULL, rpt::DEC_NULL, -2},
        {rpt::DEC_ZERO, rpt::DEC_ZERO, 0},
        {rpt::DEC_ZERO, negative_zero, 0},
        {rpt::DEC_ZERO, small, -1},
        {small, rpt::DEC_ZERO, 1},
        {rpt::DEC_ZERO, minus_small, 1},
        {minus_small, rpt::DEC_ZERO, -1},
        {rpt::DEC_ZERO, dec(-5, 1, {1}), -1},
        {five, five_hundred, -1},
        {minus_five, minus_five_hundred, 1},
        {a, b, -1},
        {b, a, 1},
        {na, nb, 1},
        {a, a, 0},
        {stale, five, 0},
        {rpt::DEC_LARGEST, rpt::DEC_INT_MAX, 1},
        {rpt::DEC_INT_MIN, rpt::DEC_INT_MAX, -1},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(rpt::deccmp(cases[i].a, cases[i].b), cases[i].result) << "case " << i;
}

// The sum is compared even when rc is not 0, because decadd_core also fills its output on overflow
// and underflow.
struct AddCase {
    const char* what;
    Decimal a, b;
    int rc;
    Decimal sum;
};

TEST(DecimalAdd, CarriesBorrowsGuardDigitAndLimits) {
    // This is 10^14 - 0.01, the largest value below 10^14 that eight base-100 digits can hold.
    const Decimal nines8 = dec(7, 1, {99, 99, 99, 99, 99, 99, 99, 99});
    // With eight digits kept, a ninth serves as the guard: at exponent 8 the last kept digit
    // counts units, so adding 0.50 rounds up to one more unit and 0.49 is lost. At the limits the
    // exponent is held in range: 99 + 1 at exponent 63 would need 64, so the result keeps digit 1
    // at exponent 63 and returns -1200. The underflow case cancels the first digit, would need
    // exponent -65, and stays at -64 with -1201. A null operand is no error here: it gives
    // DEC_NULL and 0.
    const AddCase cases[] = {
        {"carry into a new digit", dec(1, 1, {99}), dec(1, 1, {1}), 0, dec(2, 1, {1})},
        {"carry through digits", dec(2, 1, {9, 99}), dec(1, 1, {1}), 0, dec(2, 1, {10})},
        {"borrow to fewer digits", dec(2, 1, {1}), dec(1, 0, {1}), 0, dec(1, 1, {99})},
        {"borrow below one", dec(1, 1, {1}), dec(0, 0, {1}), 0, dec(0, 1, {99})},
        {"larger negative wins the sign", dec(1, 1, {1}), dec(1, 0, {3}), 0, dec(1, 0, {2})},
        {"equal opposite give zero", dec(2, 0, {12, 34}), dec(2, 1, {12, 34}), 0, rpt::DEC_ZERO},
        {"zero operand", rpt::DEC_ZERO, dec(1, 0, {7}), 0, dec(1, 0, {7})},
        {"zero second operand", dec(1, 0, {7}), rpt::DEC_ZERO, 0, dec(1, 0, {7})},
        // 10^14 - 0.005 + 0.005 rounds on the guard digit through eight 99s.
        {"guard rounds through nines", nines8, dec(-1, 1, {50}), 0, dec(8, 1, {1})},
        {"guard digit 50 rounds up", dec(8, 1, {1}), dec(0, 1, {50}), 0, dec(8, 1, {1, 0, 0, 0, 0, 0, 0, 1})},
        {"guard digit 49 is dropped", dec(8, 1, {1}), dec(0, 1, {49}), 0, dec(8, 1, {1})},
        {"gap of 8 borrows through", dec(8, 1, {1}), dec(0, 0, {1}), 0, nines8},
        {"gap of 9 leaves the larger", dec(8, 1, {1}), dec(-1, 1, {99}), 0, dec(8, 1, {1})},
        {"gap of 9, smaller first", dec(-1, 0, {99}), dec(8, 0, {1}), 0, dec(8, 0, {1})},
        // 99.99999999999999 + 0.5: a carry pushes the eighth digit into the guard, which rounds.
        {"carry then guard", dec(1, 1, {99, 99, 99, 99, 99, 99, 99, 99}), dec(0, 1, {50}), 0,
         dec(2, 1, {1, 0, 50})},
        {"overflow", dec(63, 1, {99}), dec(63, 1, {1}), -1200, dec(63, 1, {1})},
        {"overflow of the largest", rpt::DEC_LARGEST, rpt::DEC_LARGEST, -1200,
         dec(63, 1, {1, 99, 99, 99, 99, 99, 99, 98})},
        {"underflow", dec(-64, 1, {1, 1}), dec(-64, 0, {1}), -1201, dec(-64, 1, {1})},
        {"null operand", rpt::DEC_NULL, dec(1, 1, {1}), 0, rpt::DEC_NULL},
        {"null second operand", dec(1, 1, {1}), rpt::DEC_NULL, 0, rpt::DEC_NULL},
    };
    for (const AddCase& c : cases) {
        Decimal out;
        // The fill pattern makes any compared byte that decadd_core leaves unwritten show up as a
        // difference, unused digits included.
        std::memset(&out, 0xEE, sizeof out);
        EXPECT_EQ(rpt::decadd_core(c.a, c.b, &out), c.rc) << c.what;
        EXPECT_EQ(bytes_of(out), bytes_of(c.sum)) << c.what;
    }
}

TEST(DecimalNormalise, CarryShiftsAndZeroIsCanonical) {
    Decimal out;
    // The input has nine digits, the eight to keep and the guard. If all are zero and there is no
    // carry, the given exponent 5 and negative sign are discarded in favour of the one canonical
    // zero.
    const uint8_t zeros[9] = {};
    EXPECT_EQ(rpt::dec_normalise(5, rpt::DEC_NEGATIVE, 0, zeros, &out), 0);
    EXPECT_EQ(bytes_of(out), bytes_of(rpt::DEC_ZERO));
    const uint8_t full[9] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    // The carry becomes the first digit and moves the others right, raising the exponent from 3 to
    // 4. Now 80 is the guard and rounds 70 up to 71, while 90 drops out.
    EXPECT_EQ(rpt::dec_normalise(3, rpt::DEC_POSITIVE, 1, full, &out), 0);
    EXPECT_EQ(bytes_of(out), bytes_of(dec(4, 1, {1, 10, 20, 30, 40, 50, 60, 71})));
    const uint8_t leading[9] = {0, 0, 5, 0, 0, 0, 0, 0, 0};
    // Removing two leading zeros would lower the exponent from -63 to -65. It is held at -64 and
    // -1201 reports the underflow, with the digit 5 still delivered.
    EXPECT_EQ(rpt::dec_normalise(-63, rpt::DEC_POSITIVE, 0, leading, &out), -1201);
    EXPECT_EQ(bytes_of(out), bytes_of(dec(-64, 1, {5})));
}

TEST(DecimalSign, SignAndNegation) {
    EXPECT_EQ(rpt::dec_sign(dec(1, 1, {5})), 1);
    EXPECT_EQ(rpt::dec_sign(dec(1, 0, {5})), -1);
    EXPECT_EQ(rpt::dec_sign(rpt::DEC_ZERO), 0);
    Decimal out;
    rpt::dec_negate(dec(2, 1, {12, 34}), &out);
    EXPECT_EQ(bytes_of(out), bytes_of(dec(2, 0, {12, 34})));
    // Operand and result may be the same object, so negation has to work in place.
    rpt::dec_negate(out, &out);
    EXPECT_EQ(bytes_of(out), bytes_of(dec(2, 1, {12, 34})));
    // Negating zero must not set a negative sign, or the bytes would no longer match DEC_ZERO.
    rpt::dec_negate(rpt::DEC_ZERO, &out);
    EXPECT_EQ(bytes_of(out), bytes_of(rpt::DEC_ZERO));
}

using DecimalDeathTest = ::testing::Test;

TEST_F(DecimalDeathTest, NullOperandsStopTheProcess) {
    // EXPECT_DEATH matches this pattern against the error output of a child process, so the test
    // itself survives. Source file and line are left open because each function reports its own
    // place; the code is -2 in all five null cases.
    const char* expected = "fatal math error cc #-2.file = .*decimal_[a-z]+\\.cpp, line = [0-9]+";
    double d = 0;
    int32_t i = 0;
    Decimal out;
    EXPECT_DEATH(rpt::dec_to_double(rpt::DEC_NULL, &d), expected);
    EXPECT_DEATH(rpt::dec_to_int(rpt::DEC_NULL, &i), expected);
    EXPECT_DEATH(rpt::dec_to_ascii(rpt::DEC_NULL, 5), expected);
    EXPECT_DEATH(rpt::dec_sign(rpt::DEC_NULL), expected);
    EXPECT_DEATH(rpt::dec_negate(rpt::DEC_NULL, &out), expected);
    // Called directly, math_fatal must print exactly the code, file and line it was given.
    EXPECT_DEATH(rpt::math_fatal(-1234, "calc.cpp", 77),
                 "fatal math error cc #-1234.file = calc.cpp, line = 77");
}

} // namespace
