// HMAC-SHA1 with precomputed key states.

#include "cipher/hmac_sha1.h"

#include <cstring>

// The key is absorbed once into an inner and an outer state; each message then runs on a copy of
// the inner one, and its digest is hashed again on a copy of the outer one. Preparing comes first,
// and a prepared key serves any number of messages until it is cleared. The one-shot form runs
// prepare, compute and clear in that order.
void hmac_sha1_prepare(hmac_sha1_key* hk, const void* key, size_t key_length) {
    uint8_t block[SHA1_BLOCK_SIZE] = {};
    if (key_length > SHA1_BLOCK_SIZE) {
        // The digest fills only the first 20 bytes; the rest of the block keeps its zeros.
        sha1(block, key, key_length);
    } else if (key_length != 0) {
        std::memcpy(block, key, key_length);
    }
    uint8_t pad[SHA1_BLOCK_SIZE];
    for (int i = 0; i < SHA1_BLOCK_SIZE; ++i)
        pad[i] = block[i] ^ 0x36;
    sha1_init(&hk->inner);
    sha1_update(&hk->inner, pad, sizeof pad);
    for (int i = 0; i < SHA1_BLOCK_SIZE; ++i)
        pad[i] = block[i] ^ 0x5C;
    sha1_init(&hk->outer);
    sha1_update(&hk->outer, pad, sizeof pad);
    explicit_bzero(block, sizeof block);
    explicit_bzero(pad, sizeof pad);
}

void hmac_sha1_start(const hmac_sha1_key* hk, sha1_ctx* ctx) {
    sha1_copy(ctx, &hk->inner);
}

void hmac_sha1_finish(const hmac_sha1_key* hk, sha1_ctx* ctx, uint8_t mac[SHA1_DIGEST_SIZE]) {
    uint8_t inner[SHA1_DIGEST_SIZE];
    sha1_final(ctx, inner);
    // The final call above has wiped the context, so it is loaded with the outer state and used a
    // second time.
    sha1_copy(ctx, &hk->outer);
    sha1_update(ctx, inner, sizeof inner);
    sha1_final(ctx, mac);
    explicit_bzero(inner, sizeof inner);
}

// The message is read completely before the finish step writes the result, which is why the two
// may share memory.
void hmac_sha1_compute(const hmac_sha1_key* hk, const void* data, size_t length,
                       uint8_t mac[SHA1_DIGEST_SIZE]) {
    sha1_ctx ctx;
    hmac_sha1_start(hk, &ctx);
    sha1_update(&ctx, data, length);
    hmac_sha1_finish(hk, &ctx, mac);
}

void hmac_sha1_clear(hmac_sha1_key* hk) {
    explicit_bzero(hk, sizeof *hk);
}

void hmac_sha1(const void* key, size_t key_length, const void* data, size_t length,
               uint8_t mac[SHA1_DIGEST_SIZE]) {
    hmac_sha1_key hk;
    hmac_sha1_prepare(&hk, key, key_length);
    hmac_sha1_compute(&hk, data, length, mac);
    hmac_sha1_clear(&hk);
}
