// The client's side of the session ciphers as the session tests write it: AES-CBC with a zero
// initial vector and block padding, as the driver uses it, through the wire client's ciphers
// (OpenSSL's own calls, nothing of the server). One test thread at a time.
#pragma once

#include <vector>

#include "wireclient/wire_cipher.h"

namespace vrex_test {

using Block = std::vector<unsigned char>;

// data encrypted or decrypted with key (16, 24 or 32 bytes); padded unless padding is false.
// Empty on failure (a bad padding, say).
inline Block aes_cbc_encrypt(const Block& key, const Block& data, bool padding = true) {
    return wire::aes_cbc_encrypt(key, data, padding ? wire::Pad::Block : wire::Pad::None).value_or(Block{});
}
inline Block aes_cbc_decrypt(const Block& key, const Block& data, bool padding = true) {
    return wire::aes_cbc_decrypt(key, data, padding ? wire::Pad::Block : wire::Pad::None).value_or(Block{});
}

} // namespace vrex_test
