// zvdbsrv ordering of element values (see element_order.h).
#include "zvdbsrv/element_order.h"

#include <cstring>

namespace {

// Copying both values out with memcpy lets a and b point at any address, since stored elements
// need not be aligned for T. The result comes from comparisons rather than a subtraction, which
// could overflow for distant integers.
template <typename T> int compare_as(const uint8_t* a, const uint8_t* b) {
    T x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return x < y ? -1 : (y < x ? 1 : 0);
}

} // namespace

// Two-byte 'I' values -1 and 0 give -1 here, although the bytes of -1 (FF FF) sort above those of
// 0. The same bytes under 'K' are 65535 and give 1.
int zv_compare_element(char type, int size, const uint8_t* a, const uint8_t* b) {
    switch (type) {
    case 'I':
        if (size == 2)
            return compare_as<int16_t>(a, b);
        if (size == 4)
            return compare_as<int32_t>(a, b);
        if (size == 8)
            return compare_as<int64_t>(a, b);
        break;
    case 'K':
        if (size == 2)
            return compare_as<uint16_t>(a, b);
        if (size == 4)
            return compare_as<uint32_t>(a, b);
        if (size == 8)
            return compare_as<uint64_t>(a, b);
        break;
    case 'E':
        if (size == 4)
            return compare_as<float>(a, b);
        if (size == 8)
            return compare_as<double>(a, b);
        break;
    default:
        break;
    }
    // Number types of an unlisted size also end up here. memcmp promises only a sign, so it is
    // reduced to -1, 0 or 1.
    int c = std::memcmp(a, b, static_cast<size_t>(size));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
