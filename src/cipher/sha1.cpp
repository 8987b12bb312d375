// SHA-1 compression and the init/update/final calls around it.

#include "cipher/sha1.h"

#include <cstring>

#include "cipher/digest_block.h"

namespace {

// Input goes through the shared block buffering to the compression, which expands 64 bytes to 80
// words and mixes them into five state words. The calls run in the order init, any number of
// updates, final; the last one wipes the context, so it needs a new init before further use.
// Copying a context lets several messages continue from one common beginning.
constexpr uint32_t Rotl(uint32_t v, int n) {
    return (v << n) | (v >> (32 - n));
}

} // namespace

void sha1_transform(uint32_t state[5], const uint8_t block[SHA1_BLOCK_SIZE]) {
    uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
        // Words are assembled high byte first: bytes 01 02 03 04 give 0x01020304.
        w[t] = uint32_t{block[4 * t]} << 24 | uint32_t{block[4 * t + 1]} << 16 |
               uint32_t{block[4 * t + 2]} << 8 | uint32_t{block[4 * t + 3]};
    }
    // Later words build on earlier ones, so they are filled in ascending order: w[16] comes from
    // w[13], w[8], w[2] and w[0].
    for (int t = 16; t < 80; ++t)
        w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f, k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5a827999;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ed9eba1;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8f1bbcdc;
        } else {
            f = b ^ c ^ d;
            k = 0xca62c1d6;
        }
        // The sum needs a and e before they are overwritten. The moves below run from e back to a,
        // so each value is passed on before its place is refilled.
        const uint32_t temp = Rotl(a, 5) + f + e + k + w[t];
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = temp;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

void sha1_init(sha1_ctx* ctx) {
    std::memset(ctx, 0, sizeof *ctx);
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xefcdab89;
    ctx->state[2] = 0x98badcfe;
    ctx->state[3] = 0x10325476;
    ctx->state[4] = 0xc3d2e1f0;
}

void sha1_update(sha1_ctx* ctx, const void* data, size_t length) {
    digest_update(ctx->state, ctx->count, ctx->block, static_cast<const uint8_t*>(data), length,
                  sha1_transform);
}

void sha1_final(sha1_ctx* ctx, uint8_t digest[SHA1_DIGEST_SIZE]) {
    digest_pad(ctx->state, ctx->count, ctx->block, true, sha1_transform);
    for (int i = 0; i < SHA1_DIGEST_SIZE; ++i) {
        // The digest is written high byte first: i = 5 shifts state[1] right by 16 and takes its
        // second-highest byte.
        digest[i] = static_cast<uint8_t>(ctx->state[i / 4] >> (24 - 8 * (i % 4)));
    }
    explicit_bzero(ctx, sizeof *ctx);
}

void sha1(uint8_t digest[SHA1_DIGEST_SIZE], const void* data, size_t length) {
    sha1_ctx ctx;
    sha1_init(&ctx);
    sha1_update(&ctx, data, length);
    sha1_final(&ctx, digest);
}

// The context holds only arrays and no pointers, so a plain byte copy makes two independent
// contexts.
void sha1_copy(sha1_ctx* dst, const sha1_ctx* src) {
    std::memcpy(dst, src, sizeof *dst);
}
