// Loads and stores of 16- and 32-bit unsigned values at any byte address, in big-endian or
// little-endian order, or in a protocol byte order given as 4321 (big-endian) or 1234 (any other
// value reads as little-endian). Every hand-written byte shuffle of the tree goes through here.
//
// Threads: any (pure functions).
#pragma once

#include <cstdint>

inline constexpr int32_t BYTES_ORDER_BIG = 4321;
inline constexpr int32_t BYTES_ORDER_LITTLE = 1234;

inline uint16_t load_be16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
inline uint16_t load_le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[1] << 8 | p[0]);
}
inline uint32_t load_be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
inline uint32_t load_le32(const uint8_t* p) {
    return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}
inline void store_be16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
inline void store_le16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void store_be32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
inline void store_le32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// The same in a protocol byte order: 4321 big-endian, anything else little-endian.
inline uint16_t load16(const uint8_t* p, int32_t order) {
    return order == BYTES_ORDER_BIG ? load_be16(p) : load_le16(p);
}
inline uint32_t load32(const uint8_t* p, int32_t order) {
    return order == BYTES_ORDER_BIG ? load_be32(p) : load_le32(p);
}
inline void store16(uint8_t* p, uint16_t v, int32_t order) {
    order == BYTES_ORDER_BIG ? store_be16(p, v) : store_le16(p, v);
}
inline void store32(uint8_t* p, uint32_t v, int32_t order) {
    order == BYTES_ORDER_BIG ? store_be32(p, v) : store_le32(p, v);
}
