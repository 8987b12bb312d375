// DES block cipher: key schedule, Feistel rounds and the triple-DES composition.
//
// Written straight from the permutation and substitution tables of the standard; speed does not
// matter here (a handful of blocks per logon), clarity does.

#include "cipher/des.h"

#include <array>
#include <cstring>

namespace {

// Bit positions are numbered from 1 at the most significant bit of the input, as in the standard.
constexpr uint8_t kInitialPerm[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                                      62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                                      57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                                      61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

// The final permutation is the inverse of the initial one.
constexpr std::array<uint8_t, 64> InvertPerm(const uint8_t (&perm)[64]) {
    // Output bit i + 1 comes from input bit perm[i], so the inverse stores i + 1 at that position,
    // less 1 for the array index: perm[0] is 58, hence inv[57] is 1.
    std::array<uint8_t, 64> inv{};
    for (int i = 0; i < 64; ++i)
        inv[perm[i] - 1] = static_cast<uint8_t>(i + 1);
    return inv;
}
// Computed by the compiler from kInitialPerm, so the two tables cannot disagree.
constexpr std::array<uint8_t, 64> kFinalPerm = InvertPerm(kInitialPerm);

// Widens 32 bits to 48: each group of six is four neighbouring bits plus the bit on either side,
// wrapping at the ends, so the first group is 32, 1, 2, 3, 4, 5.
constexpr uint8_t kExpansion[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                                    12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                                    22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};

// Uses each of the 32 bits once, so it only moves the S-box output around.
constexpr uint8_t kRoundPerm[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                    2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

// Picks 56 of the 64 key bits. Bits 8, 16 and so on up to 64, the lowest of each key byte, are
// absent, so keys that differ only there give the same schedule. The first 28 entries form c, the
// last 28 form d.
constexpr uint8_t kKeyPerm1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
                                   35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
                                   46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

// Picks 48 of the 56 bits: the first 24 entries draw on c (1 to 28), the last 24 on d (29 to 56).
constexpr uint8_t kKeyPerm2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                   26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                   51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// The shifts add up to 28, so after the sixteenth round both halves are back where they began.
constexpr uint8_t kKeyShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// Indexed by box, row and column; each entry is a 4-bit result.
constexpr uint8_t kSBox[8][4][16] = {{{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
                                      {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
                                      {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
                                      {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
                                     {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
                                      {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
                                      {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
                                      {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
                                     {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
                                      {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
                                      {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
                                      {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
                                     {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
                                      {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
                                      {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
                                      {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
                                     {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
                                      {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
                                      {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
                                      {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
                                     {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
                                      {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
                                      {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
                                      {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
                                     {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
                                      {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
                                      {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
                                      {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
                                     {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
                                      {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
                                      {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
                                      {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}}};

// Every row of every S-box is a permutation of 0..15; a slip in the table above fails to compile.
constexpr bool SBoxRowsArePermutations() {
    for (const auto& box : kSBox) {
        for (const auto& row : box) {
            unsigned seen = 0;
            for (uint8_t v : row)
                seen |= 1u << v;
            // A row has 16 entries, so all 16 bits can be set only if no value repeats. The order
            // of the entries is not part of this check.
            if (seen != 0xFFFFu)
                return false;
        }
    }
    return true;
}
static_assert(SBoxRowsArePermutations());

// Output bit i (from the top) is input bit table[i] of an `in_width`-bit value.
constexpr uint64_t Permute(uint64_t in, int in_width, const uint8_t* table, int n) {
    uint64_t out = 0;
    // Table entry 1 means the top bit, so entry t is reached by shifting right in_width - t
    // places: of 32 bits, entry 1 shifts by 31 and entry 32 by 0.
    for (int i = 0; i < n; ++i)
        out = (out << 1) | ((in >> (in_width - table[i])) & 1u);
    return out;
}

constexpr uint32_t Rotate28(uint32_t v, int n) {
    // v must fit in 28 bits. The bits pushed above bit 27 are masked off and come back at the
    // bottom through the right shift: 0x8000000 rotated by 1 gives 1.
    return ((v << n) | (v >> (28 - n))) & 0x0FFFFFFFu;
}

// Expands the half block to 48 bits, mixes in the subkey, turns each of the eight six-bit groups
// into four bits through its own S-box and permutes the resulting 32 bits.
uint32_t RoundFunction(uint32_t r, uint64_t subkey) {
    const uint64_t e = Permute(r, 32, kExpansion, 48) ^ subkey;
    uint32_t s = 0;
    for (int j = 0; j < 8; ++j) {
        // Group 0 is the top six bits, shifted by 42, and group 7 the lowest, shifted by 0, which
        // matches the order of the boxes.
        const unsigned six = static_cast<unsigned>(e >> (42 - 6 * j)) & 0x3Fu;
        // The two outer bits form the row and the four inner ones the column: 101101 gives row 3
        // and column 6, which in the first box is 1.
        const unsigned row = ((six >> 4) & 2u) | (six & 1u);
        const unsigned col = (six >> 1) & 0xFu;
        s = (s << 4) | kSBox[j][row][col];
    }
    return static_cast<uint32_t>(Permute(s, 32, kRoundPerm, 32));
}

uint32_t LoadBig32(const uint8_t* p) {
    // Built by shifts, so the result depends on neither the host's byte order nor the alignment of
    // p. The bytes are widened to uint32_t first, as a shift by 24 could reach the sign bit of an
    // int.
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void StoreBig32(uint32_t v, uint8_t* p) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

} // namespace

void des_make_schedule(const uint8_t key[8], int direction, uint32_t schedule[DES_SCHEDULE_WORDS]) {
    uint64_t k = 0;
    // key[0] ends up in the top byte, which is where the tables count bit 1.
    for (int i = 0; i < 8; ++i)
        k = (k << 8) | key[i];
    const uint64_t cd = Permute(k, 64, kKeyPerm1, 56);
    uint32_t c = static_cast<uint32_t>(cd >> 28) & 0x0FFFFFFFu;
    uint32_t d = static_cast<uint32_t>(cd) & 0x0FFFFFFFu;
    for (int round = 0; round < 16; ++round) {
        // The rotations add up from round to round, so the subkeys have to be made in this order
        // for decryption too.
        c = Rotate28(c, kKeyShifts[round]);
        d = Rotate28(d, kKeyShifts[round]);
        const uint64_t subkey = Permute((uint64_t{c} << 28) | d, 56, kKeyPerm2, 48);
        // Decryption is the same cipher with the subkeys in reverse, so round 0 goes to slot 15
        // and des_block needs no direction. A direction other than DES_DECRYPT counts as
        // encryption.
        const int slot = direction == DES_DECRYPT ? 15 - round : round;
        // A subkey takes two words of 24 bits each, upper half first; des_block joins them the
        // same way, so both places must change together.
        schedule[2 * slot] = static_cast<uint32_t>(subkey >> 24);
        schedule[2 * slot + 1] = static_cast<uint32_t>(subkey) & 0x00FFFFFFu;
    }
}

void des_block(uint32_t block[2], const uint32_t schedule[DES_SCHEDULE_WORDS]) {
    // block[0] holds the first four bytes of the text, block[1] the last four. The result replaces
    // them in place.
    const uint64_t x = Permute((uint64_t{block[0]} << 32) | block[1], 64, kInitialPerm, 64);
    uint32_t l = static_cast<uint32_t>(x >> 32);
    uint32_t r = static_cast<uint32_t>(x);
    for (int round = 0; round < 16; ++round) {
        const uint64_t subkey = (uint64_t{schedule[2 * round]} << 24) | schedule[2 * round + 1];
        // The new right half needs the old l and r, so it is computed before either is
        // overwritten.
        const uint32_t next = l ^ RoundFunction(r, subkey);
        l = r;
        r = next;
    }
    // r goes in front of l, which undoes the swap of the last round. Without this, a reversed
    // schedule would not turn the result back into the input.
    const uint64_t y = Permute((uint64_t{r} << 32) | l, 64, kFinalPerm.data(), 64);
    block[0] = static_cast<uint32_t>(y >> 32);
    block[1] = static_cast<uint32_t>(y);
}

void des_ecb(const uint8_t in[8], uint8_t out[8], const uint32_t schedule[DES_SCHEDULE_WORDS]) {
    // The whole input is loaded before anything is written, so in and out may be the same buffer.
    uint32_t block[2] = {LoadBig32(in), LoadBig32(in + 4)};
    des_block(block, schedule);
    StoreBig32(block[0], out);
    StoreBig32(block[1], out + 4);
}

void des3_make_schedules2(const uint8_t key[16], int direction, Des3Schedules* out) {
    const int opposite = direction == DES_DECRYPT ? DES_ENCRYPT : DES_DECRYPT;
    // The second half of the key runs against the direction of the first: encrypting is encrypt,
    // decrypt, encrypt. When both halves are equal, the first two passes cancel out and single DES
    // remains.
    des_make_schedule(key + 8, opposite, out->s[1]);
    des_make_schedule(key, direction, out->s[0]);
    // The third pass repeats the first, so the copy must follow its making. As the key order reads
    // the same from both ends, decryption needs no reordering of the schedules.
    std::memcpy(out->s[2], out->s[0], sizeof out->s[0]);
}

void des3_ecb(const uint8_t in[8], uint8_t out[8], const Des3Schedules& schedules) {
    uint32_t block[2] = {LoadBig32(in), LoadBig32(in + 4)};
    // The passes run in the order of the array, each on the result of the one before. The
    // direction was settled when the schedules were made.
    for (const auto& schedule : schedules.s)
        des_block(block, schedule);
    StoreBig32(block[0], out);
    StoreBig32(block[1], out + 4);
}
