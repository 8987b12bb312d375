// The pseudo-random generator of RAND: our own, so that its range (0 to 32767) is the same on
// every platform. One generator per process with a flag that records the first seeding; it is
// never cleared.
//
// Threads: process-wide and unlocked; the statements that evaluate RAND run on one thread.
#pragma once

#include <cstdint>

inline constexpr int32_t NUM_RAND_MAX = 32767;

// Starts the sequence of seed and sets the seeded flag.
void num_rand_seed(uint32_t seed);
// Seeds with the current calendar time in seconds unless the generator was seeded before.
void num_rand_seed_once();
bool num_rand_seeded();
// The next number of the sequence, 0 to NUM_RAND_MAX.
int32_t num_rand_next();
