// DES and two-key triple DES against published known-answer vectors.

#include <gtest/gtest.h>

#include <cstring>

#include "cipher/des.h"
#include "cipher/des_global.h"
#include "cipher/des_string_to_key.h"
#include "cipher_test_util.h"

namespace {

// Checks single DES and two-key triple DES by encrypting hex vectors and comparing the results as
// hex text. Most tests walk one shared table, turning its strings into bytes and building a key
// schedule whose direction decides whether a block is encrypted or decrypted. Two calling styles
// are covered: a schedule the caller owns and passes in, and one kept for the whole process, which
// has to be loaded before the call that uses it. Triple DES is checked against single DES steps.
struct DesVector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// FIPS 81 ECB example ("Now is the time for all "), the NBS known-answer tests (variable
// plaintext, variable key, permutation and substitution tables) and the classic worked example.
const DesVector kDesVectors[] = {
    {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
    {"0123456789ABCDEF", "68652074696D6520", "6A271787AB8883F9"},
    {"0123456789ABCDEF", "666F7220616C6C20", "893D51EC4B563B53"},
    {"0101010101010101", "8000000000000000", "95F8A5E5DD31D900"},
    {"0101010101010101", "4000000000000000", "DD7F121CA5015619"},
    {"8001010101010101", "0000000000000000", "95A8D72813DAA94D"},
    {"4001010101010101", "0000000000000000", "0EEC1487DD8C26D5"},
    {"10316E028C8F3B4A", "0000000000000000", "82DCBAFBDEAB6602"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "690F5B0D9A26939B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "7A389D10354BD271"},
    {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
};

// Takes only the key from v; input is the hex of one 8-byte block, overwritten in place. The same
// des_ecb call serves both directions because the direction is already built into the schedule.
std::vector<uint8_t> Crypt(const DesVector& v, int direction, const char* input) {
    uint32_t schedule[DES_SCHEDULE_WORDS];
    des_make_schedule(CipherBytes(v.key).data(), direction, schedule);
    std::vector<uint8_t> block = CipherBytes(input);
    des_ecb(block.data(), block.data(), schedule);
    return block;
}

TEST(CipherDes, EncryptsAndDecryptsKnownAnswers) {
    for (const auto& v : kDesVectors) {
        SCOPED_TRACE(v.key + std::string(" ") + v.plain);
        // The table is in upper case and CipherHex writes lower case, so the expected text is
        // passed through bytes to normalise it: "3FA4..." becomes "3fa4...".
        EXPECT_EQ(CipherHex(Crypt(v, DES_ENCRYPT, v.plain)), CipherHex(CipherBytes(v.cipher)));
        EXPECT_EQ(CipherHex(Crypt(v, DES_DECRYPT, v.cipher)), CipherHex(CipherBytes(v.plain)));
    }
}

TEST(CipherDes, BlockWorksOnBigEndianHalves) {
    const DesVector& v = kDesVectors[0];
    uint32_t schedule[DES_SCHEDULE_WORDS];
    des_make_schedule(CipherBytes(v.key).data(), DES_ENCRYPT, schedule);
    // The first byte of the block sits in the top 8 bits of the first word: 4E 6F 77 20 is written
    // as 0x4E6F7720 whatever the byte order of the host.
    uint32_t block[2] = {0x4E6F7720, 0x69732074};
    des_block(block, schedule);
    EXPECT_EQ(block[0], 0x3FA40E8Au);
    EXPECT_EQ(block[1], 0x984D4815u);
}

TEST(CipherDes, ProcessWideScheduleMatchesExplicitOne) {
    for (const auto& v : kDesVectors) {
        // des_crypt takes no schedule argument, so each row must load its own key first; otherwise
        // it would run under the key of the row before.
        des_key_schedule(CipherBytes(v.key).data(), DES_ENCRYPT);
        std::vector<uint8_t> block = CipherBytes(v.plain);
        des_crypt(block.data(), block.data());
        EXPECT_EQ(CipherHex(block), CipherHex(CipherBytes(v.cipher))) << v.key;
    }
}

// With both halves of the key equal, encrypt-decrypt-encrypt collapses to single DES.
TEST(CipherDes3, EqualHalvesGiveSingleDes) {
    for (const auto& v : kDesVectors) {
        std::vector<uint8_t> key = CipherBytes(v.key);
        key.insert(key.end(), key.begin(), key.end());
        Des3Schedules schedules;
        des3_make_schedules2(key.data(), DES_ENCRYPT, &schedules);
        std::vector<uint8_t> block = CipherBytes(v.plain);
        des3_ecb(block.data(), block.data(), schedules);
        EXPECT_EQ(CipherHex(block), CipherHex(CipherBytes(v.cipher))) << v.key;
    }
}

// Two different halves: encrypt with the first, decrypt with the second, encrypt with the first;
// the decrypt direction undoes it.
TEST(CipherDes3, TwoKeyIsEncryptDecryptEncrypt) {
    const std::vector<uint8_t> k1 = CipherBytes("0123456789ABCDEF");
    const std::vector<uint8_t> k2 = CipherBytes("FEDCBA9876543210");
    std::vector<uint8_t> key = k1;
    key.insert(key.end(), k2.begin(), k2.end());
    const std::vector<uint8_t> plain = CipherBytes("4E6F772069732074");

    // The expected value is built from three single DES steps. d2 is made for decryption, so the
    // middle des_ecb call runs the cipher backwards under k2.
    uint32_t e1[DES_SCHEDULE_WORDS], d2[DES_SCHEDULE_WORDS];
    des_make_schedule(k1.data(), DES_ENCRYPT, e1);
    des_make_schedule(k2.data(), DES_DECRYPT, d2);
    uint8_t expected[8];
    des_ecb(plain.data(), expected, e1);
    des_ecb(expected, expected, d2);
    des_ecb(expected, expected, e1);

    des3_set_key2(key.data(), DES_ENCRYPT);
    uint8_t got[8];
    des3_crypt(plain.data(), got);
    EXPECT_EQ(CipherHex(got, 8), CipherHex(expected, 8));

    // got now holds the ciphertext. The key halves stay in the same order and only the direction
    // changes, so reversing the steps is left to des3_set_key2.
    des3_set_key2(key.data(), DES_DECRYPT);
    des3_crypt(got, got);
    EXPECT_EQ(CipherHex(got, 8), CipherHex(plain));
}

// A caller's schedule survives a string-to-key in between.
TEST(CipherDes, StringToKeyLeavesProcessScheduleAlone) {
    const DesVector& v = kDesVectors[3];
    des_key_schedule(CipherBytes(v.key).data(), DES_ENCRYPT);
    uint8_t key[8];
    // If this call loaded its own key into the process-wide schedule, the des_crypt below would
    // encrypt under that key and miss the table's answer.
    des_string_to_key("abc123", key);
    std::vector<uint8_t> block = CipherBytes(v.plain);
    des_crypt(block.data(), block.data());
    EXPECT_EQ(CipherHex(block), CipherHex(CipherBytes(v.cipher)));
}

} // namespace
