// item_number: packed and zoned decimal, host-order integers and the single-precision read.
#include "engine/image/item_number.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The next decimal digit of an integral magnitude and the magnitude without it. fmod and the
// division of an integral double by 10 followed by floor are exact, so long values keep their
// digits.
int next_digit(double* mag) {
    // mag must be integral and not negative. Repeated calls give the digits from the units upward:
    // 472 gives 2, 7, 4, then zeros.
    double d = std::fmod(*mag, 10.0);
    *mag = std::floor(*mag / 10.0);
    return static_cast<int>(d);
}

} // namespace

bool packed_put(double mag, bool negative, unsigned char* dst, int n) {
    // An infinity or NaN would make fmod return NaN, which has no defined conversion to int.
    if (n <= 0 || !std::isfinite(mag))
        return false;
    // The loop below stops once the digits run out, so the bytes to its left must already be zero.
    std::memset(dst, 0, static_cast<size_t>(n));
    // The units digit shares the last byte with the sign, so n bytes hold 2n - 1 digits. -1234 in
    // 3 bytes becomes 01 23 4D.
    dst[n - 1] = static_cast<unsigned char>((next_digit(&mag) << 4) | (negative ? 0xD : 0xF));
    for (int i = n - 2; i >= 0 && mag > 0; --i) {
        int low = next_digit(&mag);
        int high = next_digit(&mag);
        dst[i] = static_cast<unsigned char>((high << 4) | low);
    }
    // A remainder means digits were left over: 1000 in 2 bytes fills three digits with zeros and
    // leaves 1.
    return mag == 0;
}

bool packed_get(const unsigned char* src, int n, double* out) {
    if (n <= 0)
        return false;
    double v = 0;
    for (int i = 0; i < n; ++i) {
        int high = src[i] >> 4;
        int low = src[i] & 0xF;
        // The low nibble of the last byte is the sign and is not tested as a digit; a sign other
        // than 0xD reads as positive.
        if (high > 9 || (i < n - 1 && low > 9))
            return false;
        v = v * 10 + high;
        if (i < n - 1)
            v = v * 10 + low;
    }
    *out = (src[n - 1] & 0xF) == 0xD ? -v : v;
    return true;
}

bool zoned_put(double mag, bool negative, unsigned char* dst, int n) {
    if (n <= 0 || !std::isfinite(mag))
        return false;
    // Each place is written, so a short value gets its leading '0' characters here.
    for (int i = n - 1; i >= 0; --i)
        dst[i] = static_cast<unsigned char>('0' + next_digit(&mag));
    if (mag != 0)
        return false;
    // The sign replaces the units digit only after the fit is known: -125 in 4 bytes goes from
    // "0125" to "012N", and -120 becomes "012}".
    if (negative) {
        int units = dst[n - 1] - '0';
        dst[n - 1] = static_cast<unsigned char>(units == 0 ? '}' : 'J' + units - 1);
    }
    return true;
}

bool zoned_get(const unsigned char* src, int n, double* out) {
    if (n <= 0)
        return false;
    double v = 0;
    for (int i = 0; i < n - 1; ++i) {
        if (src[i] < '0' || src[i] > '9')
            return false;
        v = v * 10 + (src[i] - '0');
    }
    // The last place may carry the sign. Reading also accepts '{' and 'A'-'I' as positive digits,
    // which zoned_put does not write: "12C" is 123 and "12L" is -123.
    unsigned char c = src[n - 1];
    int digit;
    bool negative = false;
    if (c >= '0' && c <= '9')
        digit = c - '0';
    else if (c == '{')
        digit = 0;
    else if (c >= 'A' && c <= 'I')
        digit = c - 'A' + 1;
    else if (c == '}')
        digit = 0, negative = true;
    else if (c >= 'J' && c <= 'R')
        digit = c - 'J' + 1, negative = true;
    else
        return false;
    v = v * 10 + digit;
    *out = negative ? -v : v;
    return true;
}

int64_t host_int_get(const unsigned char* src, int size) {
    switch (size) {
    case 2: {
        // memcpy lets src have any alignment, as an element can start at any byte of a record.
        int16_t v;
        std::memcpy(&v, src, 2);
        return v;
    }
    case 4: {
        int32_t v;
        std::memcpy(&v, src, 4);
        return v;
    }
    case 6: {
        uint32_t low;
        int16_t high;
        std::memcpy(&low, src, 4);
        std::memcpy(&high, src + 4, 2);
        // The high half is widened with its sign and shifted as unsigned; low stays unsigned so
        // that its top bit does not spread into the high half. Low 0xFFFFFFFE with high -1 gives
        // -2.
        return static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(high)) << 32 | low);
    }
    // A size other than 2, 4 or 6 reads 8 bytes, so an unchecked size could run past the element.
    default: {
        int64_t v;
        std::memcpy(&v, src, 8);
        return v;
    }
    }
}

void host_int_put(int64_t v, unsigned char* dst, int size) {
    switch (size) {
    case 2: {
        // The narrowing drops the high bits silently; host_int_fits has to be asked first.
        auto w = static_cast<int16_t>(v);
        std::memcpy(dst, &w, 2);
        break;
    }
    case 4: {
        auto w = static_cast<int32_t>(v);
        std::memcpy(dst, &w, 4);
        break;
    }
    case 6: {
        auto low = static_cast<uint32_t>(v);
        auto high = static_cast<int16_t>(v >> 32);
        std::memcpy(dst, &low, 4);
        std::memcpy(dst + 4, &high, 2);
        break;
    }
    default:
        std::memcpy(dst, &v, 8);
        break;
    }
}

bool host_int_fits(int64_t v, int size) {
    switch (size) {
    case 2:
        return v >= -32768 && v <= 32767;
    case 4:
        return v >= INT32_MIN && v <= INT32_MAX;
    case 6:
        // Six bytes are 48 bits with the sign, hence -2^47 to 2^47 - 1.
        return v >= -(INT64_C(1) << 47) && v < (INT64_C(1) << 47);
    default:
        return true;
    }
}

double round_single(float f) {
    double v = f;
    // These have no digits to round; returning early also keeps the sign of a zero.
    if (!std::isfinite(v) || v == 0)
        return v;
    // Fourteen significant digits, d.ddddddddddddde±x, written without the process locale.
    char text[40];
    auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific, 13);
    *r.ptr = '\0';
    char* digits = text[0] == '-' ? text + 1 : text;
    char* exp_mark = std::strchr(digits, 'e');
    int exponent = 0;
    // from_chars takes a '-' but no leading '+', so the plus is stepped over.
    std::from_chars(exp_mark + (exp_mark[1] == '+' ? 2 : 1), r.ptr, exponent);
    // digits[0] is the first digit, digits[2..] the rest; the 7th significant digit decides.
    char kept[8] = {digits[0], digits[2], digits[3], digits[4], digits[5], digits[6], '\0'};
    // digits[1] is the point, so digits[7] is the seventh significant digit. 1234567 has '7'
    // there, and 123456 becomes 123457 with exponent 6, giving 1234570.
    if (digits[7] >= '5') {
        int i = 5;
        while (i >= 0 && kept[i] == '9')
            kept[i--] = '0';
        if (i >= 0) {
            ++kept[i];
        } else {
            // The carry ran through six nines and left "000000". 999999.5 becomes "100000" with
            // the exponent raised from 5 to 6, which is 1000000.
            std::memmove(kept + 1, kept, 5);
            kept[0] = '1';
            ++exponent;
        }
    }
    char rounded[40];
    int len = std::snprintf(rounded, sizeof rounded, "%s%c.%se%d", text[0] == '-' ? "-" : "", kept[0],
                            kept + 1, exponent);
    double out = 0;
    std::from_chars(rounded, rounded + len, out);
    return out;
}
