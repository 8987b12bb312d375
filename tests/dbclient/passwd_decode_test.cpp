// Encrypted password form: AES-256-CBC under the key of ZV_DBKEYFILE (or the built-in default),
// checked against forms made by the openssl command-line tool.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "dbclient/logon/passwd_aes.h"
#include "dbclient/logon/passwd_decode.h"
#include "passwd_testkey.h"

namespace {

using passwd_test::TestKey;

struct DecodeCase {
    const char* form;
    const char* plaintext; // null: refused
};

// Made with: printf '%s' TEXT | openssl enc -aes-256-cbc -K <test key> -iv 0 -nosalt
const DecodeCase kDecodeCases[] = {
    {"$b1|3cb33289aba42a3a13c28174b29dde10", "secret:"},
    {"$B1|3cb33289aba42a3a13c28174b29dde10", nullptr},   // prefix is case-sensitive
    {"$b1|3CB33289ABA42A3A13C28174B29DDE10", "secret:"}, // digits in either case
    {"$b1|3b5e34c0a0d7ed1438d3a1a12180de40", "secret:foo=1"},
    {"$b1|ab2ac7e167ff13adcb0b0eca78233474657ace8ae2f5365610e83525e5ce4e7e", "pa:ss:word:exp=1"},
    {"$b1|efaab83e7d07bde2f8f32e0f40512a0d4f3aab2e5b6a941883acaa45c3e213c6", "abcdefghijklmno:"},
    // Padding bytes 0, 17 and an inconsistent 03 02 03 (made with -nopad).
    {"$b1|f301b744d9bdddad7a4b3cdaf58eccf3", nullptr},
    {"$b1|e0682480ff7308d6a92cac6bd9a446d6", nullptr},
    {"$b1|58e996229d45e5e058e1df2314fa997a", nullptr},
    // Malformed texts.
    {"$b1|", nullptr},
    {"$b1|3cb33289aba42a3a13c28174b29dde1", nullptr},
    {"$b1|3cb33289aba42a3a13c28174b29dde1g", nullptr},
    {"$b1|3cb33289aba42a3a13c28174b29dde10 ", nullptr},
    {"$b2|3cb33289aba42a3a13c28174b29dde10", nullptr},
    {"3cb33289aba42a3a13c28174b29dde10", nullptr},
};

TEST(PasswdDecode, FormsUnderTheKeyFile) {
    TestKey key;
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(c.form);
        char out[128];
        int n = zv__decode_password(c.form, out, sizeof out);
        if (c.plaintext == nullptr) {
            EXPECT_EQ(n, -1);
            for (unsigned char b : out)
                ASSERT_EQ(b, 0xFF) << "a refused decoding leaves its area wiped";
        } else {
            ASSERT_EQ(n, static_cast<int>(std::strlen(c.plaintext)));
            EXPECT_STREQ(out, c.plaintext);
        }
    }
}

TEST(PasswdDecode, OutputAreaTooSmallIsRefused) {
    TestKey key;
    char out[16]; // 32 digits need 16 bytes; the plaintext 7 and its NUL would fit, the blocks not
    EXPECT_EQ(zv__decode_password("$b1|3cb33289aba42a3a13c28174b29dde10", out, 15), -1);
    EXPECT_EQ(zv__decode_password("$b1|3cb33289aba42a3a13c28174b29dde10", out, sizeof out), 7);
}

TEST(PasswdDecode, BadKeyFilesRefuseInsteadOfFallingBack) {
    const std::string bad_files[] = {
        passwd_test::kTestKeyHex.substr(2),           // 62 digits
        passwd_test::kTestKeyHex.substr(0, 63) + "g", // a non-hex digit
        passwd_test::kTestKeyHex + "00",              // 66 digits
        "",                                           // empty
    };
    for (const std::string& contents : bad_files) {
        SCOPED_TRACE(contents);
        TestKey key(contents);
        char out[64];
        EXPECT_EQ(zv__decode_password("$b1|3cb33289aba42a3a13c28174b29dde10", out, sizeof out), -1);
    }
    passwd_test::EnvGuard missing("ZV_DBKEYFILE", "/nonexistent/key/file");
    char out[64];
    EXPECT_EQ(zv__decode_password("$b1|3cb33289aba42a3a13c28174b29dde10", out, sizeof out), -1);
}

TEST(PasswdDecode, KeyFileMayHaveWhiteSpaceAround) {
    TestKey key("  " + passwd_test::kTestKeyHex + "\r\n\n");
    char out[64];
    EXPECT_EQ(zv__decode_password("$b1|3cb33289aba42a3a13c28174b29dde10", out, sizeof out), 7);
}

// Without the setting the built-in key is used: what it encrypts, it decodes; the test key's
// vector does not decode under it.
TEST(PasswdDecode, BuiltInKeyWithoutTheSetting) {
    passwd_test::EnvGuard none("ZV_DBKEYFILE", "");
    zv__aes_key* key = zv__aes_key_new(1, 1);
    ASSERT_NE(key, nullptr);
    unsigned char area[64] = "hunter2:exp=99999999999";
    std::size_t len = std::strlen(reinterpret_cast<char*>(area));
    ASSERT_EQ(zv__aes_crypt(key, 1, area, &len, sizeof area, 1), 0);
    zv__aes_key_free(key);
    std::string form = "$b1|";
    for (std::size_t i = 0; i < len; ++i) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", area[i]);
        form += hex;
    }
    char out[64];
    EXPECT_EQ(zv__decode_password(form.c_str(), out, sizeof out), 23);
    EXPECT_STREQ(out, "hunter2:exp=99999999999");
    char wrong[64];
    EXPECT_NE(zv__decode_password("$b1|ab2ac7e167ff13adcb0b0eca78233474657ace8ae2f5365610e83525e5ce4e7e",
                                  wrong, sizeof wrong),
              16);
}

// Bounded fuzz: random texts of the form never overrun the area; a success is NUL-terminated
// within it.
TEST(PasswdDecode, FuzzNeverOverruns) {
    TestKey key;
    std::mt19937 rng(12345);
    const char digits[] = "0123456789abcdefABCDEFxz";
    for (int round = 0; round < 2000; ++round) {
        std::string form = "$b1|";
        int len = static_cast<int>(rng() % 130);
        for (int i = 0; i < len; ++i)
            form += digits[rng() % (round % 2 ? 22 : 24)];
        std::size_t size = 1 + rng() % 80;
        std::string area(size, '\x5a');
        int n = zv__decode_password(form.c_str(), area.data(), size);
        if (n >= 0) {
            ASSERT_LT(static_cast<std::size_t>(n), size);
            ASSERT_EQ(area[n], '\0');
        }
    }
}

} // namespace
