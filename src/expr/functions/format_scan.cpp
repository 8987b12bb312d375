// Reading the conversions ("%" with flags, width, precision and letter) of the STRINGFMT format language.
#include "expr/functions/format_scan.h"

#include <cstring>

namespace {

// Far above any width or precision that can be formatted; digits beyond it are still read.
constexpr int32_t kSaturate = 1000000;

// A plain byte comparison: no locale is consulted, and a byte that is negative as a char is simply
// not a digit.
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Returns the first non-digit; with no digits at all *out is 0. Since n is multiplied only while
// below kSaturate, it never exceeds 9999999: an eighth digit sets it back to 1000000, so int32_t
// cannot overflow.
const char* read_number(const char* p, int32_t* out) {
    int32_t n = 0;
    for (; is_digit(*p); p++)
        n = n >= kSaturate ? kSaturate : n * 10 + (*p - '0');
    *out = n;
    return p;
}

void classify(FmtConversion* conv) {
    switch (conv->letter) {
    case 'd':
    case 'i':
        conv->read = FmtRead::Int;
        conv->printf_letter = 'd';
        return;
    case 'o':
    case 'u':
    case 'x':
    case 'X':
        conv->read = FmtRead::Int;
        conv->printf_letter = conv->letter;
        return;
    case 'c':
    case 'C':
        conv->read = FmtRead::Char;
        conv->printf_letter = 'c';
        return;
    case 'e':
    case 'E':
    case 'f':
    case 'g':
    case 'G':
        conv->read = FmtRead::Double;
        conv->printf_letter = conv->letter;
        return;
    case 's':
    case 'S':
        conv->read = FmtRead::String;
        conv->printf_letter = 's';
        return;
    // printf_letter keeps its '\0' here, so PrintfFormat has no letter to write for these
    // conversions.
    default:
        conv->read = FmtRead::Other;
        return;
    }
}

} // namespace

// Expects a fresh conv, because width and precision are written only when present. On false, *next
// is untouched.
bool fmt_conversion(const char* p, FmtConversion* conv, const char** next) {
    conv->spec = p;
    size_t nflags = 0;
    // strchr also finds the terminator, hence the separate '\0' test. Dropping repeats caps the
    // flags at five, which with the NUL fills flags[6].
    for (; *p != '\0' && std::strchr(" #+-0", *p) != nullptr; p++)
        if (std::memchr(conv->flags, *p, nflags) == nullptr)
            conv->flags[nflags++] = *p;
    conv->flags[nflags] = '\0';
    // Leading zeros were already taken as flags: "05d" gives flag 0 and width 5.
    if (is_digit(*p))
        p = read_number(p, &conv->width);
    if (*p == '.')
        p = read_number(p + 1, &conv->precision);
    // Measured before the length letters are skipped, so "5.2ld" has a spec_len of 3.
    conv->spec_len = static_cast<size_t>(p - conv->spec);
    if (*p == 'h' || *p == 'L') {
        p++;
    } else if (*p == 'l') {
        for (p++; is_digit(*p); p++) {
        }
    }
    if (*p == '\0')
        return false;
    conv->letter = *p;
    classify(conv);
    *next = p + 1;
    return true;
}

void FmtConversion::PrintfFormat(char (&out)[24]) const {
    char* o = out;
    *o++ = '%';
    for (const char* f = flags; *f != '\0'; f++)
        *o++ = *f;
    auto put = [&o](int32_t n) {
        char digits[8];
        int k = 0;
        // Runs at least once, so a precision of 0 is written as "0".
        do {
            digits[k++] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n > 0);
        while (k > 0)
            *o++ = digits[--k];
    };
    if (width >= 0)
        put(width);
    if (precision >= 0) {
        *o++ = '.';
        put(precision < FMT_PRECISION_MAX ? precision : FMT_PRECISION_MAX);
    }
    *o++ = printf_letter;
    *o = '\0';
}
