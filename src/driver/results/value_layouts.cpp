// Reading BIGINT and NUMERIC values.
#include "driver/results/value_layouts.h"

#include <charconv>
#include <cstring>

namespace vrexdrv {

uint64_t BigintValue::Magnitude() const {
    uint64_t m = 0;
    for (uint16_t w : words)
        m = (m << 16) | w;
    return m;
}

bool DecimalValue::FromReceived(const uint8_t* bytes) {
    for (int i = 2; i < 10; ++i)
        if ((bytes[i] & 0x0F) > 9 || (bytes[i] >> 4) > 9)
            return false;
    sign = bytes[0];
    std::memcpy(&exponent, bytes + 1, 1);
    zero[0] = zero[1] = 0;
    // Packed digits, least significant pair first: the first four bytes are the low digits.
    low = static_cast<uint32_t>(bytes[2]) | static_cast<uint32_t>(bytes[3]) << 8 |
          static_cast<uint32_t>(bytes[4]) << 16 | static_cast<uint32_t>(bytes[5]) << 24;
    high = static_cast<uint32_t>(bytes[6]) | static_cast<uint32_t>(bytes[7]) << 8 |
           static_cast<uint32_t>(bytes[8]) << 16 | static_cast<uint32_t>(bytes[9]) << 24;
    return true;
}

uint64_t DecimalValue::Digits() const {
    uint64_t v = 0;
    for (int shift = 28; shift >= 0; shift -= 4)
        v = v * 10 + ((high >> shift) & 0x0F);
    for (int shift = 28; shift >= 0; shift -= 4)
        v = v * 10 + ((low >> shift) & 0x0F);
    return v;
}

double DecimalValue::ToDouble() const {
    // "<digits>e<exponent>" read back rounds once, where repeated steps of ten would round at each.
    char text[40];
    char* p = std::to_chars(text, text + sizeof text, Digits()).ptr;
    *p++ = 'e';
    p = std::to_chars(p, text + sizeof text, static_cast<int>(exponent)).ptr;
    double v = 0;
    std::from_chars(text, p, v);
    return sign == 1 ? -v : v;
}

} // namespace vrexdrv
