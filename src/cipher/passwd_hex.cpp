// Hexadecimal digits to bytes.
#include "cipher/passwd_hex.h"

// Two digits make one byte, high half first; the decoder checks the digit count and the room
// before it writes, then relies on the -1 of the digit lookup to stop at a bad character.
int passwd_hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

long passwd_hex_decode(std::string_view digits, unsigned char* out, std::size_t out_size) {
    if (digits.size() % 2 != 0 || digits.size() / 2 > out_size)
        return -1;
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        int hi = passwd_hex_digit(digits[i]);
        int lo = passwd_hex_digit(digits[i + 1]);
        if (hi < 0 || lo < 0)
            return -1;
        // The digits 7 and f give 7 * 16 + 15 = 127.
        out[i / 2] = static_cast<unsigned char>(hi << 4 | lo);
    }
    return static_cast<long>(digits.size() / 2);
}
