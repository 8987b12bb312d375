// Hexadecimal helpers for the cipher and digest tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline std::string CipherHex(const uint8_t* bytes, size_t length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0xF];
    }
    return out;
}

inline std::string CipherHex(const std::vector<uint8_t>& bytes) {
    return CipherHex(bytes.data(), bytes.size());
}

// Accepts upper or lower case; spaces are skipped so vectors can be written in groups.
inline std::vector<uint8_t> CipherBytes(std::string_view hex) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return c - 'A' + 10;
    };
    std::vector<uint8_t> out;
    int high = -1;
    for (char c : hex) {
        if (c == ' ')
            continue;
        if (high < 0) {
            high = nibble(c);
        } else {
            out.push_back(static_cast<uint8_t>(high << 4 | nibble(c)));
            high = -1;
        }
    }
    return out;
}

// The bytes of a text written as a string in a table.
inline std::vector<uint8_t> CipherText(std::string_view text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}
