// zvdbsrv data files: one item element from its text (see dataload.h and README "Data files").
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "zvdbsrv/dataload.h"

namespace {

// Turns the text of one item element into its bytes in a record. zv_encode_element writes text,
// hex and real items directly; other types first become a sign and a magnitude, from a date or a
// scaled decimal, which the packed, zoned or integer encoder then writes. These magnitudes are
// exact integers with the scale multiplied in, so nothing is rounded. An encoder that finds the
// number too large may already have written some bytes, so the output counts only after true.
int item_scale(const ZvItem& it) {
    // Bits 4 to 6 hold the scale plus one and count only when the bit of value 4 is set: flags
    // 0x34 give 3 - 1 = 2.
    return (it.flags & 4u) ? static_cast<int>((it.flags >> 4) & 7u) - 1 : 0;
}

// "[+-]digits[.digits]" scaled by 10^scale into an exact integer. False when the text is no such
// number, carries more fraction digits than the scale, or overflows.
bool parse_scaled(const std::string& text, int scale, bool& negative, unsigned long long& value) {
    size_t i = 0;
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    value = 0;
    // -1 means no point has been seen. A second point no longer matches the test for one and is
    // refused as a non-digit.
    int frac = -1;
    bool digits = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && frac < 0) {
            frac = 0;
            continue;
        }
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        // Extra fraction digits are refused, not rounded: 1.234 fails at scale 2, and so does
        // 1.230.
        if (frac >= 0 && ++frac > scale)
            return false;
        // Leaves room for whichever digit follows, so value * 10 + 9 cannot wrap.
        if (value > (~0ull - 9) / 10)
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
        digits = true;
    }
    // Refuses a bare sign or point, while "5." and ".5" each have a digit and pass this test.
    if (!digits)
        return false;
    // Supplies the fraction digits the text left out: "12.5" at scale 2 arrives as 125 with one
    // digit and becomes 1250.
    for (int k = frac < 0 ? 0 : frac; k < scale; ++k) {
        if (value > ~0ull / 10)
            return false;
        value *= 10;
    }
    return true;
}

template <typename T> void store_as(uint8_t* out, T v) {
    std::memcpy(out, &v, sizeof v);
}

bool encode_integer(const ZvItem& it, bool neg, unsigned long long mag, uint8_t* out) {
    if (it.type == 'K') {
        if (neg && mag != 0)
            return false;
        // Size 8 is handled apart because shifting a 64-bit value by 64 is undefined. For size 2
        // the maximum is 65535.
        const unsigned long long max = it.size == 8 ? ~0ull : (1ull << (8 * it.size)) - 1;
        if (mag > max)
            return false;
        if (it.size == 2)
            store_as(out, static_cast<uint16_t>(mag));
        else if (it.size == 4)
            store_as(out, static_cast<uint32_t>(mag));
        else
            store_as(out, static_cast<uint64_t>(mag));
        return true;
    }
    // For size 2 the limit is 32768, so -32768 and 32767 fit while 32768 does not.
    const unsigned long long limit = 1ull << (8 * it.size - 1); // |min|; max is one less
    if (mag > (neg ? limit : limit - 1))
        return false;
    // The negation is done unsigned, because the magnitude of the smallest 64-bit value has no
    // positive signed counterpart.
    const long long v = neg ? static_cast<long long>(0 - mag) : static_cast<long long>(mag);
    if (it.size == 2)
        store_as(out, static_cast<int16_t>(v));
    else if (it.size == 4)
        store_as(out, static_cast<int32_t>(v));
    else
        store_as(out, static_cast<int64_t>(v));
    return true;
}

// Packed decimal: two digits a byte, the last nibble the sign (C plus, D minus).
bool encode_packed(const ZvItem& it, bool neg, unsigned long long mag, uint8_t* out) {
    const int nibbles = 2 * it.size;
    std::memset(out, 0, static_cast<size_t>(it.size));
    // Zero takes the plus sign even when the text says "-0", so zero has one form.
    out[it.size - 1] = neg && mag != 0 ? 0x0D : 0x0C;
    // Fills digits from the right, starting just left of the sign; even positions are high
    // nibbles. In 2 bytes, 123 becomes 12 3C and -123 becomes 12 3D.
    for (int n = nibbles - 2; n >= 0; --n) {
        const uint8_t d = static_cast<uint8_t>(mag % 10);
        mag /= 10;
        out[n / 2] |= (n % 2) ? d : static_cast<uint8_t>(d << 4);
    }
    // Digits left over mean the number was too long: 2 bytes hold three digits, so 1234 leaves 1
    // and fails.
    return mag == 0;
}

// Zoned decimal: one ASCII digit a byte, leading zeros; negative values are not kept.
bool encode_zoned(const ZvItem& it, bool neg, unsigned long long mag, uint8_t* out) {
    if (neg && mag != 0)
        return false;
    // In 4 bytes, 42 becomes the characters 0042.
    for (int i = it.size - 1; i >= 0; --i) {
        out[i] = static_cast<uint8_t>('0' + mag % 10);
        mag /= 10;
    }
    return mag == 0;
}

// Days from 1970-01-01 to a proleptic Gregorian date (negative before).
long long days_from_epoch(int y, int m, int d) {
    // January and February count as the end of the year before, which puts the leap day last and
    // leaves the other month offsets the same in every year.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    // Months count from March as 0, and each run of five from there has 153 days. January 1 gives
    // (153 * 10 + 2) / 5 = 306.
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 Gregorian years have 146097 days. For 1970-01-01 the era is 4 and doe is 135080, so the
    // sum is 584388 + 135080 - 719468 = 0.
    return static_cast<long long>(era) * 146097 + doe - 719468;
}

// "YYYY-MM-DD" in a date item: the day number the engine reads (1972-01-01 is 1). Answers false
// when the text has another form; a calendar date that does not exist is an error.
bool parse_day_number(const std::string& text, bool& negative, unsigned long long& value, bool& bad) {
    bad = false;
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    const int y = std::atoi(text.substr(0, 4).c_str());
    const int m = std::atoi(text.substr(5, 2).c_str());
    const int d = std::atoi(text.substr(8, 2).c_str());
    static const int month_days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // The table allows 29 days in February, so the leap year test is needed as well. On a bad date
    // the number stays unset, and the caller must look at bad first.
    if (m < 1 || m > 12 || d < 1 || d > month_days[m - 1] || (m == 2 && d == 29 && !leap)) {
        bad = true;
        return true;
    }
    // 1971-12-31 gives 0 and 1971-12-30 gives -1, passed on as a sign and the magnitude 1.
    const long long n = days_from_epoch(y, m, d) - days_from_epoch(1972, 1, 1) + 1;
    negative = n < 0;
    value = static_cast<unsigned long long>(negative ? -n : n);
    return true;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

} // namespace

bool zv_encode_element(const ZvItem& it, const std::string& text, uint8_t* out, std::string& err) {
    const size_t size = static_cast<size_t>(it.size);
    switch (it.type) {
    case 'X':
    case 'U':
        if (text.size() > size) {
            err = "text longer than " + std::to_string(size) + " characters";
            return false;
        }
        std::memset(out, ' ', size);
        for (size_t i = 0; i < text.size(); ++i)
            out[i] = it.type == 'U' ? static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(text[i])))
                                    : static_cast<uint8_t>(text[i]);
        return true;
    case 'B':
        // Two hex digits make a byte, so an odd count is refused. Shorter values fill from the
        // left and the rest stays zero.
        if (text.size() % 2 || text.size() / 2 > size) {
            err = "expected up to " + std::to_string(size) + " bytes in hex";
            return false;
        }
        std::memset(out, 0, size);
        for (size_t i = 0; i < text.size(); i += 2) {
            const int hi = hex_value(text[i]), lo = hex_value(text[i + 1]);
            if (hi < 0 || lo < 0) {
                err = "bad hex digit";
                return false;
            }
            out[i / 2] = static_cast<uint8_t>(hi << 4 | lo);
        }
        return true;
    case 'E': {
        if (text.empty()) {
            std::memset(out, 0, size);
            return true;
        }
        char* end = nullptr;
        // strtod sets errno on a range error but does not clear it, so an old value would make a
        // good number fail.
        errno = 0;
        const double v = std::strtod(text.c_str(), &end);
        if (*end != 0 || errno != 0) {
            err = "bad real number \"" + text + "\"";
            return false;
        }
        if (size == 4)
            store_as(out, static_cast<float>(v));
        else
            store_as(out, v);
        return true;
    }
    default:
        break;
    }
    bool neg = false;
    unsigned long long mag = 0;
    bool bad_date = false;
    // Needs the bit of value 2 set and that of value 4 clear, so a date item has scale 0. Text in
    // another form goes on to parse_scaled, so a plain day number is accepted too.
    const bool is_date = (it.flags & 6u) == 2u && parse_day_number(text, neg, mag, bad_date);
    if (bad_date) {
        err = "no such date \"" + text + "\"";
        return false;
    }
    // Empty text skips the parser and leaves the magnitude at 0, so the encoders write their own
    // form of zero.
    if (!is_date && !text.empty() && !parse_scaled(text, item_scale(it), neg, mag)) {
        err = "bad number \"" + text + "\" for " + it.type + " item with scale " +
              std::to_string(item_scale(it));
        return false;
    }
    // At scale 2 a packed item of 3 bytes given "12.5" receives 1250 and stores 01 25 0C.
    bool ok = it.type == 'P'   ? encode_packed(it, neg, mag, out)
              : it.type == 'Z' ? encode_zoned(it, neg, mag, out)
                               : encode_integer(it, neg, mag, out);
    if (!ok)
        err = "number \"" + text + "\" does not fit the item";
    return ok;
}
