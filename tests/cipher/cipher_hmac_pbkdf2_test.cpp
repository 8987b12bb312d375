// HMAC-SHA1 (RFC 2202 vectors) and PBKDF2-HMAC-SHA1 (RFC 6070 vectors), and where long keys are
// hashed first.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cipher/hmac_sha1.h"
#include "cipher/pbkdf2.h"
#include "cipher/sha1.h"
#include "cipher_test_util.h"

namespace {

// Checks HMAC-SHA1 and the PBKDF2 key derivation built on it, against published vectors and
// against HMAC spelled out with plain SHA-1. Small helpers turn keys and messages into bytes and
// results into hex, so the tests compare text. The written-out definition is the reference
// wherever no published vector exists: key lengths around 64 bytes, a prepared key reused for
// several messages, and the first PBKDF2 block. Output lengths, an iteration count of 0 and long
// passwords are tested as edge cases.
std::vector<uint8_t> Repeat(uint8_t byte, size_t n) {
    return std::vector<uint8_t>(n, byte);
}

// The one-shot form: key and data go in together, and the full 20-byte code comes back as 40 hex
// digits.
std::string Hmac(const std::vector<uint8_t>& key, const std::vector<uint8_t>& data) {
    uint8_t mac[SHA1_DIGEST_SIZE];
    hmac_sha1(key.data(), key.size(), data.data(), data.size(), mac);
    return CipherHex(mac, sizeof mac);
}

TEST(CipherHmacSha1, Rfc2202Vectors) {
    // Keys of 80 bytes exceed the 64-byte block and take the path that hashes the key first; the
    // shorter ones are padded. The row about truncation is compared at the full 20 bytes.
    const struct {
        std::vector<uint8_t> key;
        std::vector<uint8_t> data;
        const char* mac;
    } cases[] = {
        {Repeat(0x0b, 20), CipherText("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
        {CipherText("Jefe"), CipherText("what do ya want for nothing?"),
         "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {Repeat(0xaa, 20), Repeat(0xdd, 50), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {CipherBytes("0102030405060708090a0b0c0d0e0f10111213141516171819"), Repeat(0xcd, 50),
         "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {Repeat(0x0c, 20), CipherText("Test With Truncation"), "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {Repeat(0xaa, 80), CipherText("Test Using Larger Than Block-Size Key - Hash Key First"),
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {Repeat(0xaa, 80),
         CipherText("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hmac(c.key, c.data), c.mac) << CipherHex(c.key);
}

// The definition written out with plain SHA-1: H((K ^ opad) || H((K ^ ipad) || m)), K padded to
// 64 bytes with zeros.
std::string HmacByDefinition(std::vector<uint8_t> key, const std::vector<uint8_t>& data) {
    // This would cut a longer key to 64 bytes instead of hashing it, so callers must pass the
    // digest of such a key. A 20-byte digest gets 44 zeros.
    key.resize(64, 0);
    std::vector<uint8_t> inner, outer;
    for (uint8_t b : key)
        inner.push_back(b ^ 0x36);
    for (uint8_t b : key)
        outer.push_back(b ^ 0x5c);
    inner.insert(inner.end(), data.begin(), data.end());
    uint8_t digest[SHA1_DIGEST_SIZE];
    sha1(digest, inner.data(), inner.size());
    // The inner digest is copied into outer before the next call, so the same array can receive
    // the final result.
    outer.insert(outer.end(), digest, digest + sizeof digest);
    sha1(digest, outer.data(), outer.size());
    return CipherHex(digest, sizeof digest);
}

// Returns the raw 20 bytes, not hex, because the result is used as a key or password.
std::vector<uint8_t> Sha1Of(const std::vector<uint8_t>& m) {
    std::vector<uint8_t> d(SHA1_DIGEST_SIZE);
    sha1(d.data(), m.data(), m.size());
    return d;
}

// A 64-byte key is used as it stands; from 65 bytes on it is replaced by its digest.
TEST(CipherHmacSha1, KeyLengthAroundTheBlockSize) {
    const std::vector<uint8_t> data = CipherText("challenge");
    // With 63 bytes one zero is padded, with 64 none. Both lengths must match the definition
    // applied to the key itself.
    for (size_t n : {63, 64}) {
        std::vector<uint8_t> key;
        for (size_t i = 0; i < n; ++i)
            key.push_back(static_cast<uint8_t>('A' + i % 26));
        EXPECT_EQ(Hmac(key, data), HmacByDefinition(key, data)) << n;
    }
    // 65 is the shortest length that must be hashed, so the reference gets Sha1Of(key) here.
    for (size_t n : {65, 200}) {
        std::vector<uint8_t> key;
        for (size_t i = 0; i < n; ++i)
            key.push_back(static_cast<uint8_t>('A' + i % 26));
        EXPECT_EQ(Hmac(key, data), HmacByDefinition(Sha1Of(key), data)) << n;
    }
}

TEST(CipherHmacSha1, PreparedKeyServesManyMessages) {
    const std::vector<uint8_t> key = CipherText("Jefe");
    hmac_sha1_key hk;
    // Prepared once and then used for three messages, the empty one included. hmac_sha1_compute
    // must leave hk as it was, or the second and third codes would differ from the reference;
    // clearing comes last because it ends the key's use.
    hmac_sha1_prepare(&hk, key.data(), key.size());
    for (const char* m : {"what do ya want for nothing?", "", "second message"}) {
        uint8_t mac[SHA1_DIGEST_SIZE];
        hmac_sha1_compute(&hk, m, std::strlen(m), mac);
        EXPECT_EQ(CipherHex(mac, sizeof mac), HmacByDefinition(key, CipherText(m))) << m;
    }
    hmac_sha1_clear(&hk);
}

struct Pbkdf2Vector {
    std::string password;
    std::string salt;
    uint32_t iterations;
    // The hex text also sets how many bytes are requested, two digits to a byte: 50 digits ask for
    // 25 bytes.
    const char* derived;
};

std::string Pbkdf2(const Pbkdf2Vector& v) {
    std::vector<uint8_t> out(CipherBytes(v.derived).size());
    pbkdf2_hmac_sha1(v.password.data(), v.password.size(), v.salt.data(), v.salt.size(), v.iterations,
                     out.size(), out.data());
    return CipherHex(out);
}

TEST(CipherPbkdf2, Rfc6070Vectors) {
    // SHA-1 yields 20 bytes per block, so the 25-byte row takes 5 bytes from a second block and
    // the 16-byte row cuts the first one short. The last row gives explicit lengths 9 and 5
    // because a plain literal would stop at its embedded zero byte.
    const Pbkdf2Vector cases[] = {
        {"password", "salt", 1, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
        {"password", "salt", 2, "ea600e44311f192490414fa62d3027f05da0c066"},
        {"password", "salt", 4096, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    for (const auto& v : cases)
        EXPECT_EQ(Pbkdf2(v), v.derived) << v.password << " " << v.iterations;
}

// The 16777216-iteration vector takes minutes under the sanitizers; run it on request with
// --gtest_also_run_disabled_tests.
TEST(CipherPbkdf2, DISABLED_Rfc6070LongVector) {
    const Pbkdf2Vector v{"password", "salt", 16777216, "ee8b5fbd5898576167fd25b99fd19a2286c8d528"};
    EXPECT_EQ(Pbkdf2(v), v.derived);
}

// Shorter outputs are prefixes of longer ones; more than one block continues with block 2.
TEST(CipherPbkdf2, DerivedLengthCutsTheBlocks) {
    // 45 bytes span three blocks: 20, 20 and 5.
    std::vector<uint8_t> full(45);
    pbkdf2_hmac_sha1("password", 8, "salt", 4, 2, full.size(), full.data());
    for (size_t n : {0, 1, 19, 20, 21, 40}) {
        // One byte more than requested, filled with 0xEE, shows whether the call writes past n. It
        // also keeps the vector non-empty for n = 0, where the marker must survive at index 0.
        std::vector<uint8_t> part(n + 1, 0xEE);
        pbkdf2_hmac_sha1("password", 8, "salt", 4, 2, n, part.data());
        EXPECT_EQ(CipherHex(part.data(), n), CipherHex(full.data(), n)) << n;
        EXPECT_EQ(part[n], 0xEE) << "wrote past " << n;
    }
    EXPECT_EQ(CipherHex(full.data(), 20), "ea600e44311f192490414fa62d3027f05da0c066");
}

// A count of 0 from a peer still yields a key: the single-HMAC result.
TEST(CipherPbkdf2, ZeroIterationsActsAsOne) {
    // Pbkdf2 uses the last field only for its length, 20 bytes; the comparison is made against the
    // separate literal.
    EXPECT_EQ(Pbkdf2({"password", "salt", 0, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"}),
              "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6");
}

// Passwords are HMAC keys: 64 bytes as they stand, 65 bytes through SHA-1 first.
TEST(CipherPbkdf2, LongPasswordsAreHashedFirst) {
    const std::string salt = "12345678";
    auto derive = [&](const std::vector<uint8_t>& password) {
        std::vector<uint8_t> out(20);
        pbkdf2_hmac_sha1(password.data(), password.size(), salt.data(), salt.size(), 3, out.size(),
                         out.data());
        return CipherHex(out);
    };
    const std::vector<uint8_t> p64(64, 'p'), p65(65, 'p');
    // At 65 bytes the password and its digest lead to the same HMAC key, so the outputs agree. At
    // 64 bytes no hashing takes place, so the digest is simply another password and the outputs
    // must differ.
    EXPECT_EQ(derive(p65), derive(Sha1Of(p65)));
    EXPECT_NE(derive(p64), derive(Sha1Of(p64)));
    // Block 1 with one iteration is HMAC(salt || 00000001) under the password as it stands.
    std::vector<uint8_t> out(20);
    pbkdf2_hmac_sha1(p64.data(), p64.size(), salt.data(), salt.size(), 1, out.size(), out.data());
    std::vector<uint8_t> message = CipherText(salt);
    // The block number follows the salt as four bytes, high byte first, giving a 12-byte message
    // here. With a single iteration nothing further is XORed in, so the block equals this one
    // HMAC.
    message.insert(message.end(), {0, 0, 0, 1});
    EXPECT_EQ(CipherHex(out), HmacByDefinition(p64, message));
}

} // namespace
