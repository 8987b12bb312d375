// AES-256-CBC key objects for the encrypted password form.
//
// A key object holds the schedules of one password key (decryption always, encryption when asked)
// and a zero initialisation vector. `zv__aes_crypt` transforms an area in place, with or without
// the PKCS #7 block padding. Objects are overwritten with 0x55 when released.
//
// Threads: any; one key object is used by one thread at a time.
#pragma once

#include <openssl/aes.h>

#include <cstddef>

inline constexpr int ZV__KEY_ENC = 1;
inline constexpr int ZV__KEY_DEC = 2;
inline constexpr int ZV__AES_BLOCKSIZE = 16;

struct zv__aes_key {
    int mode;    // ZV__KEY_ENC | ZV__KEY_DEC
    AES_KEY dec; // decryption schedule
    AES_KEY enc; // encryption schedule, only with ZV__KEY_ENC
    unsigned char iv[ZV__AES_BLOCKSIZE];
};

// A key object for key index 0 or 1, for decryption, and for encryption too when with_encrypt is
// nonzero. Failures are traced under letter P at level 0, "crypto subsystem not available" goes to
// the standard error stream, and null is returned.
zv__aes_key* zv__aes_key_new(int index, int with_encrypt);

// Overwrites the object with 0x55 and releases it. Null is ignored.
void zv__aes_key_free(zv__aes_key* key);

// Encrypts (encrypt nonzero) or decrypts data in place. *len is the data length on entry and the
// result length on return; area_size is the room at data. With padding, encryption appends 1 to
// 16 pad bytes and decryption checks and removes them; the initialisation vector is then reset
// to zero. Returns 0, or -1 (and *len unchanged) when the length exceeds the area, is not a whole
// number of blocks where one is needed, the padding is malformed, the key object lacks the
// direction, or the padded result does not fit.
int zv__aes_crypt(zv__aes_key* key, int encrypt, unsigned char* data, std::size_t* len, std::size_t area_size,
                  int padding);
