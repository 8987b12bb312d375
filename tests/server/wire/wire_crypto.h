// The client's side of a secure session, done with OpenSSL's own calls and nothing of the server:
// the AES session key sent RSA-encrypted (PKCS#1 v1.5) to the public key of the handshake, and the
// bodies in AES-CBC with a zero vector and block padding. One test thread at a time.
#pragma once

#include <optional>

#include "support/bytes.h"

namespace wire_test {

using vrex_test::Bytes;

// key (16, 24 or 32 bytes) over data with a zero vector; padding added when encrypting and
// checked and removed when decrypting. Nothing when OpenSSL refuses (a bad padding, for example).
std::optional<Bytes> aes_cbc_encrypt(const Bytes& key, const Bytes& plain);
std::optional<Bytes> aes_cbc_decrypt(const Bytes& key, const Bytes& cipher);
// The same without padding: the length must be a multiple of 16.
std::optional<Bytes> aes_cbc_encrypt_raw(const Bytes& key, const Bytes& plain);

// plain encrypted to a PKCS#1 RSAPublicKey DER (empty when the DER does not parse).
Bytes rsa_encrypt(const Bytes& public_der, const Bytes& plain);

// n bytes from OpenSSL's generator.
Bytes random_bytes(std::size_t n);

} // namespace wire_test
