// AES session keys and the per-message CBC cipher with PKCS#7 padding.
#include <string.h>

#include <cstring>
#include <memory>
#include <new>

#include "common/ossl_aes.h"
#include "driver/base/trace.h"
#include "driver/session/enc_layer.h"
#include "driver/session/enc_ossl.h"

namespace vrexdrv {

// Runs whenever the owning unique_ptr is reset or destroyed, so replacing a session key also wipes
// the old schedules.
EncAesKey::~EncAesKey() {
    enc::vrex_enc__unset_aes_key(this);
}

namespace enc {

constexpr int32_t kBlock = 16;

std::unique_ptr<EncAesKey> AesKeyFromBytes(const uint8_t* raw_key, int32_t n) {
    const OsslAes* aes = ossl_aes();
    std::unique_ptr<EncAesKey> key(new (std::nothrow) EncAesKey);
    if (!key) {
        dbg_printf('P', 0, "failed to allocate AES key descriptor (%d bytes)",
                   static_cast<int>(sizeof(EncAesKey)));
        return nullptr;
    }
    // AES needs separate schedules for encrypting and decrypting, and both are prepared here so
    // that one key object serves both directions. Key sizes are given in bytes here but in bits to
    // the library, hence 8 * n.
    if (aes == nullptr || (n != 16 && n != 24 && n != 32) ||
        aes->set_encrypt_key(raw_key, 8 * n, &key->encrypt_schedule) != 0 ||
        aes->set_decrypt_key(raw_key, 8 * n, &key->decrypt_schedule) != 0) {
        ProviderError("vrex_enc__aes_genkey", __LINE__, "AES_set_encrypt_key");
        return nullptr;
    }
    // Set last, once both schedules are ready, because vrex_enc__aes_crypt_cbc takes bits == 0 to
    // mean that there is no usable key.
    key->bits = 8 * n;
    return key;
}

// Leaves the random key in raw_key as well as in the returned object, since the caller has to send
// it to the server; wiping raw_key is the caller's task.
std::unique_ptr<EncAesKey> vrex_enc__aes_genkey(uint8_t* raw_key, int32_t n) {
    if (n != 16 && n != 24 && n != 32) {
        dbg_printf('P', 0, "failed to generate AES key: unsupported key size (%d bits)", 8 * n);
        return nullptr;
    }
    // Must succeed before ossl_rsa() is used below, whose result is dereferenced without a check.
    if (vrex_enc__init() != 0) {
        ProviderError("vrex_enc__aes_genkey", __LINE__, "RAND_bytes");
        return nullptr;
    }
    if (ossl_rsa()->rand_bytes(raw_key, n) != 1) {
        ProviderError("vrex_enc__aes_genkey", __LINE__, "RAND_bytes");
        return nullptr;
    }
    return AesKeyFromBytes(raw_key, n);
}

// Between 1 and 16 bytes are always added, so padding can be recognized even after a full block: 0
// gives 16, 15 gives 16, 16 gives 32 and 20 gives 32.
int32_t vrex_enc__aes_padded_size(int32_t n) {
    return (n & ~0xF) + kBlock;
}

// Works in place and returns the new length, also stored in *length; on failure it returns -1 and
// leaves *length unchanged. With final set, encrypting adds the padding and decrypting checks and
// removes it.
int32_t vrex_enc__aes_crypt_cbc(EncAesKey* key, bool encrypt, uint8_t* data, int32_t* length,
                                int32_t capacity, bool final) {
    const OsslAes* aes = ossl_aes();
    int32_t n = *length;
    const char* procedure = encrypt ? "AES_cbc_encrypt(encrypt)" : "AES_cbc_encrypt(decrypt)";
    if (aes == nullptr || key == nullptr || key->bits == 0 || n < 0) {
        ProviderError("vrex_enc__aes_crypt_cbc", __LINE__, procedure);
        return -1;
    }
    unsigned char iv[kBlock] = {};
    if (encrypt) {
        int32_t total = n;
        if (final) {
            total = vrex_enc__aes_padded_size(n);
            if (total > capacity) {
                ProviderError("vrex_enc__aes_crypt_cbc", __LINE__, procedure);
                return -1;
            }
            // Each padding byte holds the padding's length: for n = 20 the total is 32 and twelve
            // bytes of value 12 follow the data.
            std::memset(data + n, total - n, static_cast<size_t>(total - n));
        }
        aes->cbc_encrypt(data, data, static_cast<size_t>(total), &key->encrypt_schedule, iv, 1);
        *length = total;
        return total;
    }
    // Ciphertext is whole blocks and never empty, which also guarantees that data[n - 1] and the
    // up to 16 padding bytes read below lie inside the data.
    if (n % kBlock != 0 || n == 0 || n > capacity) {
        ProviderError("vrex_enc__aes_crypt_cbc", __LINE__, procedure);
        return -1;
    }
    aes->cbc_encrypt(data, data, static_cast<size_t>(n), &key->decrypt_schedule, iv, 0);
    if (final) {
        const int pad = data[n - 1];
        bool good = pad >= 1 && pad <= kBlock;
        // Every padding byte must repeat the count, not just the last one. By now data has been
        // decrypted in place, so a refusal does not bring the ciphertext back.
        for (int i = 1; good && i <= pad; ++i)
            good = data[n - i] == pad;
        if (!good) {
            ProviderError("vrex_enc__aes_crypt_cbc", __LINE__, procedure);
            return -1;
        }
        n -= pad;
    }
    *length = n;
    return n;
}

// Wipes the key but does not free it. With bits at 0, a later vrex_enc__aes_crypt_cbc on the same
// object is refused.
void vrex_enc__unset_aes_key(EncAesKey* key) {
    if (key == nullptr)
        return;
    explicit_bzero(&key->encrypt_schedule, sizeof key->encrypt_schedule);
    explicit_bzero(&key->decrypt_schedule, sizeof key->decrypt_schedule);
    key->bits = 0;
}

} // namespace enc
} // namespace vrexdrv
