// The server's RSA public key: import from DER, block size, PKCS#1 v1.5 encryption of a session
// key, release.
#include <openssl/rsa.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "common/ossl_aes.h"
#include "driver/base/trace.h"
#include "driver/session/enc_der.h"
#include "driver/session/enc_layer.h"
#include "driver/session/enc_ossl.h"

namespace vrexdrv::enc {
namespace {

std::once_flag g_init_once;
int g_init_result = -1;

// The public exponent as the crypto library's big number (big-endian bytes).
void* ExponentNumber(const OsslRsa* lib, uint32_t exponent) {
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(exponent >> 24), static_cast<unsigned char>(exponent >> 16),
        static_cast<unsigned char>(exponent >> 8), static_cast<unsigned char>(exponent)};
    return lib->bn_bin2bn(bytes, 4, nullptr);
}

} // namespace

int vrex_enc__init() {
    std::call_once(g_init_once, [] {
        dbg_printf('P', 3, "vrex_enc__init()");
        g_init_result = ossl_rsa() != nullptr && ossl_aes() != nullptr ? 0 : -1;
        if (g_init_result != 0)
            dbg_printf('P', 0, "data encryption/decryption functionality is not available");
    });
    return g_init_result;
}

// The bound library stays for the life of the process; there is no context to release.
void vrex_enc__cleanup() {}

int vrex_enc__rsa_public_import(EncRsaKey** out, const uint8_t* der, int32_t length) {
    if (vrex_enc__init() != 0) {
        ProviderError("vrex_enc__rsa_public_import", __LINE__, "RSA_new");
        return -1;
    }
    const OsslRsa* lib = ossl_rsa();
    DerRsaKey decoded;
    // An empty modulus or a zero exponent is no key at all.
    if (!DecodeRsaPublicKey(der, length, decoded) || decoded.modulus_length == 0 || decoded.exponent == 0) {
        dbg_printf('P', 0, "failed to decode ASN.1 encoded RSA public key");
        return -1;
    }
    void* n = lib->bn_bin2bn(decoded.modulus.get(), decoded.modulus_length, nullptr);
    void* e = ExponentNumber(lib, decoded.exponent);
    void* rsa = lib->rsa_new();
    if (n == nullptr || e == nullptr || rsa == nullptr || lib->rsa_set0_key(rsa, n, e, nullptr) != 1) {
        ProviderError("vrex_enc__rsa_public_import", __LINE__, "RSA_set0_key");
        if (rsa != nullptr)
            lib->rsa_free(rsa);
        lib->bn_free(n);
        lib->bn_free(e);
        return -1;
    }
    auto* key = new (std::nothrow) EncRsaKey;
    if (key == nullptr) {
        dbg_printf('P', 0, "failed to allocate RSA key descriptor (%d bytes)",
                   static_cast<int>(sizeof(EncRsaKey)));
        lib->rsa_free(rsa);
        return -1;
    }
    key->rsa = rsa;
    *out = key;
    return 0;
}

int32_t vrex_enc__rsa_public_size(const EncRsaKey* key) {
    const OsslRsa* lib = ossl_rsa();
    const int size = lib != nullptr && key != nullptr ? lib->rsa_size(key->rsa) : 0;
    if (size <= 0) {
        ProviderError("vrex_enc__rsa_public_size", __LINE__, "RSA_size");
        return -1;
    }
    return size;
}

int32_t vrex_enc__rsa_public_encrypt(const EncRsaKey* key, uint8_t* destination, const uint8_t* data,
                                     int32_t length) {
    const int32_t size = vrex_enc__rsa_public_size(key);
    if (size < 0)
        return -1;
    if (length > size - 11) {
        dbg_printf('P', 0, "RSA encryption failed: data size (%d) exceeds limit (%d)", length, size - 11);
        return -1;
    }
    // The library writes the block most significant byte first, as the server reads it.
    const int written =
        ossl_rsa()->rsa_public_encrypt(length, data, destination, key->rsa, RSA_PKCS1_PADDING);
    if (written != size) {
        ProviderError("vrex_enc__rsa_public_encrypt", __LINE__, "RSA_public_encrypt");
        return -1;
    }
    return written;
}

void vrex_enc__cleanup_key_data(EncRsaKey*& key) {
    EncRsaKey* held = key;
    if (held == nullptr)
        return;
    key = nullptr;
    if (--held->ref_count > 0)
        return;
    ossl_rsa()->rsa_free(held->rsa);
    delete held;
}

} // namespace vrexdrv::enc
