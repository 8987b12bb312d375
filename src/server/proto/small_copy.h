// Copying the short values of fetched rows (numbers, dates, short texts) without a library call
// per value: sizes up to 16 bytes are moved with fixed-size copies the compiler turns into plain
// loads and stores; longer ones go through memcpy.
//
// Threads: a pure function over the caller's buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

inline void SmallCopy(uint8_t* dst, const void* source, size_t n) {
    const auto* src = static_cast<const uint8_t*>(source);
    if (n > 16) {
        std::memcpy(dst, src, n);
    } else if (n >= 8) { // two copies of 8 that overlap when n < 16
        std::memcpy(dst, src, 8);
        std::memcpy(dst + n - 8, src + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(dst, src, 4);
        std::memcpy(dst + n - 4, src + n - 4, 4);
    } else if (n > 0) { // 1 to 3 bytes: first, middle and last cover them all
        dst[0] = src[0];
        dst[n / 2] = src[n / 2];
        dst[n - 1] = src[n - 1];
    }
}
