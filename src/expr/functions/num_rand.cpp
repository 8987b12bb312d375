// A linear congruential generator of 15-bit numbers (the high bits of a 32-bit state, whose low
// bits repeat too soon).
#include "expr/functions/num_rand.h"

#include <ctime>

namespace {

uint32_t rand_state = 1;
bool rand_seeded = false;

} // namespace

void num_rand_seed(uint32_t seed) {
    rand_state = seed;
    rand_seeded = true;
}

void num_rand_seed_once() {
    if (!rand_seeded)
        num_rand_seed(static_cast<uint32_t>(std::time(nullptr)));
}

bool num_rand_seeded() {
    return rand_seeded;
}

int32_t num_rand_next() {
    rand_state = rand_state * 1103515245u + 12345u;
    return static_cast<int32_t>((rand_state >> 16) & static_cast<uint32_t>(NUM_RAND_MAX));
}
