// Hexadecimal digits to bytes, for encrypted passwords, key files and stored logon keys.
// Threads: any.
#pragma once

#include <cstddef>
#include <string_view>

// Value of one hexadecimal digit (either case), or -1.
int passwd_hex_digit(char c);

// Converts an even number of hexadecimal digits into out. Returns the byte count, or -1 when a
// character is not a hexadecimal digit, the digit count is odd, or out is too small (out may
// then hold part of the result; callers holding secrets wipe it).
long passwd_hex_decode(std::string_view digits, unsigned char* out, std::size_t out_size);
