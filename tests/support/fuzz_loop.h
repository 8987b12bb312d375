// Bounded fuzz loops for the unit tests: drive a fuzz entry (libFuzzer signature, see
// fuzz/fuzz_check.h) with the seeds, every truncation of each seed, mutations of the seeds and
// random byte strings, each input in a heap block of exactly its size. A broken FUZZ_CHECK
// becomes a test failure that shows the input. Deterministic: the same inputs on every run.
// One test thread runs a loop at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vrex_test {

using FuzzEntry = int (*)(const uint8_t* data, size_t size);

struct FuzzLoopOptions {
    int mutations_per_seed = 40;
    int random_inputs = 2000;
    size_t max_random_size = 48;
    uint32_t random_seed = 20261214;
};

// One mutation of input: a byte changed, inserted, removed or duplicated, or a piece of another
// part of the input copied over, chosen by rng.
std::string mutate(const std::string& input, std::mt19937& rng);

// Runs entry over the inputs described above; returns the number of inputs run.
size_t run_fuzz_loop(FuzzEntry entry, const std::vector<std::string>& seeds,
                     const FuzzLoopOptions& options = {});

} // namespace vrex_test
