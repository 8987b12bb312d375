// Damage for bounded fuzz loops: a seeded generator (the same cases on every run and build) and the
// few ways tests spoil valid input: a bit flipped, a byte replaced, the tail cut, bytes appended.
// Each operation leaves the first `from` bytes alone (a frame header the loop wants intact) and
// needs b.size() > from. One test thread owns each mutator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>

#include "support/bytes.h"

namespace vrex_test {

class Mutator {
  public:
    explicit Mutator(std::uint32_t seed) : rng_(seed) {}

    // The next raw draw, and a draw in [0, n).
    std::uint32_t next() { return static_cast<std::uint32_t>(rng_()); }
    std::size_t below(std::size_t n) { return next() % n; }

    Bytes random_bytes(std::size_t n);
    void flip_bit(Bytes& b, std::size_t from = 0);     // one bit of one byte
    void replace_byte(Bytes& b, std::size_t from = 0); // one byte gets a random value
    void cut(Bytes& b, std::size_t from = 0);          // new size in [from, size)
    void append(Bytes& b, std::size_t n);              // n random bytes more

  private:
    std::mt19937 rng_;
};

} // namespace vrex_test
