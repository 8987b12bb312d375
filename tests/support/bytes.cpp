// Test bytes in either byte order (see bytes.h).
#include "support/bytes.h"

#include <algorithm>

namespace vrex_test {

namespace {

// Writes the low size bytes of v. 0x0102 in two bytes uses shifts 8 and 0 for big-endian, giving
// 01 02, and 0 and 8 for little-endian, giving 02 01. size may be at most 4.
void put(Bytes& b, std::uint32_t v, int size, ByteOrder order) {
    for (int i = 0; i < size; ++i) {
        const int shift = order == ByteOrder::Big ? 8 * (size - 1 - i) : 8 * i;
        b.push_back(static_cast<std::uint8_t>(v >> shift));
    }
}

// The reverse of put(). The caller must make sure that at + size lies within b, as nothing checks
// it here.
std::uint32_t get(const Bytes& b, std::size_t at, int size, ByteOrder order) {
    std::uint32_t v = 0;
    for (int i = 0; i < size; ++i) {
        const int shift = order == ByteOrder::Big ? 8 * (size - 1 - i) : 8 * i;
        // Widened before the shift: a plain byte would become a signed int, too narrow for 0x80 <<
        // 24.
        v |= std::uint32_t{b[at + static_cast<std::size_t>(i)]} << shift;
    }
    return v;
}

} // namespace

ByteWriter& ByteWriter::u8(std::uint8_t v) {
    b_.push_back(v);
    return *this;
}

ByteWriter& ByteWriter::u16(std::uint16_t v) {
    put(b_, v, 2, order_);
    return *this;
}

ByteWriter& ByteWriter::u32(std::uint32_t v) {
    put(b_, v, 4, order_);
    return *this;
}

// Copied as they are; order_ affects only u16() and u32().
ByteWriter& ByteWriter::raw(const Bytes& bytes) {
    b_.insert(b_.end(), bytes.begin(), bytes.end());
    return *this;
}

ByteWriter& ByteWriter::text(std::string_view s) {
    b_.insert(b_.end(), s.begin(), s.end());
    return *this;
}

ByteWriter& ByteWriter::zeros(std::size_t n) {
    b_.insert(b_.end(), n, 0);
    return *this;
}

// Leaves the writer unchanged, so more can be added and framed again.
Bytes ByteWriter::frame() const {
    return frame_of(b_);
}

// Built at its final size: growing a vector of four bytes makes GCC 12 at -O3 warn of an
// out-of-bounds copy that cannot happen.
Bytes frame_of(const Bytes& body) {
    Bytes f(4 + body.size());
    const auto n = static_cast<std::uint32_t>(body.size());
    // The length is big-endian whatever order the body uses, and does not count itself: a 3-byte
    // body gives 00 00 00 03 and 7 bytes in all.
    for (std::size_t i = 0; i < 4; ++i)
        f[i] = static_cast<std::uint8_t>(n >> (24 - 8 * i));
    std::copy(body.begin(), body.end(), f.begin() + 4);
    return f;
}

std::uint16_t load16(const Bytes& b, std::size_t at, ByteOrder order) {
    return static_cast<std::uint16_t>(get(b, at, 2, order));
}

std::uint32_t load32(const Bytes& b, std::size_t at, ByteOrder order) {
    return get(b, at, 4, order);
}

} // namespace vrex_test
