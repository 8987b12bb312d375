// The language runtime's real numbers: 12-byte decimals of base-100 digits, and the few operations
// the language-runtime host needs on them (conversion from and to double, to a 32-bit integer and to
// text, sign, negation, comparison and addition with its rounding).
//
// Threads: any; dec_digits returns a per-thread buffer that the next call on that thread reuses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rpt {

// The caller's bytes, native byte order. Value = sum of digits[i] x 100^(exponent - 1 - i) for the
// first `count` digits; digits past count are ignored.
struct Decimal {
    int16_t exponent;
    uint8_t sign;
    uint8_t count;
    uint8_t digits[8];
};
static_assert(sizeof(Decimal) == 12, "the caller's decimal is 12 bytes");
static_assert(offsetof(Decimal, exponent) == 0 && offsetof(Decimal, sign) == 2 &&
                  offsetof(Decimal, count) == 3 && offsetof(Decimal, digits) == 4,
              "the caller's field offsets");

inline constexpr uint8_t DEC_NEGATIVE = 0;
inline constexpr uint8_t DEC_POSITIVE = 1;
inline constexpr uint8_t DEC_NULL_SIGN = 255;
inline constexpr int DEC_MAX_DIGITS = 8;
inline constexpr int DEC_MAX_EXPONENT = 63;
inline constexpr int DEC_MIN_EXPONENT = -64;
// dec_digits never emits more digits than this.
inline constexpr int DEC_MAX_TEXT_DIGITS = 151;

// Results.
inline constexpr int DEC_OK = 0;
inline constexpr int DEC_INT_RANGE = 20;
inline constexpr int DEC_DOUBLE_RANGE = 23;
inline constexpr int DEC_OVERFLOW = -1200;
inline constexpr int DEC_UNDERFLOW = -1201;
// math_fatal's code for a null operand.
inline constexpr int DEC_NULL_OPERAND = -2;

inline constexpr Decimal DEC_ZERO{0, DEC_POSITIVE, 0, {}};
inline constexpr Decimal DEC_NULL{0, DEC_NULL_SIGN, 0, {}};
// The largest value keeps 7 digits (14 significant decimal digits), as the language runtime has it.
inline constexpr Decimal DEC_LARGEST{63, DEC_POSITIVE, 7, {99, 99, 99, 99, 99, 99, 99, 0}};
inline constexpr Decimal DEC_INT_MAX{5, DEC_POSITIVE, 5, {21, 47, 48, 36, 47, 0, 0, 0}};
inline constexpr Decimal DEC_INT_MIN{5, DEC_NEGATIVE, 5, {21, 47, 48, 36, 48, 0, 0, 0}};

inline bool dec_is_null(const Decimal& d) {
    return d.sign == DEC_NULL_SIGN;
}

// Digits in use: a count above 8 from a caller's bytes reads as 8, so no routine reads past them.
inline int dec_used_digits(const Decimal& d) {
    return d.count > DEC_MAX_DIGITS ? DEC_MAX_DIGITS : d.count;
}

// Whether a caller's bytes form a decimal: a known sign, at most 8 digits, each 0 to 99, and the
// exponent in range. The routines never read out of bounds on other bytes, but their results
// are then meaningless; the host checks with this before converting.
bool dec_is_valid(const Decimal& d);

// 15 significant digits of x. 23 with zero for a NaN, with the largest value of x's sign when too
// large, with zero when too small; else 0.
int dec_from_double(double x, Decimal* out);
// The value's 14-digit text read back ("C" locale). A null d is fatal.
void dec_to_double(const Decimal& d, double* out);
// The integer part, truncated toward zero; 20 with the 32-bit limit of d's sign when outside it.
// A null d is fatal.
int dec_to_int(const Decimal& d, int32_t* out);
// Text of d with n significant digits, fixed or exponent form ("1.5E+20"); empty for n <= 0.
// A null d is fatal.
std::string dec_to_ascii(const Decimal& d, int n);
// The rounded digit string of d (halves away from zero): mode 0 keeps n significant digits, mode 1
// n digits after the decimal point. *point gets the decimal point's position (the value is
// 0.digits x 10^point), *negative the sign. A null d or a negative digit count gives "" and leaves
// the outputs unset.
const char* dec_digits(const Decimal& d, int n, int* point, bool* negative, int mode);
// -1, 0 or 1 by numeric order; -2 when either is null.
int deccmp(const Decimal& a, const Decimal& b);
// out = a + b in at most 8 digits; null when either is null. 0, DEC_OVERFLOW or DEC_UNDERFLOW.
int decadd_core(const Decimal& a, const Decimal& b, Decimal* out);
// Makes a decimal of a sum held in nine base-100 positions (eight digits and a guard digit) with a
// carry out of the first: shifts, rounds on the guard digit, drops trailing zeros and clamps the
// exponent (DEC_OVERFLOW, DEC_UNDERFLOW).
int dec_normalise(int exponent, uint8_t sign, int carry, const uint8_t work[9], Decimal* out);
// -1, 0 or 1. A null d is fatal.
int dec_sign(const Decimal& d);
// out = -d; zero stays the canonical zero. A null d is fatal.
void dec_negate(const Decimal& d, Decimal* out);
// Writes the code and the source position to standard error and aborts.
[[noreturn]] void math_fatal(int code, const char* file, int line);

// The stop for a null operand, naming the line that found it.
#define DEC_FATAL_NULL() ::rpt::math_fatal(::rpt::DEC_NULL_OPERAND, __FILE__, __LINE__)

} // namespace rpt
