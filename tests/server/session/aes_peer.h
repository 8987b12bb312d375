// The client's side of the session ciphers, written directly against OpenSSL: AES-CBC with a
// zero initial vector and block padding, as the driver uses it. One test thread at a time.
#pragma once

#include <vector>

namespace vrex_test {

using Block = std::vector<unsigned char>;

// data encrypted or decrypted with key (16, 24 or 32 bytes); padded unless padding is false.
// Empty on failure (a bad padding, say).
Block aes_cbc_encrypt(const Block& key, const Block& data, bool padding = true);
Block aes_cbc_decrypt(const Block& key, const Block& data, bool padding = true);

} // namespace vrex_test
