// Seeded damage for fuzz loops (see mutator.h).
#include "support/mutator.h"

namespace vrex_test {

// Builds random bytes and damages buffers in place, all from one generator, so the order of calls
// decides every later case.
Bytes Mutator::random_bytes(std::size_t n) {
    Bytes b(n);
    for (auto& x : b)
        x = static_cast<std::uint8_t>(next());
    return b;
}

void Mutator::flip_bit(Bytes& b, std::size_t from) {
    const unsigned bit = next() % 8;
    // With size 10 and from 4 the draw is below 6, giving offsets 4 to 9; size equal to from would
    // divide by zero.
    const std::size_t at = from + below(b.size() - from);
    b[at] ^= static_cast<std::uint8_t>(1u << bit);
}

void Mutator::replace_byte(Bytes& b, std::size_t from) {
    const auto value = static_cast<std::uint8_t>(next());
    const std::size_t at = from + below(b.size() - from);
    b[at] = value;
}

void Mutator::cut(Bytes& b, std::size_t from) {
    // At least one byte goes, and all after from may.
    b.resize(from + below(b.size() - from));
}

void Mutator::append(Bytes& b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        b.push_back(static_cast<std::uint8_t>(next()));
}

} // namespace vrex_test
