// The bounded fuzz loop and its mutations.
#include "support/fuzz_loop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "fuzz/fuzz_check.h"

namespace vrex_test {

namespace {

// Feeds a fuzz entry with seed prefixes, mutated seeds and random strings, and turns a broken
// property into a test failure. run_one publishes the input here for the duration of the call,
// because the failure handler is given only the condition and its place. HandlerScope installs
// that handler for the whole loop. A single generator supplies the random draws, so adding or
// reordering a draw changes the later cases.
const std::string* g_current_input = nullptr;

std::string printable(const std::string& input) {
    std::string out;
    // Unsigned, so that byte 0x80 prints as \x80 and not as a sign-extended number.
    for (unsigned char c : input) {
        // The backslash is escaped too (\x5c), so an escape in the output cannot be mistaken for
        // input text.
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

void report_to_test(const char* condition, const char* file, int line) {
    ADD_FAILURE_AT(file, line) << "fuzz property failed: " << condition << "\n  input: \""
                               << (g_current_input != nullptr ? printable(*g_current_input) : "?") << "\"";
}

// Installs the test's failure handler for the life of one loop.
class HandlerScope {
  public:
    HandlerScope() : previous_(fuzz_set_failure_handler(report_to_test)) {}
    ~HandlerScope() { fuzz_set_failure_handler(previous_); }
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;

  private:
    FuzzFailureHandler previous_;
};

void run_one(FuzzEntry entry, const std::string& input) {
    // Exactly the input's bytes on the heap, so that a read past them is a sanitizer finding.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[input.size()]);
    // An empty input still gets a non-null block of size 0, but there is nothing to copy.
    if (!input.empty())
        std::memcpy(copy.get(), input.data(), input.size());
    g_current_input = &input;
    entry(copy.get(), input.size());
    g_current_input = nullptr;
}

// Draws an index in [0, n); n must be at least 1, because n - 1 would wrap at 0.
size_t pick(std::mt19937& rng, size_t n) {
    return std::uniform_int_distribution<size_t>(0, n - 1)(rng);
}

} // namespace

std::string mutate(const std::string& input, std::mt19937& rng) {
    std::string out = input;
    char byte = static_cast<char>(pick(rng, 256));
    // Empty input can only grow, as the other cases need a byte to work on.
    switch (out.empty() ? 1 : pick(rng, 5)) {
    case 0:
        out[pick(rng, out.size())] = byte;
        break;
    case 1:
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(pick(rng, out.size() + 1)), byte);
        break;
    case 2:
        out.erase(pick(rng, out.size()), 1);
        break;
    case 3: {
        size_t at = pick(rng, out.size());
        // Doubles a piece in place: "abcde" with at 1 and length 2 becomes "abcbcde".
        out.insert(at, out.substr(at, 1 + pick(rng, out.size() - at)));
        break;
    }
    default: {
        size_t from = pick(rng, out.size());
        size_t to = pick(rng, out.size());
        // The later of the two offsets limits n, so both pieces fit and the length stays the same:
        // with size 5, from 1 and to 3, n is 1 or 2.
        size_t n = 1 + pick(rng, out.size() - (from > to ? from : to));
        out.replace(to, n, out.substr(from, n));
        break;
    }
    }
    return out;
}

size_t run_fuzz_loop(FuzzEntry entry, const std::vector<std::string>& seeds, const FuzzLoopOptions& options) {
    HandlerScope handler;
    std::mt19937 rng(options.random_seed);
    size_t runs = 0;
    for (const std::string& seed : seeds) {
        // Includes the empty prefix and the whole seed, so a seed of 3 bytes gives 4 runs; with
        // the default options it adds 40 more, and the random part 2000.
        for (size_t n = 0; n <= seed.size(); ++n, ++runs)
            run_one(entry, seed.substr(0, n));
        std::string input = seed;
        for (int i = 0; i < options.mutations_per_seed; ++i, ++runs) {
            // Mutations pile up on one seed, and start over from it now and then.
            input = pick(rng, 4) == 0 ? mutate(seed, rng) : mutate(input, rng);
            run_one(entry, input);
        }
    }
    for (int i = 0; i < options.random_inputs; ++i, ++runs) {
        // The + 1 makes max_random_size itself a possible length, and 0 gives an empty input.
        std::string input(pick(rng, options.max_random_size + 1), '\0');
        for (char& c : input)
            c = static_cast<char>(pick(rng, 256));
        run_one(entry, input);
    }
    return runs;
}

} // namespace vrex_test
