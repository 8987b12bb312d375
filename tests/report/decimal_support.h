// Decimals for the tests: built from an exponent, a sign byte and the digits, and the 12 bytes of
// one in the little-endian order the expected encodings are written in.
// Thread rule: pure functions.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "report/decimal/decimal.h"

namespace rpt_test {

inline rpt::Decimal dec(int exponent, int sign, std::initializer_list<int> digits) {
    rpt::Decimal d{};
    d.exponent = static_cast<int16_t>(exponent);
    d.sign = static_cast<uint8_t>(sign);
    for (int v : digits)
        d.digits[d.count++] = static_cast<uint8_t>(v);
    return d;
}

using DecBytes = std::array<uint8_t, 12>;

inline DecBytes bytes_of(const rpt::Decimal& d) {
    DecBytes b;
    std::memcpy(b.data(), &d, b.size());
    if constexpr (std::endian::native == std::endian::big)
        std::swap(b[0], b[1]);
    return b;
}

} // namespace rpt_test
