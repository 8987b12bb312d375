// A collating sequence file in which ASCII letters weigh the same in either case, for the tests
// of string comparison under a loaded sequence.
//
// Threads: test-only, one thread.
#pragma once

#include <cctype>
#include <string>

namespace expr_test {

// The bytes of the sequence file (name "seq", byte order 'B').
inline std::string case_folding_file() {
    std::string map;
    for (int c = 0; c < 256; ++c) {
        int w = (c >= 'a' && c <= 'z') ? std::toupper(c) : c;
        map += static_cast<char>(1);
        map += static_cast<char>(w);
    }
    std::string h = "ZVB1seq";
    h.resize(84, '\0');
    size_t n = map.size();
    h += {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
          static_cast<char>(n)};
    return h + map;
}

} // namespace expr_test
