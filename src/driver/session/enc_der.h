// Decoding of the server's RSA public key from DER: SEQUENCE { INTEGER modulus, INTEGER exponent }
// and nothing else; the modulus without its sign byte, the exponent at most 32 bits.
//
// Threads: any (works on the caller's bytes only).
#pragma once

#include <cstdint>
#include <memory>

namespace vrexdrv::enc {

struct DerRsaKey {
    std::unique_ptr<uint8_t[]> modulus; // most significant byte first
    int32_t modulus_length = 0;
    uint32_t exponent = 0;
};

// True when der is exactly one such key; each malformed item is traced (P0) where it is found.
bool DecodeRsaPublicKey(const uint8_t* der, int32_t size, DerRsaKey& key);

} // namespace vrexdrv::enc
