// MD5 (RFC 1321 test suite) and SHA-1 (FIPS 180-4 examples), whole and fed in pieces.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "cipher/md5.h"
#include "cipher/sha1.h"
#include "cipher_test_util.h"

namespace {

// Hashes known messages with MD5 and SHA-1 and compares the hex digests, feeding each message in
// several piece sizes so that buffering between updates is exercised. The streaming helpers follow
// the order init, update, final, and most tests go through them. A second check builds the padding
// by hand and runs the bare compression functions, so the library's own padding is compared with
// an independent one. The remaining tests cover the state of a context after final and after a
// copy.
struct DigestVector {
    // A std::string carries its own length, which lets the last SHA-1 row hold a million
    // characters built by a constructor.
    std::string message;
    const char* digest;
};

const DigestVector kMd5Vectors[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

const DigestVector kSha1Vectors[] = {
    {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrs"
     "mnopqrstnopqrstu",
     "a49b2446a02c645bf419f995b67091253a04a259"},
    {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
};

// piece must be above 0 or the loop would never advance. The last piece is cut to what is left: 80
// bytes in pieces of 63 become updates of 63 and 17. An empty message makes no update call, so
// init followed directly by final is covered too.
std::string Md5(const std::string& m, size_t piece) {
    md5_ctx ctx;
    md5_init(&ctx);
    for (size_t at = 0; at < m.size(); at += piece)
        md5_update(&ctx, m.data() + at, std::min(piece, m.size() - at));
    uint8_t digest[MD5_DIGEST_SIZE];
    md5_final(&ctx, digest);
    return CipherHex(digest, sizeof digest);
}

// Splits the message as Md5 does: 112 bytes in pieces of 65 become updates of 65 and 47.
std::string Sha1(const std::string& m, size_t piece) {
    sha1_ctx ctx;
    sha1_init(&ctx);
    for (size_t at = 0; at < m.size(); at += piece)
        sha1_update(&ctx, m.data() + at, std::min(piece, m.size() - at));
    uint8_t digest[SHA1_DIGEST_SIZE];
    sha1_final(&ctx, digest);
    return CipherHex(digest, sizeof digest);
}

// Piece sizes that cross the 64-byte block boundary in every way, and the whole message at once.
// The vectors' lengths (0 to 112 bytes and a million) put the padding both inside the last block
// and into one more (56 and 62 bytes).
const size_t kPieces[] = {1, 7, 63, 64, 65, 1000000};

TEST(CipherMd5, Rfc1321Suite) {
    for (const auto& v : kMd5Vectors) {
        for (size_t piece : kPieces)
            EXPECT_EQ(Md5(v.message, piece), v.digest) << v.message << " / " << piece;
    }
}

TEST(CipherSha1, Fips180Examples) {
    for (const auto& v : kSha1Vectors) {
        for (size_t piece : kPieces) {
            // The message is cut to 20 characters in the failure text, since one row is a million
            // long.
            EXPECT_EQ(Sha1(v.message, piece), v.digest) << v.message.substr(0, 20) << " / " << piece;
        }
    }
}

TEST(CipherSha1, OneShotMatchesStreaming) {
    for (const auto& v : kSha1Vectors) {
        uint8_t digest[SHA1_DIGEST_SIZE];
        sha1(digest, v.message.data(), v.message.size());
        EXPECT_EQ(CipherHex(digest, sizeof digest), v.digest);
    }
}

// Every message length from 0 to 130 bytes against the padding written out by hand (0x80, zeros
// to 56 modulo 64, the bit count) and hashed block by block with the bare compression functions.
TEST(CipherDigest, PaddingOfEveryLengthAcrossTwoBlocks) {
    for (size_t length = 0; length <= 130; ++length) {
        std::vector<uint8_t> padded(length, 'q');
        padded.push_back(0x80);
        // Leaves exactly 8 bytes for the bit count. A 55-byte message reaches 56 with the 0x80
        // alone and fits one block; a 56-byte one is already at 57 and is filled up to 120, which
        // makes two blocks.
        while (padded.size() % 64 != 56)
            padded.push_back(0);
        const uint64_t bits = uint64_t{length} * 8;
        std::vector<uint8_t> md5_padded = padded, sha1_padded = padded;
        for (int i = 0; i < 8; ++i) {
            // MD5 stores the bit count low byte first and SHA-1 high byte first. For 130 bytes the
            // count is 1040, or 0x410: MD5 gets 10 04 and then six zeros, SHA-1 six zeros and then
            // 04 10.
            md5_padded.push_back(static_cast<uint8_t>(bits >> (8 * i)));
            sha1_padded.push_back(static_cast<uint8_t>(bits >> (56 - 8 * i)));
        }

        md5_ctx m;
        // Used only for the starting state. md5_transform is fed whole blocks directly, and the
        // result is read from m.state without md5_final, which would pad a second time.
        md5_init(&m);
        for (size_t at = 0; at < md5_padded.size(); at += 64)
            md5_transform(&m, &md5_padded[at]);
        uint8_t md5_expected[MD5_DIGEST_SIZE];
        // MD5 words are written low byte first: byte 5 is state[1] shifted right by 8.
        for (int i = 0; i < MD5_DIGEST_SIZE; ++i)
            md5_expected[i] = static_cast<uint8_t>(m.state[i / 4] >> (8 * (i % 4)));

        // The standard SHA-1 starting values, spelled out because sha1_transform works on the bare
        // five words and needs no context.
        uint32_t state[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
        for (size_t at = 0; at < sha1_padded.size(); at += 64)
            sha1_transform(state, &sha1_padded[at]);
        uint8_t sha1_expected[SHA1_DIGEST_SIZE];
        // SHA-1 words are written high byte first: byte 5 is state[1] shifted right by 16.
        for (int i = 0; i < SHA1_DIGEST_SIZE; ++i)
            sha1_expected[i] = static_cast<uint8_t>(state[i / 4] >> (24 - 8 * (i % 4)));

        const std::string message(length, 'q');
        // A piece of 1000 exceeds the longest message, so each non-empty one goes in with a single
        // update.
        EXPECT_EQ(Md5(message, 1000), CipherHex(md5_expected, sizeof md5_expected)) << length;
        EXPECT_EQ(Sha1(message, 1000), CipherHex(sha1_expected, sizeof sha1_expected)) << length;
    }
}

TEST(CipherDigest, FinalWipesTheContext) {
    md5_ctx m;
    md5_init(&m);
    md5_update(&m, "secret", 6);
    uint8_t d5[MD5_DIGEST_SIZE];
    md5_final(&m, d5);
    sha1_ctx s;
    sha1_init(&s);
    sha1_update(&s, "secret", 6);
    uint8_t d1[SHA1_DIGEST_SIZE];
    sha1_final(&s, d1);
    const md5_ctx zero5{};
    const sha1_ctx zero1{};
    // The whole object is compared, not just the state words, so any message bytes or counts left
    // in the context would fail the test.
    EXPECT_EQ(std::memcmp(&m, &zero5, sizeof m), 0);
    EXPECT_EQ(std::memcmp(&s, &zero1, sizeof s), 0);
}

// A copy taken mid-stream continues independently of the original.
TEST(CipherSha1, CopyContinuesFromTheSamePoint) {
    const std::string m = kSha1Vectors[3].message;
    sha1_ctx a;
    sha1_init(&a);
    // The message is 112 bytes long, so the copy is taken after exactly one block and b still has
    // 48 bytes to go. The extra "zzz" given to a would change b's digest if the two contexts
    // shared anything.
    sha1_update(&a, m.data(), 64);
    sha1_ctx b;
    sha1_copy(&b, &a);
    sha1_update(&a, "zzz", 3);
    sha1_update(&b, m.data() + 64, m.size() - 64);
    uint8_t digest[SHA1_DIGEST_SIZE];
    sha1_final(&b, digest);
    EXPECT_EQ(CipherHex(digest, sizeof digest), kSha1Vectors[3].digest);
}

} // namespace
