// Record values as text: each item type's reading and writing of one element.
#include "record_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace example {

namespace {

// Bit 2 of the flags says whether the item carries a scale at all. Bits 4 to 6 then hold the scale
// plus one, so flags 0x34 give 3 - 1 = 2 decimals.
int item_scale(const Item& it) {
    return (it.flags & 4u) ? static_cast<int>((it.flags >> 4) & 7u) - 1 : 0;
}

// A whole number with the item's scale applied: 12345 with scale 2 is "123.45".
std::string scaled(long long v, const Item& it) {
    const int scale = item_scale(it);
    std::string digits = std::to_string(v < 0 ? -v : v);
    if (scale > 0) {
        // Zeros are added until one digit stands before the point: 5 with scale 2 becomes "005",
        // then "0.05".
        if (digits.size() <= static_cast<size_t>(scale))
            digits.insert(0, static_cast<size_t>(scale) + 1 - digits.size(), '0');
        digits.insert(digits.end() - scale, '.');
    }
    // The sign goes on last, so that the padding above counts digits only.
    if (v < 0)
        digits.insert(digits.begin(), '-');
    return digits;
}

// "-12.5" with scale 2 as -1250; false for anything but an optional sign, digits and at most
// scale decimals, or more than 18 digits.
bool parse_scaled(const std::string& text, int scale, long long& out) {
    // out is written only on success. decimals stays -1 until a point is seen, so a second point
    // falls through to the digit test and is refused.
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative || (!text.empty() && text[0] == '+'))
        ++i;
    long long v = 0;
    int digits = 0, decimals = -1;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && decimals < 0) {
            decimals = 0;
            continue;
        }
        // Eighteen digits, leading zeros included, keep v below 10^18, so neither the
        // multiplication nor the negation can overflow a long long.
        if (!std::isdigit(static_cast<unsigned char>(c)) || ++digits > 18)
            return false;
        if (decimals >= 0 && ++decimals > scale)
            return false;
        v = v * 10 + (c - '0');
    }
    if (digits == 0)
        return false;
    // Supplies the decimals the text left out: "-12.5" with scale 2 arrives as 125 with one
    // decimal and becomes 1250 before the sign is applied.
    for (int d = std::max(decimals, 0); d < scale; ++d) {
        if (++digits > 18)
            return false;
        v *= 10;
    }
    out = negative ? -v : v;
    return true;
}

} // namespace

std::string element_text(const Item& it, const uint8_t* p) {
    char buf[64];
    switch (it.type) {
    case 'X':
    case 'U':
        return '"' + trimmed(reinterpret_cast<const char*>(p), static_cast<size_t>(it.size)) + '"';
    case 'I':
    case 'J':
    case 'D':
    case 'K': {
        long long v = 0;
        // The bytes are copied out because p need not be aligned. K is widened as unsigned, so two
        // bytes of 0xFFFF read as 65535 and not -1. A size other than 2, 4 or 8 leaves v at 0.
        if (it.size == 2) {
            int16_t x;
            std::memcpy(&x, p, 2);
            v = it.type == 'K' ? static_cast<uint16_t>(x) : x;
        } else if (it.size == 4) {
            int32_t x;
            std::memcpy(&x, p, 4);
            v = it.type == 'K' ? static_cast<uint32_t>(x) : x;
        } else if (it.size == 8) {
            std::memcpy(&v, p, 8);
        }
        return scaled(v, it);
    }
    case 'E':
    case 'S':
    case 'L':
        if (it.size == 4) {
            float f;
            std::memcpy(&f, p, 4);
            std::snprintf(buf, sizeof buf, "%g", f);
        } else {
            double d;
            std::memcpy(&d, p, 8);
            std::snprintf(buf, sizeof buf, "%g", d);
        }
        return buf;
    case 'P': { // packed decimal: digits in nibbles, the last nibble the sign
        long long v = 0;
        // Even n takes the high nibble and odd n the low one, stopping before the sign: bytes 01
        // 23 4D give 01234, and the D makes it -1234. Any other sign nibble reads as positive.
        for (int n = 0; n < 2 * it.size - 1; ++n)
            v = v * 10 + ((n % 2) ? p[n / 2] & 15 : p[n / 2] >> 4);
        return scaled((p[it.size - 1] & 15) == 0xD ? -v : v, it);
    }
    case 'Z': {
        long long v = 0;
        for (int i = 0; i < it.size; ++i)
            v = v * 10 + (p[i] >= '0' && p[i] <= '9' ? p[i] - '0' : 0);
        return scaled(v, it);
    }
    default: {
        std::string hex;
        for (int i = 0; i < it.size; ++i) {
            std::snprintf(buf, sizeof buf, "%02x", p[i]);
            hex += buf;
        }
        return hex;
    }
    }
}

// An empty names shows every item. Bytes of items left out are never read, so rec may hold just
// the leading items, as a scan entry does, provided names lists no later one.
std::string record_line(const SetLayout& layout, uint32_t recno, const uint8_t* rec,
                        const std::vector<std::string>& names) {
    std::string line = "#";
    line += std::to_string(recno);
    const uint8_t* p = rec;
    for (const Item& it : layout.items) {
        const bool shown = names.empty() || std::find(names.begin(), names.end(), it.name) != names.end();
        if (shown) {
            line.append("  ").append(it.name).append("=");
            for (int e = 0; e < it.count; ++e) {
                if (e > 0)
                    line += ",";
                line += element_text(it, p + e * it.size);
            }
        }
        // Hidden items advance p too, since an item's position is the sum of the sizes before it.
        p += it.size * it.count;
    }
    return line;
}

bool set_element(const SetLayout& layout, uint8_t* rec, const std::string& item, const std::string& text) {
    const Item* it = nullptr;
    const int at = item_offset(layout, item, &it);
    if (at < 0)
        return false;
    uint8_t* p = rec + at;
    const size_t size = static_cast<size_t>(it->size);
    long long v = 0;
    switch (it->type) {
    case 'X':
    case 'U':
        // Text that is too long is refused before the record is touched; shorter text is padded
        // with blanks.
        if (text.size() > size)
            return false;
        std::memset(p, ' ', size);
        for (size_t i = 0; i < text.size(); ++i)
            p[i] = static_cast<uint8_t>(it->type == 'U' ? std::toupper(static_cast<unsigned char>(text[i]))
                                                        : text[i]);
        return true;
    case 'I':
    case 'J':
    case 'D':
    case 'K': {
        if (!parse_scaled(text, item_scale(*it), v) || (it->type == 'K' && v < 0))
            return false;
        if (size == 2) {
            // The range is checked before the narrowing cast, which would otherwise silently drop
            // high bits. K values above INT16_MAX keep their bit pattern, which element_text reads
            // back as unsigned.
            if (v < (it->type == 'K' ? 0 : INT16_MIN) || v > (it->type == 'K' ? UINT16_MAX : INT16_MAX))
                return false;
            const int16_t x = static_cast<int16_t>(v);
            std::memcpy(p, &x, 2);
        } else if (size == 4) {
            if (v < (it->type == 'K' ? 0 : INT32_MIN) || v > (it->type == 'K' ? UINT32_MAX : INT32_MAX))
                return false;
            const int32_t x = static_cast<int32_t>(v);
            std::memcpy(p, &x, 4);
        } else if (size == 8) {
            std::memcpy(p, &v, 8);
        } else {
            return false;
        }
        return true;
    }
    case 'Z': { // ASCII digits, leading zeros
        if (!parse_scaled(text, item_scale(*it), v) || v < 0)
            return false;
        // Digits are filled from the right, and anything left in v did not fit: 1234 in three
        // bytes writes "234", leaves 1 and returns false. The element has been overwritten by
        // then, so a caller must not use the record after a false.
        for (size_t i = size; i-- > 0; v /= 10)
            p[i] = static_cast<uint8_t>('0' + v % 10);
        return v == 0;
    }
    case 'P': { // 2 * size - 1 digit nibbles, then the sign nibble C or D
        if (!parse_scaled(text, item_scale(*it), v))
            return false;
        const bool negative = v < 0;
        if (negative)
            v = -v;
        // The nibbles are ORed in below, so the old bytes must be cleared first.
        std::memset(p, 0, size);
        p[size - 1] = negative ? 0x0D : 0x0C;
        // Runs from the last digit nibble back to the first: 123 in two bytes becomes 12 3C. As
        // with Z, a remainder means overflow, reported after the bytes have changed.
        for (size_t n = 2 * size - 1; n-- > 0; v /= 10)
            p[n / 2] |= static_cast<uint8_t>((n % 2) ? v % 10 : (v % 10) << 4);
        return v == 0;
    }
    default:
        return false;
    }
}

} // namespace example
