// AES-256-CBC key objects for the encrypted password form.
#include "dbclient/logon/passwd_aes.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "cipher/block_pad.h"
#include "cipher/passwd_secret.h"
#include "common/gdebug.h"
#include "common/ossl_aes.h"
#include "dbclient/logon/passwd_keys.h"

namespace {

// Builds, uses and destroys AES-256 key objects for CBC work done in place. Raw key bytes pass
// through a stack area just long enough to be expanded into schedules, and are then overwritten.
// The key object holds those schedules, the directions it may be used for and the running
// initialisation vector, so a cipher call both reads and changes it. Release overwrites the whole
// object before the memory goes back.
void wipe_key(zv__aes_key* key) {
    passwd_wipe(key, sizeof *key, 0x55);
}

zv__aes_key* fail(zv__aes_key* key) {
    if (key != nullptr)
        zv__aes_key_free(key);
    std::fputs("crypto subsystem not available\n", stderr);
    return nullptr;
}

} // namespace

zv__aes_key* zv__aes_key_new(int index, int with_encrypt) {
    unsigned char bytes[ZV__AES_KEYSIZE];
    if (zv__aes_key_bytes(index, bytes) != 0)
        return fail(nullptr);
    auto* key = new (std::nothrow) zv__aes_key;
    if (key == nullptr) {
        gdebug_printf('P', 0, "failed to allocate AES key (%d bytes)", static_cast<int>(sizeof(zv__aes_key)));
        passwd_wipe(bytes, sizeof bytes);
        return fail(nullptr);
    }
    // Zeroing gives the vector its zero start and leaves the encryption schedule empty for a key
    // that only decrypts. The mode stays 0 until the schedules asked for have been built.
    std::memset(key, 0, sizeof *key);
    const OsslAes* aes = ossl_aes();
    bool ok = true;
    // The key length is passed in bits: 8 * 32 = 256.
    if (aes == nullptr || aes->set_decrypt_key(bytes, 8 * ZV__AES_KEYSIZE, &key->dec) != 0) {
        gdebug_printf('P', 0, "failed to set AES decryption key: invalid key length (%d bytes)",
                      ZV__AES_KEYSIZE);
        ok = false;
    } else if (with_encrypt && aes->set_encrypt_key(bytes, 8 * ZV__AES_KEYSIZE, &key->enc) != 0) {
        gdebug_printf('P', 0, "failed to set AES encryption key: invalid key length (%d bytes)",
                      ZV__AES_KEYSIZE);
        ok = false;
    }
    // Done before the result is looked at, so the success and failure paths both leave no key
    // bytes on the stack.
    passwd_wipe(bytes, sizeof bytes);
    if (!ok)
        return fail(key);
    key->mode = ZV__KEY_DEC | (with_encrypt ? ZV__KEY_ENC : 0);
    return key;
}

void zv__aes_key_free(zv__aes_key* key) {
    if (key == nullptr)
        return;
    wipe_key(key);
    delete key;
}

int zv__aes_crypt(zv__aes_key* key, int encrypt, unsigned char* data, std::size_t* len, std::size_t area_size,
                  int padding) {
    const OsslAes* aes = ossl_aes();
    if (key == nullptr || data == nullptr || len == nullptr || aes == nullptr || *len > area_size)
        return -1;
    std::size_t n = *len;
    if (encrypt) {
        if (!(key->mode & ZV__KEY_ENC))
            return -1;
        if (padding) {
            // Padding grows the data to the next whole block, and by a full block when it is
            // already aligned: 20 bytes become 32, and 32 become 48. The area needs that room.
            long padded = block_pad_append(data, n, area_size, ZV__AES_BLOCKSIZE);
            if (padded < 0)
                return -1;
            n = static_cast<std::size_t>(padded);
        } else if (n % ZV__AES_BLOCKSIZE != 0) {
            return -1;
        }
        aes->cbc_encrypt(data, data, n, &key->enc, key->iv, AES_ENCRYPT);
    } else {
        if (!(key->mode & ZV__KEY_DEC) || n % ZV__AES_BLOCKSIZE != 0)
            return -1;
        aes->cbc_encrypt(data, data, n, &key->dec, key->iv, AES_DECRYPT);
        if (padding) {
            // Reset before the pad check, because a malformed pad returns early and would
            // otherwise leave the last ciphertext block as the vector of the next call. By then
            // the data has been decrypted in place, though the length is untouched.
            std::memset(key->iv, 0, sizeof key->iv);
            long plain = block_pad_strip(data, n, ZV__AES_BLOCKSIZE);
            if (plain < 0)
                return -1;
            n = static_cast<std::size_t>(plain);
        }
    }
    if (padding)
        std::memset(key->iv, 0, sizeof key->iv);
    *len = n;
    return 0;
}
