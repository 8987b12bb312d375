// The process-wide DES schedules of the client library: single DES uses the first, two-key triple
// DES all three.
//
// Threads: one thread at a time; the client library is used by one thread per process, and these
// schedules are shared by everything in it, unguarded. Code that only needs a cipher for a moment
// (the string-to-key routine, des_encrypt_hex) keeps its schedules on its own stack and leaves
// these untouched.
#pragma once

#include <cstdint>

#include "cipher/des.h"

// Fills the first process-wide schedule from 8 key bytes for direction 0 (encrypt) or 1 (decrypt).
void des_key_schedule(const uint8_t key[8], int direction);

// DES of one 8-byte block with the first process-wide schedule; `in` and `out` may be the same.
void des_crypt(const uint8_t in[8], uint8_t out[8]);

// Sets the three process-wide schedules for two-key triple DES from 16 key bytes.
void des3_set_key2(const uint8_t key[16], int direction);

// Triple DES of one 8-byte block with the three process-wide schedules.
void des3_crypt(const uint8_t in[8], uint8_t out[8]);
