// Bytes as text for the record and cache tests: two hex digits per byte, separated by blanks.
//
// Threads: test-only, one thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace expr_test {

inline std::string hex_bytes(const uint8_t* p, size_t n) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; i++) {
        std::snprintf(b, sizeof b, i ? " %02x" : "%02x", p[i]);
        s += b;
    }
    return s;
}

} // namespace expr_test
