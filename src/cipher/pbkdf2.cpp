// PBKDF2-HMAC-SHA1: each output block is U1 ^ U2 ^ ... ^ Uc, with U1 = HMAC(salt || i) and
// Uj = HMAC(Uj-1), i counting blocks from 1 as a big-endian 32-bit number.

#include "cipher/pbkdf2.h"

#include <cstring>

#include "cipher/hmac_sha1.h"

// The password is absorbed into the HMAC states once, and every HMAC here starts from copies of
// them. Each 20-byte block is chained through u and collected in t, then copied to the output, cut
// short if less is wanted. The key states and both buffers are wiped at the end.
void pbkdf2_hmac_sha1(const void* password, size_t password_length, const void* salt, size_t salt_length,
                      uint32_t iterations, size_t derived_length, uint8_t* out) {
    hmac_sha1_key hk;
    hmac_sha1_prepare(&hk, password, password_length);
    uint8_t u[SHA1_DIGEST_SIZE];
    uint8_t t[SHA1_DIGEST_SIZE];
    uint32_t index = 1;
    for (size_t done = 0; done < derived_length; done += SHA1_DIGEST_SIZE, ++index) {
        const uint8_t be_index[4] = {static_cast<uint8_t>(index >> 24), static_cast<uint8_t>(index >> 16),
                                     static_cast<uint8_t>(index >> 8), static_cast<uint8_t>(index)};
        sha1_ctx ctx;
        hmac_sha1_start(&hk, &ctx);
        sha1_update(&ctx, salt, salt_length);
        sha1_update(&ctx, be_index, sizeof be_index);
        hmac_sha1_finish(&hk, &ctx, u);
        std::memcpy(t, u, sizeof t);
        // The first HMAC is already in t, so counting starts at 1 and an iteration count of 0 or 1
        // skips the loop.
        for (uint32_t j = 1; j < iterations; ++j) {
            hmac_sha1_compute(&hk, u, sizeof u, u);
            for (int k = 0; k < SHA1_DIGEST_SIZE; ++k)
                t[k] ^= u[k];
        }
        // For 32 derived bytes the first block supplies 20 and the second only 12.
        const size_t take =
            derived_length - done < SHA1_DIGEST_SIZE ? derived_length - done : SHA1_DIGEST_SIZE;
        std::memcpy(out + done, t, take);
    }
    hmac_sha1_clear(&hk);
    explicit_bzero(u, sizeof u);
    explicit_bzero(t, sizeof t);
}
