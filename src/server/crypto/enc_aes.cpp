// AES session keys: key objects with their schedules, and CBC over an area in place.
#include <cstring>
#include <new>

#include "cipher/block_pad.h"
#include "cipher/passwd_secret.h"
#include "common/gdebug.h"
#include "server/crypto/enc_table.h"
#include "server/crypto/vrex_enc.h"

namespace {

// Sets one schedule: true, or false after the failure line.
bool set_schedule(bool decrypt, const unsigned char* bytes, int n, AES_KEY* schedule) {
    const char* what = decrypt ? "decryption" : "encryption";
    auto set = decrypt ? enc_fn.AES_set_decrypt_key : enc_fn.AES_set_encrypt_key;
    // The slots are null until vrex_enc__init has bound a library, and they stay null when it was
    // told to use "none".
    if (set == nullptr) {
        gdebug_printf('P', 0, "Failed to set AES %s key: reqired AES crypto library methods not loaded",
                      what);
        return false;
    }
    // AES takes keys of 16, 24 or 32 bytes, while the library wants the length in bits: 16 bytes
    // become 128, 32 become 256. Its setters return 0 on success.
    if ((n != 16 && n != 24 && n != 32) || bytes == nullptr || set(bytes, 8 * n, schedule) != 0) {
        gdebug_printf('P', 0, "Failed to set AES %s key: invalid key length (%d bytes)", what, n);
        return false;
    }
    return true;
}

} // namespace

void EncAesKeyDeleter::operator()(EncAesKey* key) const {
    // Wiping has to come before the delete, or the key schedules would stay in freed memory.
    vrex_enc__aes_key_wipe(key);
    delete key;
}

EncAesKeyPtr vrex_enc__aes_key(const unsigned char* bytes, int n, int32_t mode) {
    EncAesKeyPtr key(new (std::nothrow) EncAesKey{});
    if (!key) {
        gdebug_printf('P', 0, "Failed to allocate AES key (%d bytes)", static_cast<int>(sizeof(EncAesKey)));
        return nullptr;
    }
    key->mode = mode;
    // Each mode bit asks for its own schedule, and both may be set. With neither, a key is still
    // returned, but vrex_enc__aes_cbc refuses it in both directions.
    if ((mode & VREX_AES_DECRYPT) != 0 && !set_schedule(true, bytes, n, &key->dec))
        return nullptr;
    if ((mode & VREX_AES_ENCRYPT) != 0 && !set_schedule(false, bytes, n, &key->enc))
        return nullptr;
    return key;
}

int vrex_enc__aes_cbc(EncAesKey* key, int encrypt, unsigned char* data, int* len, int size, int padding) {
    if (key == nullptr || data == nullptr || len == nullptr || enc_fn.AES_cbc_encrypt == nullptr ||
        *len < 0 || *len > size)
        return -1;
    std::size_t n = static_cast<std::size_t>(*len);
    int32_t direction = encrypt ? VREX_AES_ENCRYPT : VREX_AES_DECRYPT;
    if ((key->mode & direction) == 0)
        return -1;
    // Only padded encryption may start from a partial block: 20 bytes are refused for decryption,
    // but go on to block_pad_append for encryption.
    if ((!padding || !encrypt) && n % VREX_AES_BLOCK != 0)
        return -1;
    if (encrypt && padding) {
        long padded = block_pad_append(data, n, static_cast<std::size_t>(size), VREX_AES_BLOCK);
        if (padded < 0)
            return -1;
        n = static_cast<std::size_t>(padded);
    }
    enc_fn.AES_cbc_encrypt(data, data, n, encrypt ? &key->enc : &key->dec, key->iv,
                           encrypt ? AES_ENCRYPT : AES_DECRYPT);
    if (padding) {
        // A padded call is a whole message, so the next one starts from a zero iv. Without padding
        // the iv stays as the library updated it, and the next call continues the chain.
        std::memset(key->iv, 0, sizeof key->iv);
        if (!encrypt) {
            // When the padding does not fit, *len keeps its old value, although data already holds
            // the decrypted bytes.
            long plain = block_pad_strip(data, n, VREX_AES_BLOCK);
            if (plain < 0)
                return -1;
            n = static_cast<std::size_t>(plain);
        }
    }
    *len = static_cast<int>(n);
    return 0;
}

// The object stays allocated, but its mode, schedules and iv are overwritten, so it must not be
// passed to vrex_enc__aes_cbc again.
void vrex_enc__aes_key_wipe(EncAesKey* key) {
    if (key != nullptr)
        passwd_wipe(key, sizeof *key, 0x55);
}
