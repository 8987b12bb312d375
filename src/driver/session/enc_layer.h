// The driver's session-encryption layer: the import of the server's RSA public key from its DER
// form, PKCS#1 v1.5 encryption of a session key (most significant byte first), random AES session
// keys and AES-CBC with a zero initial vector and PKCS#7 padding per message, all on OpenSSL 3
// bound at run time. The server has a layer of the same names; this one lives in its own
// namespace. Every refusal of the crypto library is one trace line under letter P at level 0
// naming the library function and its error text.
//
// Threads: vrex_enc__init runs once (any caller; later calls return the first result). Key
// descriptors and holders belong to one session and are used under its connection's call lock.
#pragma once

#include <openssl/aes.h>

#include <cstdint>
#include <memory>

namespace vrexdrv {

// An imported server key; ref_count holders (1 after import).
struct EncRsaKey {
    int32_t ref_count = 1;
    void* rsa = nullptr; // the crypto library's RSA object
};

// An AES session key: schedules for both directions, wiped when the key is unset.
struct EncAesKey {
    AES_KEY encrypt_schedule;
    AES_KEY decrypt_schedule;
    int32_t bits = 0; // 0 once unset
    ~EncAesKey();
};

namespace enc {

// 0 when the crypto library is available, -1 otherwise (plain sessions still work).
int vrex_enc__init();
void vrex_enc__cleanup();

// 0 and a new descriptor in *out, or -1 (traced).
int vrex_enc__rsa_public_import(EncRsaKey** out, const uint8_t* der, int32_t length);
// RSA block size in bytes, or -1.
int32_t vrex_enc__rsa_public_size(const EncRsaKey* key);
// Bytes written to destination (the block size), or -1 (data longer than the block size - 11).
int32_t vrex_enc__rsa_public_encrypt(const EncRsaKey* key, uint8_t* destination, const uint8_t* data,
                                     int32_t length);
// Drops one reference and clears the pointer; the last one frees the key.
void vrex_enc__cleanup_key_data(EncRsaKey*& key);

// A new random key of n bytes (16, 24 or 32) with its raw bytes in raw_key, or null.
std::unique_ptr<EncAesKey> vrex_enc__aes_genkey(uint8_t* raw_key, int32_t n);
// A key holder for the given raw key bytes (16, 24 or 32), or null.
std::unique_ptr<EncAesKey> AesKeyFromBytes(const uint8_t* raw_key, int32_t n);
// AES-CBC in place from a zero vector. Encrypting with final set pads to
// vrex_enc__aes_padded_size(*length) bytes within capacity; decrypting with final set checks and
// removes the padding. The new length (also stored in *length), or -1.
int32_t vrex_enc__aes_crypt_cbc(EncAesKey* key, bool encrypt, uint8_t* data, int32_t* length,
                                int32_t capacity, bool final);
// (n with its low four bits cleared) + 16.
int32_t vrex_enc__aes_padded_size(int32_t n);
// Wipes the key's schedules; null does nothing.
void vrex_enc__unset_aes_key(EncAesKey* key);

// The content of the DER INTEGER at *cursor (length bytes) without its sign byte; *cursor,
// *remaining advance and *length becomes the size returned. Null when the data ends early.
std::unique_ptr<uint8_t[]> asn1_read_bigint(const uint8_t** cursor, int32_t* remaining, int32_t* length);

} // namespace enc
} // namespace vrexdrv
