// MD5 compression and the init/update/final calls around it.

#include "cipher/md5.h"

#include <cstring>

#include "cipher/digest_block.h"

namespace {

// floor(abs(sin(i + 1)) * 2^32)
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Left-rotation amounts, four per round.
constexpr uint8_t kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Message bytes pass through the shared block buffering into the compression, which mixes 64 bytes
// at a time into four state words; the final call pads, writes the state out as the digest and
// wipes the context. A context must be initialized before its first update, and again after a
// final call. A separate entry compresses a caller's block directly, leaving the buffer and the
// bit count as they were.
constexpr uint32_t Rotl(uint32_t v, int n) {
    return (v << n) | (v >> (32 - n));
}

void Transform(uint32_t* state, const uint8_t block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        // Words are assembled low byte first whatever the machine's byte order: bytes 01 02 03 04
        // give 0x04030201.
        x[i] = uint32_t{block[4 * i]} | uint32_t{block[4 * i + 1]} << 8 | uint32_t{block[4 * i + 2]} << 16 |
               uint32_t{block[4 * i + 3]} << 24;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        const int round = i / 16;
        uint32_t f;
        int word;
        switch (round) {
        case 0:
            f = (b & c) | (~b & d);
            word = i;
            break;
        case 1:
            f = (b & d) | (c & ~d);
            // Every round uses each of the 16 words once, in its own order: this one starts 1, 6,
            // 11, 0, the next 5, 8, 11, 14 and the last 0, 7, 14, 5.
            word = (5 * i + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            word = (3 * i + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            word = (7 * i) % 16;
            break;
        }
        // The new value needs the old a, b, c and d, so it is computed before the four words move
        // along.
        const uint32_t next = b + Rotl(a + f + x[word] + kSine[i], kShift[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // Adding the result to the starting state, rather than replacing it, keeps the compression
    // from being undone by running the steps backwards.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

} // namespace

void md5_init(md5_ctx* ctx) {
    std::memset(ctx, 0, sizeof *ctx);
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xefcdab89;
    ctx->state[2] = 0x98badcfe;
    ctx->state[3] = 0x10325476;
}

void md5_update(md5_ctx* ctx, const void* data, size_t length) {
    digest_update(ctx->state, ctx->count, ctx->block, static_cast<const uint8_t*>(data), length, Transform);
}

void md5_final(md5_ctx* ctx, uint8_t digest[MD5_DIGEST_SIZE]) {
    digest_pad(ctx->state, ctx->count, ctx->block, false, Transform);
    // The digest is also written low byte first: i = 5 takes bits 8 to 15 of state[1].
    for (int i = 0; i < 16; ++i)
        digest[i] = static_cast<uint8_t>(ctx->state[i / 4] >> (8 * (i % 4)));
    explicit_bzero(ctx, sizeof *ctx);
}

void md5_transform(md5_ctx* ctx, const uint8_t block[64]) {
    Transform(ctx->state, block);
}
