// Conversions of decimals from and to double, to a 32-bit integer and to text. Texts are read and
// written in the "C" locale whatever the process's locale is: a decimal comma would read "1.5" as 1.
#include <locale.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "report/decimal/decimal.h"

namespace rpt {

namespace {

locale_t c_locale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

int first_digit(const Decimal& d) {
    return d.count > 0 ? d.digits[0] : 0;
}

// Decimal digits the value holds: two per base-100 digit, less a leading zero.
int decimal_digit_count(const Decimal& d) {
    if (d.count == 0)
        return 0;
    return 2 * dec_used_digits(d) - (first_digit(d) < 10 ? 1 : 0);
}

int point_of(const Decimal& d) {
    return 2 * d.exponent - (first_digit(d) < 10 ? 1 : 0);
}

// The text of d with n > 0 significant digits into out (room for DEC_TEXT_ROOM bytes); its length.
// An overflow while rounding gives the empty text.
constexpr int DEC_FIXED_LIMIT = 300;
constexpr size_t DEC_TEXT_ROOM = DEC_FIXED_LIMIT + 8;

size_t format_ascii(const Decimal& d, int n, char* out) {
    int p = 0;
    bool negative = false;
    const char* digits = dec_digits(d, n, &p, &negative, 0);
    int len = static_cast<int>(std::strlen(digits));
    if (len == 0)
        return 0;
    if (digits[0] == '0') {
        out[0] = '0';
        return 1;
    }
    while (len > 1 && digits[len - 1] == '0')
        --len;
    size_t o = 0;
    if (negative)
        out[o++] = '-';
    int c = p >= 0 ? p : len - p;
    // In range c is at most 280; a caller's wild exponent gets the exponent form, which fits.
    if (n < c || c > DEC_FIXED_LIMIT) {
        out[o++] = digits[0];
        if (len > 1) {
            out[o++] = '.';
            std::memcpy(out + o, digits + 1, len - 1);
            o += len - 1;
        }
        // At least two exponent digits; a caller's out-of-range exponent may need five.
        char exp[8];
        int e = p - 1;
        unsigned m = static_cast<unsigned>(e < 0 ? -e : e);
        char rev[6];
        size_t r = 0;
        do {
            rev[r++] = static_cast<char>('0' + m % 10);
            m /= 10;
        } while (m != 0);
        if (r < 2)
            rev[r++] = '0';
        exp[0] = 'E';
        exp[1] = e < 0 ? '-' : '+';
        size_t k = 2;
        while (r > 0)
            exp[k++] = rev[--r];
        std::memcpy(out + o, exp, k);
        return o + k;
    }
    if (p > 0) {
        for (int i = 0; i < p; ++i)
            out[o++] = i < len ? digits[i] : '0';
        if (len > p) {
            out[o++] = '.';
            std::memcpy(out + o, digits + p, len - p);
            o += len - p;
        }
        return o;
    }
    out[o++] = '0';
    out[o++] = '.';
    std::memset(out + o, '0', -p);
    o += -p;
    std::memcpy(out + o, digits, len);
    return o + len;
}

} // namespace

int dec_from_double(double x, Decimal* out) {
    if (std::isnan(x)) {
        *out = DEC_ZERO;
        return DEC_DOUBLE_RANGE;
    }
    if (std::isinf(x)) {
        *out = DEC_LARGEST;
        if (x < 0)
            out->sign = DEC_NEGATIVE;
        return DEC_DOUBLE_RANGE;
    }
    if (x == 0) {
        // Negative zero too: the language has one zero.
        *out = DEC_ZERO;
        return DEC_OK;
    }
    // d.dddddddddddddde+XX: 15 significant digits and the power of ten of the first. Only the
    // digits and the exponent are read, so the locale's decimal point does not matter.
    char text[48];
    int len = std::snprintf(text, sizeof text, "%.14e", std::fabs(x));
    char dec[15];
    int nd = 0;
    int i = 0;
    for (; i < len && text[i] != 'e'; ++i)
        if (text[i] >= '0' && text[i] <= '9' && nd < 15)
            dec[nd++] = text[i];
    int p = std::atoi(text + i + 1) + 1; // the value is 0.d1d2... x 10^p
    int exponent = (p + (p > 0 ? 1 : 0)) / 2;
    Decimal d{};
    d.sign = x < 0 ? DEC_NEGATIVE : DEC_POSITIVE;
    int k = 0, j = 0;
    if (p % 2 != 0)
        d.digits[k++] = static_cast<uint8_t>(dec[j++] - '0');
    for (; j < nd && k < DEC_MAX_DIGITS; j += 2) {
        int hi = dec[j] - '0';
        int lo = j + 1 < nd ? dec[j + 1] - '0' : 0;
        d.digits[k++] = static_cast<uint8_t>(hi * 10 + lo);
    }
    while (k > 0 && d.digits[k - 1] == 0)
        --k;
    d.count = static_cast<uint8_t>(k);
    if (exponent > DEC_MAX_EXPONENT) {
        *out = DEC_LARGEST;
        out->sign = d.sign;
        return DEC_DOUBLE_RANGE;
    }
    if (exponent < DEC_MIN_EXPONENT) {
        *out = DEC_ZERO;
        return DEC_DOUBLE_RANGE;
    }
    d.exponent = static_cast<int16_t>(exponent);
    *out = d;
    return DEC_OK;
}

void dec_to_double(const Decimal& d, double* out) {
    if (dec_is_null(d))
        DEC_FATAL_NULL();
    char text[DEC_TEXT_ROOM + 1];
    size_t len = format_ascii(d, 14, text);
    if (len == 0 && dec_used_digits(d) > 0) {
        // Rounding to 14 digits carried past the largest exponent (all kept digits 9): the
        // rounded value is 1 followed by the point's zeros, which a double holds. Reading the
        // empty text would make it 0.
        const double magnitude = std::pow(10.0, point_of(d));
        *out = d.sign == DEC_NEGATIVE ? -magnitude : magnitude;
        return;
    }
    text[len] = '\0';
    *out = len == 0 ? 0.0 : strtod_l(text, nullptr, c_locale());
}

int dec_to_int(const Decimal& d, int32_t* out) {
    if (dec_is_null(d))
        DEC_FATAL_NULL();
    bool negative = d.sign == DEC_NEGATIVE;
    if (d.count == 0 || d.exponent <= 0) {
        *out = 0;
        return DEC_OK;
    }
    // Six or more integer digits are past 2^31 whatever they are (the first is non-zero).
    int64_t v = 0;
    if (d.exponent <= 5)
        for (int i = 0; i < d.exponent; ++i)
            v = v * 100 + (i < dec_used_digits(d) ? d.digits[i] : 0);
    int64_t limit = negative ? 2147483648LL : 2147483647LL;
    if (d.exponent > 5 || v > limit) {
        *out = negative ? INT32_MIN : INT32_MAX;
        return DEC_INT_RANGE;
    }
    *out = static_cast<int32_t>(negative ? -v : v);
    return DEC_OK;
}

const char* dec_digits(const Decimal& d, int n, int* point, bool* negative, int mode) {
    thread_local char buffer[DEC_MAX_TEXT_DIGITS + 1];
    buffer[0] = '\0';
    if (dec_is_null(d) || n < 0)
        return buffer;
    // Past the buffer anyway; keeps n + point from overflowing.
    if (n > 4 * DEC_MAX_TEXT_DIGITS)
        n = 4 * DEC_MAX_TEXT_DIGITS;
    *negative = d.sign == DEC_NEGATIVE;
    int p = point_of(d);
    int wanted = mode == 0 ? n : n + p;
    if (wanted < 0)
        return buffer;
    Decimal v = d;
    if (decimal_digit_count(d) > wanted) {
        // Half a unit of the last kept digit, with the value's sign, added at the cut: 5 inside a
        // base-100 digit, 50 between two.
        int cut = wanted + (first_digit(d) < 10 ? 1 : 0);
        Decimal half{};
        half.exponent = static_cast<int16_t>(d.exponent - cut / 2);
        half.sign = d.sign;
        half.count = 1;
        half.digits[0] = cut % 2 != 0 ? 5 : 50;
        if (decadd_core(d, half, &v) != DEC_OK)
            return buffer;
        p = point_of(v);
        if (mode == 1)
            wanted = n + p;
    }
    if (wanted > DEC_MAX_TEXT_DIGITS)
        wanted = DEC_MAX_TEXT_DIGITS;
    int skip = first_digit(v) < 10 ? 1 : 0;
    for (int i = 0; i < wanted; ++i) {
        int pos = i + skip;
        int b = pos / 2 < dec_used_digits(v) ? v.digits[pos / 2] : 0;
        buffer[i] = static_cast<char>('0' + (pos % 2 == 0 ? b / 10 : b % 10));
    }
    buffer[wanted < 0 ? 0 : wanted] = '\0';
    *point = p;
    return buffer;
}

std::string dec_to_ascii(const Decimal& d, int n) {
    if (dec_is_null(d))
        DEC_FATAL_NULL();
    if (n <= 0)
        return {};
    char text[DEC_TEXT_ROOM];
    return std::string(text, format_ascii(d, n, text));
}

} // namespace rpt
