// Block buffering and final padding shared by MD5 and SHA-1: both hash 64-byte blocks, count the
// message in bits, and end with 0x80, zeros to 56 bytes modulo 64 and the 64-bit bit count (MD5
// little-endian, SHA-1 big-endian).
//
// Threads: any thread; works only on the caller's context.
#pragma once

#include <cstddef>
#include <cstdint>

// One compression of a 64-byte block into the hash state.
using DigestTransform = void (*)(uint32_t* state, const uint8_t block[64]);

// Buffers `length` bytes of `data` into `block`, compressing every completed block.
// `bit_count` is the message length so far in bits: {low, high}.
void digest_update(uint32_t* state, uint32_t bit_count[2], uint8_t block[64], const uint8_t* data,
                   size_t length, DigestTransform transform);

// Appends the padding and the bit count and compresses the last block or two.
void digest_pad(uint32_t* state, uint32_t bit_count[2], uint8_t block[64], bool big_endian_length,
                DigestTransform transform);
