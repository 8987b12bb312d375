// The session's keys: the server's public key from a key block, new session keys for it, and the
// per-message cipher.
#include <string.h>

#include <cstring>

#include "driver/base/trace.h"
#include "driver/session/clib_connection.h"
#include "driver/session/enc_layer.h"

namespace vrexdrv {

// The flag alone is enough, so the session counts as secure from the arrival of a key block, even
// when its contents were then refused.
bool ClibConnection::IsSecure() const {
    return gotNewRsaPublicKey != 0 || encRsaPublicKey != nullptr;
}

int32_t ClibConnection::SessionKeyBlockSize() const {
    if (gotNewRsaPublicKey == 0 || encRsaPublicKey == nullptr)
        return 0;
    const int32_t size = enc::vrex_enc__rsa_public_size(encRsaPublicKey);
    return size > 0 ? size : 0;
}

int ClibConnection::SetRsaPublicKey(const uint8_t* block, uint16_t size) {
    // The peer's bytes decide when a key block comes; a second one before a request replaces the first.
    gotNewRsaPublicKey = 1;
    enc::vrex_enc__cleanup_key_data(encRsaPublicKey);
    if (size < 2) {
        dbg_printf('N', 0, "received invalid public key size");
        return -1;
    }
    uint16_t bits = 0;
    // The bit count is in host byte order; memcpy is used because block need not be aligned for a
    // uint16_t.
    std::memcpy(&bits, block, sizeof bits);
    if (bits != 128 && bits != 192 && bits != 256) {
        dbg_printf('N', 0, "received invalid session key bit length: %u bits", static_cast<unsigned>(bits));
        return -1;
    }
    sessionKeyBits = bits;
    return enc::vrex_enc__rsa_public_import(&encRsaPublicKey, block + 2, size - 2);
}

// Draws a random key, keeps its AES form for Encrypt and Decrypt, and gives the raw bytes to the
// server under its public key. The previous session key is dropped first, so a failure leaves
// none.
int ClibConnection::MakeSessionKey(uint8_t* destination) {
    if (gotNewRsaPublicKey == 0 || encRsaPublicKey == nullptr)
        return -1;
    encSessionKey.reset();
    uint8_t raw[32];
    // SetRsaPublicKey admits only 128, 192 and 256 bits, so n is 16, 24 or 32 and fits raw.
    const int32_t n = sessionKeyBits / 8;
    encSessionKey = enc::vrex_enc__aes_genkey(raw, n);
    int rc = -1;
    if (encSessionKey && enc::vrex_enc__rsa_public_encrypt(encRsaPublicKey, destination, raw, n) > 0)
        rc = 0;
    // The raw key is wiped on success and failure alike; explicit_bzero is not optimized away as a
    // plain memset could be.
    explicit_bzero(raw, sizeof raw);
    if (rc != 0) {
        encSessionKey.reset();
        return -1;
    }
    // Cleared only on success: until then SessionKeyBlockSize goes on asking for a key block and
    // Encrypt refuses to work.
    gotNewRsaPublicKey = 0;
    return 0;
}

int32_t ClibConnection::EncryptedSize(int32_t n) const {
    return enc::vrex_enc__aes_padded_size(n);
}

int ClibConnection::Encrypt(uint8_t* data, int32_t n, int32_t capacity) {
    if (gotNewRsaPublicKey != 0 || !encSessionKey)
        return -1;
    int32_t length = n;
    return enc::vrex_enc__aes_crypt_cbc(encSessionKey.get(), true, data, &length, capacity, true) < 0 ? -1
                                                                                                      : 0;
}

int ClibConnection::Decrypt(uint8_t* data, int32_t n, int32_t received) {
    if (!encSessionKey)
        return -1;
    // The length after unpadding must equal the n the caller expects: for n = 20, 32 bytes are
    // received and 12 bytes of padding are removed.
    int32_t length = received;
    if (enc::vrex_enc__aes_crypt_cbc(encSessionKey.get(), false, data, &length, received, true) < 0 ||
        length != n) {
        dbg_printf('N', 0, "received bad encrypted data");
        return -1;
    }
    return 0;
}

} // namespace vrexdrv
