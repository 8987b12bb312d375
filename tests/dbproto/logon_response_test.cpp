// Logon computations against vectors made with independent tools (OpenSSL's DES, Python's
// hashlib): the legacy DES password text and the salted challenge responses.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dbproto/logon_response.h"

namespace {

// Checks the password computations of a logon against fixed expected texts. One path turns
// challenge and password directly into a hex text; the other first classifies a form sent as
// bytes, derives a key from form and password, and then hashes that key with the challenge. This
// helper renders digests as lower-case hex, two digits a byte, so a mismatch shows readable text.
// It reads nothing when n is 0, so an empty form may pass a null pointer.
std::string hex(const uint8_t* p, std::size_t n) {
    std::string s;
    char b[3];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

TEST(LogonResponse, LegacyCipher) {
    const std::string c64(64, 'c'), c65(65, 'c');
    struct {
        const char* challenge;
        const char* password;
        int rc;
        const char* text; // OpenSSL DES-ECB under the string-to-key of the challenge
    } cases[] = {
        {"abc123", "secret", 0, "56481ed6cfe92d50"},
        {c64.c_str(), "secret", 0, nullptr}, // the longest challenge accepted
        {c65.c_str(), "secret", -1, nullptr},
        {nullptr, "secret", -1, nullptr},
    };
    for (const auto& c : cases) {
        std::unique_ptr<char[]> text;
        EXPECT_EQ(idb__legacy_cipher(c.challenge, c.password, &text), c.rc);
        // The six characters of "secret" fit one 8-byte DES block, which gives 16 hex digits. A
        // refused challenge (65 characters, or null) has no text to look at.
        if (c.rc == 0) {
            ASSERT_TRUE(text);
            EXPECT_EQ(std::strlen(text.get()), 16u);
        }
        if (c.text != nullptr) {
            EXPECT_STREQ(text.get(), c.text);
        }
    }
}

// Both calls must start from the same challenge: a first call that altered the caller's buffer
// would change the second text.
TEST(LogonResponse, ChallengeIsNotConsumed) {
    std::string challenge = "abc123";
    std::unique_ptr<char[]> first, second;
    ASSERT_EQ(idb__legacy_cipher(challenge.c_str(), "secret", &first), 0);
    ASSERT_EQ(idb__legacy_cipher(challenge.c_str(), "secret", &second), 0);
    EXPECT_EQ(challenge, "abc123");
    EXPECT_STREQ(second.get(), "56481ed6cfe92d50");
}

// The accepted long form is exactly 14 bytes: 1, 20, eight salt bytes and a big-endian iteration
// count. 0, 0, 3, 0xe8 is 3 * 256 + 232 = 1000. The count is accepted up to 10,000,000 and refused
// one above; 0xffffffff must not slip through as a negative number.
TEST(LogonResponse, FormKinds) {
    struct {
        std::vector<uint8_t> form;
        LogonForm kind;
    } cases[] = {
        {{}, LogonForm::kNone},
        {{0}, LogonForm::kMd5},
        {{1}, LogonForm::kUnsupported},
        {{1, 20, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 3, 0xe8}, LogonForm::kPbkdf2},
        {{1, 20, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0x98, 0x96, 0x80}, LogonForm::kPbkdf2}, // 10,000,000
        {{1, 20, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0x98, 0x96, 0x81}, LogonForm::kUnsupported},
        {{1, 20, 1, 2, 3, 4, 5, 6, 7, 8, 0xff, 0xff, 0xff, 0xff}, LogonForm::kUnsupported},
        {{2, 20, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 3, 0xe8}, LogonForm::kUnsupported},
        {{1, 21, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 3, 0xe8}, LogonForm::kUnsupported},
        {{1, 20, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 3}, LogonForm::kUnsupported},
        {{0, 0}, LogonForm::kUnsupported},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(hex(c.form.data(), c.form.size()));
        EXPECT_EQ(idb__logon_form_kind(c.form.data(), c.form.size()), c.kind);
    }
}

TEST(LogonResponse, SaltedResponses) {
    struct {
        std::vector<uint8_t> form;
        const char* key;      // hashlib: md5(pw) / pbkdf2_hmac('sha1', pw, salt, 1000, 20)
        const char* response; // hashlib: md5(key + challenge)
    } cases[] = {
        {{0}, "5ebe2294ecd0e0f08eab7690d2a6ee69", "ccfd725742ff64ebba77007a7f44d907"},
        {{1, 20, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 3, 0xe8},
         "4bedfd8acf389e1479e15d99a0af7a501f5532e3",
         "b12bdf44bc4de0f34e796ff267c5c732"},
    };
    for (const auto& c : cases) {
        uint8_t key[IDB_LOGON_KEY_MAX];
        int n = idb__logon_derive_key(c.form.data(), c.form.size(), "secret", key);
        // Stops here on failure, because a negative n would become a huge size in hex(). On
        // success n is the key length, 16 bytes for the first form and 20 for the second.
        ASSERT_GT(n, 0);
        EXPECT_EQ(hex(key, n), c.key);
        uint8_t response[IDB_LOGON_RESPONSE_SIZE];
        idb__logon_response(key, n, "abc123", response);
        EXPECT_EQ(hex(response, sizeof response), c.response);
    }
    uint8_t key[IDB_LOGON_KEY_MAX];
    const uint8_t bad[] = {7};
    EXPECT_EQ(idb__logon_derive_key(bad, 1, "secret", key), -1);
}

} // namespace
