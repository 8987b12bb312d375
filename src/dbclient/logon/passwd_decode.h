// The encrypted password form: "$b1|" followed by hexadecimal digits, whole AES blocks of
// AES-256-CBC under password key 1 with a zero initialisation vector and PKCS #7 padding.
// Threads: any.
#pragma once

#include <cstddef>

inline constexpr const char* ZV__PASSWD_PREFIX = "$b1|";

// Decodes the form into out (NUL-terminated). Returns the plaintext length, or -1 when the text
// is not of the form (prefix, a positive multiple of 32 digits, digits only), out is too small,
// the key is not available or the padding is malformed. On failure out is overwritten with 0xFF.
int zv__decode_password(const char* form, char* out, std::size_t out_size);
