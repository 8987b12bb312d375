// The wire client's session keys: the server's RSA public key (from its DER form), AES session
// keys made here and sent RSA-encrypted (PKCS#1 v1.5), and AES-CBC with a zero vector and block
// padding for frame bodies (the ciphers themselves are wire_cipher's).
//
// Threads: one object per connection.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "wireclient/wire_cipher.h"

namespace wire {

class SessionKeys {
  public:
    SessionKeys();
    ~SessionKeys();
    SessionKeys(const SessionKeys&) = delete;
    SessionKeys& operator=(const SessionKeys&) = delete;

    // Installs a key block as the server sends it: AES key bits (16 bits), then the public DER.
    // false for a malformed block or bits other than 128, 192 and 256.
    bool set_public_key(const uint8_t* block, size_t size);
    bool secure() const { return public_key_ != nullptr; }
    // A new key is due in front of the next request (the server sent a public key since).
    bool key_due() const { return key_due_; }
    // Makes a new AES key and returns it encrypted with the server's key; empty on failure.
    std::vector<uint8_t> make_session_key();
    // AES-CBC of a body; empty optional-like result reported through the bool.
    bool encrypt(const std::vector<uint8_t>& plain, std::vector<uint8_t>* out) const;
    bool decrypt(const uint8_t* data, size_t n, std::vector<uint8_t>* out) const;

  private:
    std::unique_ptr<RsaPublicKey> public_key_;
    bool key_due_ = false;
    int bits_ = 128;
    std::vector<uint8_t> aes_key_;
};

// Size of the ciphertext of an n-byte body: n with its low four bits cleared, plus 16.
inline size_t encrypted_size(size_t n) {
    return (n & ~size_t{15}) + 16;
}

} // namespace wire
