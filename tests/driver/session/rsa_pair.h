// A fresh RSA key pair made by the crypto library for a test: its public key in the server's DER
// form and the private-key decryption that undoes the driver's key block.
//
// Threads: one test thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vrex_test {

class RsaPair {
  public:
    explicit RsaPair(int bits);
    ~RsaPair();
    RsaPair(const RsaPair&) = delete;
    RsaPair& operator=(const RsaPair&) = delete;

    // SEQUENCE { modulus, exponent } as the server sends it.
    std::vector<uint8_t> public_der() const;
    // PKCS#1 v1.5 decryption of a block (most significant byte first); empty when refused.
    std::vector<uint8_t> decrypt(const uint8_t* block, size_t size) const;

  private:
    void* key_ = nullptr; // EVP_PKEY
};

// A key block of a reply: the AES key bits (host order) and the DER key.
std::vector<uint8_t> KeyBlock(uint16_t bits, const std::vector<uint8_t>& der);

// AES-CBC with a zero vector and PKCS#7 padding by the crypto library (the server's side of a
// body); empty when refused.
std::vector<uint8_t> PeerAes(const std::vector<uint8_t>& key, bool encrypt, const std::vector<uint8_t>& data);

} // namespace vrex_test
