// AES key objects and in-place CBC transformation with and without padding.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dbclient/logon/passwd_aes.h"
#include "passwd_testkey.h"

namespace {

using passwd_test::TestKey;

struct KeyDeleter {
    void operator()(zv__aes_key* k) const { zv__aes_key_free(k); }
};
using KeyPtr = std::unique_ptr<zv__aes_key, KeyDeleter>;

TEST(PasswdAes, EncryptsAsOpenSslDoes) {
    TestKey tk;
    KeyPtr key(zv__aes_key_new(1, 1));
    ASSERT_TRUE(key);
    unsigned char area[32] = "secret:";
    std::size_t len = 7;
    ASSERT_EQ(zv__aes_crypt(key.get(), 1, area, &len, sizeof area, 1), 0);
    // openssl enc -aes-256-cbc -K <test key> -iv 0 -nosalt of "secret:"
    const unsigned char expected[] = {0x3c, 0xb3, 0x32, 0x89, 0xab, 0xa4, 0x2a, 0x3a,
                                      0x13, 0xc2, 0x81, 0x74, 0xb2, 0x9d, 0xde, 0x10};
    ASSERT_EQ(len, sizeof expected);
    EXPECT_EQ(std::memcmp(area, expected, len), 0);
    // The vector is back at zero, so the next padded call starts afresh.
    unsigned char again[32] = "secret:";
    len = 7;
    ASSERT_EQ(zv__aes_crypt(key.get(), 1, again, &len, sizeof again, 1), 0);
    EXPECT_EQ(std::memcmp(again, expected, len), 0);
}

TEST(PasswdAes, PaddedRoundTripForEveryLength) {
    TestKey tk;
    KeyPtr key(zv__aes_key_new(1, 1));
    ASSERT_TRUE(key);
    for (std::size_t n = 0; n <= 40; ++n) {
        SCOPED_TRACE(n);
        std::vector<unsigned char> area(64);
        for (std::size_t i = 0; i < n; ++i)
            area[i] = static_cast<unsigned char>(i * 7 + 1);
        std::size_t len = n;
        ASSERT_EQ(zv__aes_crypt(key.get(), 1, area.data(), &len, area.size(), 1), 0);
        EXPECT_EQ(len, (n / 16 + 1) * 16) << "1 to 16 pad bytes, a whole block on a block boundary";
        ASSERT_EQ(zv__aes_crypt(key.get(), 0, area.data(), &len, area.size(), 1), 0);
        ASSERT_EQ(len, n);
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(area[i], static_cast<unsigned char>(i * 7 + 1));
    }
}

TEST(PasswdAes, RefusesWhatDoesNotFit) {
    TestKey tk;
    KeyPtr both(zv__aes_key_new(1, 1));
    KeyPtr dec_only(zv__aes_key_new(0, 0));
    ASSERT_TRUE(both && dec_only);
    unsigned char area[32] = {};
    struct Case {
        zv__aes_key* key;
        int encrypt;
        std::size_t len;
        std::size_t area;
        int padding;
    } cases[] = {
        {both.get(), 1, 16, 16, 1},     // the pad block does not fit
        {both.get(), 1, 15, 16, 0},     // not whole blocks without padding
        {both.get(), 0, 15, 16, 1},     // decryption needs whole blocks
        {both.get(), 1, 20, 16, 1},     // length beyond the area
        {dec_only.get(), 1, 16, 32, 0}, // the object was not made for encryption
    };
    for (const Case& c : cases) {
        std::size_t len = c.len;
        EXPECT_EQ(zv__aes_crypt(c.key, c.encrypt, area, &len, c.area, c.padding), -1);
        EXPECT_EQ(len, c.len);
    }
}

TEST(PasswdAes, UnknownKeyIndexIsReported) {
    for (int index : {-1, 2}) {
        testing::internal::CaptureStderr();
        zv__aes_key* key = zv__aes_key_new(index, 0);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(key, nullptr);
        EXPECT_NE(err.find("encryption key not available\n"), std::string::npos) << err;
        EXPECT_NE(err.find("crypto subsystem not available"), std::string::npos) << err;
    }
}

} // namespace
