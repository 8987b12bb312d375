// Locale-independent number texts: std::to_chars writes them, a strict grammar checks a text before
// strtod_l reads it in the "C" locale.
#include "driver/stmt/param_number.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <string>

#include "common/alloc_seam.h"

namespace vrexdrv::param {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Returns the index of the first character at or after i that is not a digit, or s.size(). A
// result equal to i means no digit stood there, which ParseDecimal tests for.
size_t SkipDigits(std::string_view s, size_t i) {
    while (i < s.size() && IsDigit(s[i]))
        ++i;
    return i;
}

locale_t CLocale() {
    // Made once, on the first call, and kept for the life of the process, so later conversions
    // share one locale object.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

} // namespace

std::string_view NumberText::Signed(int64_t v) {
    const auto r = std::to_chars(buffer_, buffer_ + sizeof buffer_, v);
    return {buffer_, static_cast<size_t>(r.ptr - buffer_)};
}

std::string_view NumberText::Unsigned(uint64_t v) {
    const auto r = std::to_chars(buffer_, buffer_ + sizeof buffer_, v);
    return {buffer_, static_cast<size_t>(r.ptr - buffer_)};
}

std::string_view NumberText::Fixed(double v, int digits) {
    char* out = buffer_;
    // Negative zero is not below 0.0, so it gets no sign. Writing the sign apart leaves out at the
    // first digit, where the zero test below looks.
    if (v < 0.0)
        *out++ = '-';
    // The largest double has 309 whole digits: the buffer holds them, the point and 17 digits.
    const auto r =
        std::to_chars(out, buffer_ + sizeof buffer_, std::fabs(v), std::chars_format::fixed, digits);
    // Drops the lone zero before the point: -0.5 with 7 digits is first "-0.5000000", then
    // "-.5000000". The ranges overlap, hence move rather than copy.
    if (out[0] == '0' && out + 1 < r.ptr && out[1] == '.') {
        std::char_traits<char>::move(out, out + 1, static_cast<size_t>(r.ptr - out - 1));
        return {buffer_, static_cast<size_t>(r.ptr - 1 - buffer_)};
    }
    return {buffer_, static_cast<size_t>(r.ptr - buffer_)};
}

int ParseDecimal(std::string_view text, double& out) {
    size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    const std::string_view s = text.substr(begin, end - begin);
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    const size_t whole = SkipDigits(s, i);
    // One digit on either side of the point is enough: "5." and ".5" pass, "." does not. A text of
    // blanks only ends here too.
    bool digits = whole > i;
    i = whole;
    if (i < s.size() && s[i] == '.') {
        const size_t fraction = SkipDigits(s, i + 1);
        digits = digits || fraction > i + 1;
        i = fraction;
    }
    if (!digits)
        return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        const size_t exponent = SkipDigits(s, j);
        if (exponent == j)
            return 0;
        i = exponent;
    }
    if (i != s.size())
        return 0;
    // A view has no terminator, and strtod_l needs one to know where to stop.
    std::string copy;
    if (!alloc_try([&] { copy.assign(s); }))
        return -1;
    out = strtod_l(copy.c_str(), nullptr, CLocale());
    return 1;
}

uint64_t DigitValue(std::string_view digits) {
    uint64_t v = 0;
    for (char c : digits) {
        const auto d = static_cast<uint64_t>(c - '0');
        // Tested before multiplying, since the product could wrap. With v at 1844674407370955161,
        // a next digit 5 gives exactly UINT64_MAX, while 6 saturates.
        if (v > (UINT64_MAX - d) / 10)
            return UINT64_MAX;
        v = v * 10 + d;
    }
    return v;
}

} // namespace vrexdrv::param
