// The ciphers of a client's side of a secure session, through OpenSSL's own calls and nothing of
// the server: AES-CBC with a zero vector (block padding, or none for whole blocks), a server's RSA
// public key from its PKCS#1 DER form with PKCS#1 v1.5 encryption to it, and random bytes. The
// wire client's session keys use them, and so do tests that play a client.
//
// Threads: free functions keep no state; one RsaPublicKey per thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace wire {

using Octets = std::vector<uint8_t>;

enum class Pad { Block, None };

// n bytes of data with key (16, 24 or 32 bytes). With block padding the padding is added when
// encrypting and checked and removed when decrypting; without it n must be a multiple of 16.
// Nothing when OpenSSL refuses (a bad key size or padding, for example).
std::optional<Octets> aes_cbc_encrypt(const Octets& key, const uint8_t* data, size_t n, Pad pad = Pad::Block);
std::optional<Octets> aes_cbc_decrypt(const Octets& key, const uint8_t* data, size_t n, Pad pad = Pad::Block);
inline std::optional<Octets> aes_cbc_encrypt(const Octets& key, const Octets& data, Pad pad = Pad::Block) {
    return aes_cbc_encrypt(key, data.data(), data.size(), pad);
}
inline std::optional<Octets> aes_cbc_decrypt(const Octets& key, const Octets& data, Pad pad = Pad::Block) {
    return aes_cbc_decrypt(key, data.data(), data.size(), pad);
}

class RsaPublicKey {
  public:
    // The key of a PKCS#1 RSAPublicKey DER that is nothing but the key; null when it is not.
    static std::unique_ptr<RsaPublicKey> from_der(const uint8_t* der, size_t n);
    ~RsaPublicKey();
    RsaPublicKey(const RsaPublicKey&) = delete;
    RsaPublicKey& operator=(const RsaPublicKey&) = delete;

    // plain encrypted with PKCS#1 v1.5 padding; empty on failure.
    Octets encrypt(const uint8_t* plain, size_t n) const;

  private:
    struct Key;
    explicit RsaPublicKey(std::unique_ptr<Key> key);
    std::unique_ptr<Key> key_;
};

// plain encrypted to a PKCS#1 RSAPublicKey DER; empty when the DER does not parse or OpenSSL fails.
Octets rsa_encrypt(const Octets& public_der, const Octets& plain);

// n bytes from OpenSSL's generator; empty when it fails.
Octets random_bytes(size_t n);

} // namespace wire
