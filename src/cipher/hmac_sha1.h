// HMAC-SHA1 (RFC 2104) with the key block hashed once: the inner and outer states after the key
// are kept and copied for every message, which is what makes PBKDF2's thousands of HMACs cheap.
//
// Threads: any thread; works only on the caller's objects.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cipher/sha1.h"

// The keyed states. Holds key material: wipe with hmac_sha1_clear when done.
struct hmac_sha1_key {
    sha1_ctx inner; // after (key xor 0x36...)
    sha1_ctx outer; // after (key xor 0x5C...)
};

// A key longer than 64 bytes is replaced by its SHA-1 digest; shorter keys are padded with zeros.
void hmac_sha1_prepare(hmac_sha1_key* hk, const void* key, size_t key_length);

// A message in parts: hmac_sha1_start, sha1_update(ctx, ...) per part, hmac_sha1_finish.
void hmac_sha1_start(const hmac_sha1_key* hk, sha1_ctx* ctx);
void hmac_sha1_finish(const hmac_sha1_key* hk, sha1_ctx* ctx, uint8_t mac[SHA1_DIGEST_SIZE]);

// HMAC of `length` bytes of `data` under a prepared key; `hk` is left unchanged and `mac` may be
// the same memory as `data`.
void hmac_sha1_compute(const hmac_sha1_key* hk, const void* data, size_t length,
                       uint8_t mac[SHA1_DIGEST_SIZE]);

void hmac_sha1_clear(hmac_sha1_key* hk);

// One-shot HMAC-SHA1.
void hmac_sha1(const void* key, size_t key_length, const void* data, size_t length,
               uint8_t mac[SHA1_DIGEST_SIZE]);
