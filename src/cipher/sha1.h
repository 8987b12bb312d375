// SHA-1 message digest (FIPS 180-4), for HMAC-SHA1 and PBKDF2 in the salted database logon.
//
// Threads: any thread; works only on the caller's context.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int SHA1_DIGEST_SIZE = 20;
constexpr int SHA1_BLOCK_SIZE = 64;

struct sha1_ctx {
    uint32_t state[5];
    uint32_t count[2]; // message length in bits: low, high
    uint8_t block[SHA1_BLOCK_SIZE];
};

void sha1_init(sha1_ctx* ctx);
void sha1_update(sha1_ctx* ctx, const void* data, size_t length);
// Writes the digest and wipes the context to zero.
void sha1_final(sha1_ctx* ctx, uint8_t digest[SHA1_DIGEST_SIZE]);
// One compression of a 64-byte block into `state`.
void sha1_transform(uint32_t state[5], const uint8_t block[SHA1_BLOCK_SIZE]);
// One-shot digest of `length` bytes of `data`.
void sha1(uint8_t digest[SHA1_DIGEST_SIZE], const void* data, size_t length);
// Makes `dst` continue from where `src` stands (state, bit count and any buffered bytes).
void sha1_copy(sha1_ctx* dst, const sha1_ctx* src);
