// MD5 message digest (RFC 1321), for the salted database logon.
//
// Threads: any thread; works only on the caller's context.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int MD5_DIGEST_SIZE = 16;

struct md5_ctx {
    uint32_t state[4];
    uint32_t count[2]; // message length in bits: low, high
    uint8_t block[64];
};

void md5_init(md5_ctx* ctx);
void md5_update(md5_ctx* ctx, const void* data, size_t length);
// Writes the digest and wipes the context to zero.
void md5_final(md5_ctx* ctx, uint8_t digest[MD5_DIGEST_SIZE]);
// One compression of a 64-byte block into the context's state.
void md5_transform(md5_ctx* ctx, const uint8_t block[64]);
