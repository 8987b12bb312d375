// DES block cipher (FIPS 46-3) and two-key triple DES, used by the legacy database logon.
//
// The process-wide schedules of the logon code sit on top of these functions in des_global.h.
//
// Threads: any thread; the key schedules are plain values owned by the caller, so these functions
// hold no state.
#pragma once

#include <cstdint>

constexpr int DES_ENCRYPT = 0;
constexpr int DES_DECRYPT = 1;

// One DES key schedule: the 16 round keys of 48 bits, two 24-bit words per round, already in the
// order the rounds use them (reversed for decryption).
constexpr int DES_SCHEDULE_WORDS = 32;

// The three schedules of two-key triple DES: applied first to third.
struct Des3Schedules {
    uint32_t s[3][DES_SCHEDULE_WORDS];
};

// Fills `schedule` from 8 key bytes (parity bits ignored) for `direction` (DES_ENCRYPT or
// DES_DECRYPT).
void des_make_schedule(const uint8_t key[8], int direction, uint32_t schedule[DES_SCHEDULE_WORDS]);

// One DES pass in place over a block held as two big-endian 32-bit halves.
void des_block(uint32_t block[2], const uint32_t schedule[DES_SCHEDULE_WORDS]);

// DES of one 8-byte block; `in` and `out` may be the same.
void des_ecb(const uint8_t in[8], uint8_t out[8], const uint32_t schedule[DES_SCHEDULE_WORDS]);

// Two-key triple DES schedules from 16 key bytes: the first from bytes 0..7 in `direction`, the
// second from bytes 8..15 in the opposite direction, the third a copy of the first.
void des3_make_schedules2(const uint8_t key[16], int direction, Des3Schedules* out);

// One 8-byte block through the three schedules in order; `in` and `out` may be the same.
void des3_ecb(const uint8_t in[8], uint8_t out[8], const Des3Schedules& schedules);
