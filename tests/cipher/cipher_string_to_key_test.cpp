// The logon's string-to-key routine and the DES password text.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cipher/des.h"
#include "cipher/des_encrypt_hex.h"
#include "cipher/des_string_to_key.h"
#include "cipher_test_util.h"

namespace {

// Checks how a text becomes an 8-byte DES key and how data is then encrypted under such a key into
// a hex string. The derivation is compared with fixed answers and with a version rebuilt here from
// triple DES steps. The encryption is checked by decrypting its text block by block, which lays
// the padding open. Derived keys and encrypted text are returned in objects owned by the caller.
std::string KeyOf(const char* text) {
    uint8_t key[8];
    des_string_to_key(text, key);
    return CipherHex(key, 8);
}

TEST(CipherStringToKey, KnownChallenges) {
    const struct {
        const char* challenge;
        const char* key;
    } cases[] = {
        {"", "1a4d672dca6cb335"},
        {"abc123", "7278b4260bce8b3c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyOf(c.challenge), c.key) << '"' << c.challenge << '"';
}

// Every further group of 8 characters is folded into the key and encrypted once more; characters
// keep only their low 7 bits.
TEST(CipherStringToKey, FoldsEightCharactersPerRound) {
    Des3Schedules table;
    des3_make_schedules2(kDesDefaultKeyTable, DES_ENCRYPT, &table);
    // A group shorter than 8 changes only the leading bytes: "XY" alters bytes 0 and 1, and the
    // other six go into the next encryption as the previous round left them.
    auto fold = [&](uint8_t key[8], const char* group) {
        for (size_t i = 0; i < std::strlen(group); ++i)
            key[i] ^= static_cast<uint8_t>(group[i]) & 0x7F;
        des3_ecb(key, key, table);
    };
    // The groups are the expected split of each text: 18 characters give 8, 8 and 2, while exactly
    // 8 give a single group with no empty round after it. In the last row 0xE1 & 0x7F is 0x61, the
    // letter a.
    const struct {
        const char* text;
        std::vector<const char*> groups;
    } cases[] = {
        {"abcdefgh", {"abcdefgh"}},
        {"abcdefghi", {"abcdefgh", "i"}},
        {"0123456789abcdefXY", {"01234567", "89abcdef", "XY"}},
        {"\xE1\xE2\xE3", {"abc"}}, // high bits dropped
    };
    for (const auto& c : cases) {
        uint8_t expected[8];
        // The table that supplied the triple DES key also supplies the starting value, through its
        // first 8 bytes.
        std::memcpy(expected, kDesDefaultKeyTable, 8);
        for (const char* g : c.groups)
            fold(expected, g);
        EXPECT_EQ(KeyOf(c.text), CipherHex(expected, 8)) << c.text;
    }
}

// The challenge stays readable after deriving a key from it, so a second logon on the same
// connection gets the same key.
TEST(CipherStringToKey, LeavesTheTextIntact) {
    const char challenge[] = "abc123";
    const std::string first = KeyOf(challenge);
    EXPECT_STREQ(challenge, "abc123");
    EXPECT_EQ(KeyOf(challenge), first);
}

TEST(CipherStringToKey, MakeKeyHoldsEightBytes) {
    std::unique_ptr<des_key> key = des_make_key("abc123");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->length, 8);
    EXPECT_EQ(CipherHex(key->key, 8), "7278b4260bce8b3c");
}

TEST(CipherEncryptHex, PasswordUnderChallengeKey) {
    std::unique_ptr<des_key> key = des_make_key("abc123");
    ASSERT_NE(key, nullptr);
    std::unique_ptr<char[]> text;
    // The returned size counts the terminating zero: six bytes are padded to one 8-byte block,
    // which gives 16 hex digits plus 1.
    ASSERT_EQ(des_encrypt_hex(key.get(), "secret", 6, &text), 17);
    EXPECT_STREQ(text.get(), "5644ef28ea3016b3");
}

// Decrypting the text block by block shows the data, the zero fill and the pad count.
TEST(CipherEncryptHex, PadsLikeX923) {
    const std::string data = "0123456789abcdefghij";
    // The last byte holds the number of bytes added and the others added are zero: 3 data bytes
    // get four zeros and 05. Data that already fills its blocks gets a whole extra block ending in
    // 08. The size is (length / 8 + 1) * 16 + 1, so 20 bytes give 3 blocks and 49.
    const struct {
        size_t length;
        int size;
        const char* plain; // every block after decryption
    } cases[] = {
        {0, 17, "0000000000000008"},
        {3, 17, "3031320000000005"},
        {7, 17, "3031323334353601"},
        {8, 33, "3031323334353637 0000000000000008"},
        {16, 49, "3031323334353637 3839616263646566 0000000000000008"},
        {20, 49, "3031323334353637 3839616263646566 6768696a00000004"},
    };
    const des_key key{8, {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1}};
    uint32_t decrypt[DES_SCHEDULE_WORDS];
    des_make_schedule(key.key, DES_DECRYPT, decrypt);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        std::unique_ptr<char[]> text;
        ASSERT_EQ(des_encrypt_hex(&key, data.data(), c.length, &text), c.size);
        ASSERT_EQ(std::strlen(text.get()), static_cast<size_t>(c.size - 1));
        std::vector<uint8_t> blocks = CipherBytes(text.get());
        // Each block is decrypted on its own, so the comparison also shows that the blocks are not
        // chained together.
        for (size_t b = 0; b < blocks.size(); b += 8)
            des_ecb(&blocks[b], &blocks[b], decrypt);
        EXPECT_EQ(CipherHex(blocks), CipherHex(CipherBytes(c.plain)));
        // CipherBytes accepts both cases, so lower case has to be checked on the text itself.
        for (const char* p = text.get(); *p != '\0'; ++p)
            EXPECT_TRUE(std::strchr("0123456789abcdef", *p));
    }
}

TEST(CipherEncryptHex, RejectsBadKeys) {
    des_key bad{7, {}};
    // Starts out non-null, so the null check below proves that the failing call cleared it.
    std::unique_ptr<char[]> text(new char[1]);
    EXPECT_EQ(des_encrypt_hex(&bad, "x", 1, &text), -1);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(des_encrypt_hex(nullptr, "x", 1, &text), -1);
}

} // namespace
