// AES block cipher and CBC chaining from the run-time bound crypto library.
//
// Callers keep their key schedules in OpenSSL's AES_KEY type and call through the table returned
// by ossl_aes(). The table is bound once; every entry is set or the table is not returned.
//
// Threads: any (the functions work on caller-owned schedules only).
#pragma once

#include <openssl/aes.h>

#include <cstddef>

struct OsslAes {
    int (*set_encrypt_key)(const unsigned char* user_key, int bits, AES_KEY* key);
    int (*set_decrypt_key)(const unsigned char* user_key, int bits, AES_KEY* key);
    // enc: AES_ENCRYPT or AES_DECRYPT; length a multiple of 16; ivec updated to the last block.
    void (*cbc_encrypt)(const unsigned char* in, unsigned char* out, std::size_t length, const AES_KEY* key,
                        unsigned char* ivec, int enc);
};

// The bound functions, or null when the library or one of the names is missing.
const OsslAes* ossl_aes();
