// Block buffering and padding shared by MD5 and SHA-1.

#include "cipher/digest_block.h"

#include <cstring>

// Both functions work out how full the block is from the bit count, so no separate position is
// stored and count and block must stay in step. An update first completes a partly filled block,
// then compresses full blocks straight from the input and keeps the rest for the next call.
// Padding closes what was kept and leaves the final hash words in the state.
void digest_update(uint32_t* state, uint32_t bit_count[2], uint8_t block[64], const uint8_t* data,
                   size_t length, DigestTransform transform) {
    if (length == 0)
        return;
    // This must be read before the count is advanced. A block is 512 bits, so the low word alone
    // gives the position even after it has wrapped.
    size_t used = (bit_count[0] >> 3) & 0x3F;
    const uint64_t bits = (uint64_t{bit_count[1]} << 32 | bit_count[0]) + (uint64_t{length} << 3);
    bit_count[0] = static_cast<uint32_t>(bits);
    bit_count[1] = static_cast<uint32_t>(bits >> 32);

    if (used != 0) {
        const size_t take = length < 64 - used ? length : 64 - used;
        std::memcpy(block + used, data, take);
        used += take;
        data += take;
        length -= take;
        if (used < 64)
            return;
        transform(state, block);
    }
    for (; length >= 64; data += 64, length -= 64)
        transform(state, data);
    if (length != 0)
        std::memcpy(block, data, length);
}

void digest_pad(uint32_t* state, uint32_t bit_count[2], uint8_t block[64], bool big_endian_length,
                DigestTransform transform) {
    size_t used = (bit_count[0] >> 3) & 0x3F;
    block[used++] = 0x80;
    // With 55 bytes buffered, 0x80 makes 56 and the bit count still fits; with 56 it makes 57, so
    // the count has to go into another block.
    if (used > 56) {
        std::memset(block + used, 0, 64 - used);
        transform(state, block);
        used = 0;
    }
    std::memset(block + used, 0, 56 - used);
    const uint64_t bits = uint64_t{bit_count[1]} << 32 | bit_count[0];
    for (int i = 0; i < 8; ++i) {
        const int shift = big_endian_length ? 56 - 8 * i : 8 * i;
        block[56 + i] = static_cast<uint8_t>(bits >> shift);
    }
    transform(state, block);
}
