// The driver's encryption layer against the crypto library seen from the test: DER key forms,
// the key block decrypted with the private key, AES known answers and the padding.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/base/trace.h"
#include "driver/session/enc_layer.h"
#include "driver/session/rsa_pair.h"
#include "driver/support/trace_file.h"

namespace {

using namespace vrexdrv::enc;
using vrexdrv::EncRsaKey;
using Bytes = std::vector<uint8_t>;

// Two digits make one byte, so "0aff" gives 0A FF. An odd digit at the end is dropped without
// notice.
Bytes Hex(const std::string& text) {
    Bytes out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return out;
}

// DER of SEQUENCE { INTEGER modulus, INTEGER exponent } from the content bytes given.
Bytes Der(const Bytes& modulus, const Bytes& exponent) {
    // Content shorter than 0x80 gets a single length byte. Longer content gets 0x82 and two length
    // bytes, even where one would do: 129 bytes are written as 82 00 81. Content must stay below
    // 65536 bytes.
    auto item = [](uint8_t tag, const Bytes& content) {
        Bytes out{tag};
        if (content.size() < 0x80) {
            out.push_back(static_cast<uint8_t>(content.size()));
        } else {
            out.push_back(0x82);
            out.push_back(static_cast<uint8_t>(content.size() >> 8));
            out.push_back(static_cast<uint8_t>(content.size()));
        }
        out.insert(out.end(), content.begin(), content.end());
        return out;
    };
    Bytes inner = item(2, modulus);
    Bytes e = item(2, exponent);
    inner.insert(inner.end(), e.begin(), e.end());
    return item(0x30, inner);
}

// The first byte has its top bit set, so as a signed INTEGER the number needs a leading zero to
// stay positive. sign_byte adds that zero in front, making the content one byte longer than
// magnitude. The last byte makes the number odd, as an RSA modulus is.
Bytes Modulus(size_t magnitude, bool sign_byte) {
    Bytes m(magnitude, 0x5B);
    m[0] = 0xC3;
    m.back() = 0x01;
    if (sign_byte)
        m.insert(m.begin(), 0);
    return m;
}

struct DerCase {
    const char* name;
    Bytes der;
    int32_t size;           // block size after import, -1 refused
    const char* first_line; // expected line before the final one, or null
};

TEST(DriverEncDer, KeyFormsAreReadStrictly) {
    const Bytes e65537{0x01, 0x00, 0x01};
    Bytes trailing = Der(Modulus(128, true), e65537);
    // Index 2 is the high byte of the two-byte SEQUENCE length, so the claimed length grows by
    // 256, from 138 to 394, while only one byte is appended.
    trailing[2] += 1; // longer SEQUENCE length is not used
    trailing.push_back(0);
    Bytes no_exponent = Der(Modulus(128, true), e65537);
    // The five bytes cut off are the whole exponent item: tag, length and the three bytes of
    // 65537. What remains ends exactly after the modulus.
    no_exponent.resize(no_exponent.size() - 5);
    // 0x85 announces a length written in five bytes, more than a 32-bit integer can take, so it
    // must be refused before its value is used.
    Bytes long_length = {0x30, 0x85, 1, 0, 0, 0, 0};
    // The exponent cases separate size from value: six bytes with three leading zeros still mean
    // 65537 and pass, while five significant bytes are refused. In "modulus cut" the INTEGER
    // claims 64 bytes and only three follow.
    const DerCase cases[] = {
        {"sign byte dropped", Der(Modulus(128, true), e65537), 128, nullptr},
        {"no sign byte", Der(Modulus(128, false), e65537), 128, nullptr},
        {"2048 bits", Der(Modulus(256, true), e65537), 256, nullptr},
        {"exponent 3", Der(Modulus(128, true), {0x03}), 128, nullptr},
        {"exponent leading zeros", Der(Modulus(128, true), {0, 0, 0, 1, 0, 1}), 128, nullptr},
        {"exponent five bytes", Der(Modulus(128, true), {1, 0, 0, 0, 1}), -1,
         "unexpected ASN.1 integer size"},
        {"bytes after exponent", trailing, -1, nullptr},
        {"ends after modulus", no_exponent, -1, nullptr},
        {"integer first", Bytes{0x02, 0x01, 0x05}, -1, nullptr},
        {"octet string tag", Bytes{0x04, 0x01, 0x05}, -1, "unexpected ASN.1 tag: 4"},
        {"empty", Bytes{}, -1, nullptr},
        {"tag without length", Bytes{0x30}, -1, "unexpected end of data while reading ASN.1 length"},
        {"length of five bytes", long_length, -1, "unexpected ASN.1 integer size"},
        {"long length cut", Bytes{0x30, 0x82, 0x01}, -1,
         "unexpected end of data while reading ASN.1 integer"},
        {"modulus cut", Bytes{0x30, 0x10, 0x02, 0x40, 0x00, 0xC3, 0x01}, -1,
         "unexpected end of data while reading ASN.1 bigint data"},
        {"zero exponent", Der(Modulus(128, true), {0x00}), -1, nullptr},
    };
    for (const DerCase& c : cases) {
        SCOPED_TRACE(c.name);
        vrex_test::DriverTrace trace("P3");
        // The key starts as null so that a refused import can be seen to leave no key behind for
        // the caller to free.
        EncRsaKey* key = nullptr;
        const int rc = vrex_enc__rsa_public_import(&key, c.der.data(), static_cast<int32_t>(c.der.size()));
        if (c.size < 0) {
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(key, nullptr);
            EXPECT_TRUE(trace.has_body("P0: failed to decode ASN.1 encoded RSA public key")) << trace.text();
            // Each refusal ends in the same final line; first_line pins the reason before it.
            // Where no reason is given, the test only makes sure that the tag was not what the
            // reader complained about.
            if (c.first_line != nullptr)
                EXPECT_NE(trace.text().find(c.first_line), std::string::npos) << trace.text();
            else
                EXPECT_EQ(trace.text().find("unexpected ASN.1 tag"), std::string::npos) << trace.text();
        } else {
            ASSERT_EQ(rc, 0) << trace.text();
            EXPECT_EQ(vrex_enc__rsa_public_size(key), c.size);
            vrex_enc__cleanup_key_data(key);
            // Cleanup also resets the caller's pointer, so the freed key cannot be used through it
            // by mistake.
            EXPECT_EQ(key, nullptr);
        }
    }
}

TEST(DriverEncDer, BigintKeepsSignlessContent) {
    const Bytes data{0x00, 0x80, 0x11, 0x22};
    const uint8_t* cursor = data.data();
    int32_t remaining = 4;
    int32_t length = 4;
    auto out = asn1_read_bigint(&cursor, &remaining, &length);
    ASSERT_TRUE(out);
    // The leading zero goes only when the next byte has its top bit set, as 0x80 does here: there
    // it is a mere sign byte. The length shrinks from 4 to 3, though all four bytes are consumed
    // from the input.
    EXPECT_EQ(length, 3);
    EXPECT_EQ(Bytes(out.get(), out.get() + 3), (Bytes{0x80, 0x11, 0x22}));
    EXPECT_EQ(remaining, 0);

    const Bytes keep{0x00, 0x7F, 0x11};
    cursor = keep.data();
    remaining = 3;
    length = 3;
    out = asn1_read_bigint(&cursor, &remaining, &length);
    ASSERT_TRUE(out);
    // 0x7F has its top bit clear, so the zero before it is not needed as a sign byte and is kept:
    // the length stays 3.
    EXPECT_EQ(length, 3);

    cursor = keep.data();
    // One byte is left while the length claims three. The reader needs two bytes to judge the
    // prefix, so it must stop there and not look past the input.
    remaining = 1;
    length = 3;
    vrex_test::DriverTrace trace("P0");
    EXPECT_FALSE(asn1_read_bigint(&cursor, &remaining, &length));
    EXPECT_NE(trace.text().find("reading ASN.1 bigint prefix"), std::string::npos);
}

TEST(DriverEncRsa, KeyBlockOpensWithThePrivateKey) {
    vrex_test::RsaPair pair(1024);
    const Bytes der = pair.public_der();
    EncRsaKey* key = nullptr;
    ASSERT_EQ(vrex_enc__rsa_public_import(&key, der.data(), static_cast<int32_t>(der.size())), 0);
    ASSERT_EQ(vrex_enc__rsa_public_size(key), 128);
    // 117 is the most a 128-byte block can carry, since PKCS #1 v1.5 padding takes at least 11
    // bytes. 16 and 32 are the sizes of AES keys.
    for (int32_t n : {16, 32, 117}) {
        SCOPED_TRACE(n);
        Bytes plain(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i)
            plain[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + 1);
        Bytes block(128);
        ASSERT_EQ(vrex_enc__rsa_public_encrypt(key, block.data(), plain.data(), n), 128);
        EXPECT_EQ(pair.decrypt(block.data(), block.size()), plain);
    }
    vrex_test::DriverTrace trace("P0");
    Bytes too_long(118), block(128);
    // One byte over the limit must be refused with -1 and a message naming both sizes, not cut to
    // fit.
    EXPECT_EQ(vrex_enc__rsa_public_encrypt(key, block.data(), too_long.data(), 118), -1);
    EXPECT_TRUE(trace.has_body("P0: RSA encryption failed: data size (118) exceeds limit (117)"))
        << trace.text();
    vrex_enc__cleanup_key_data(key);
}

struct AesKat {
    const char* key;
    const char* cipher; // first block of the encryption of 00112233445566778899aabbccddeeff
};

TEST(DriverEncAes, KnownAnswersAndPadding) {
    const AesKat kats[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const AesKat& kat : kats) {
        SCOPED_TRACE(kat.key);
        const Bytes raw = Hex(kat.key);
        // The number of bytes chooses the AES variant: 16, 24 or 32 for the three known answers.
        auto key = AesKeyFromBytes(raw.data(), static_cast<int32_t>(raw.size()));
        ASSERT_TRUE(key);
        Bytes data = Hex("00112233445566778899aabbccddeeff");
        data.resize(48);
        int32_t length = 16;
        ASSERT_EQ(vrex_enc__aes_crypt_cbc(key.get(), true, data.data(), &length, 48, true), 32);
        // The published answers are for single blocks. They hold for the first CBC block too
        // because the chain starts from a zero vector, which leaves the plain text unchanged
        // before encryption.
        EXPECT_EQ(Bytes(data.begin(), data.begin() + 16), Hex(kat.cipher));
        // Decrypting with padding off keeps the second block visible, so that its sixteen bytes of
        // value 16 can be checked.
        ASSERT_EQ(vrex_enc__aes_crypt_cbc(key.get(), false, data.data(), &length, 32, false), 32);
        EXPECT_EQ(Bytes(data.begin() + 16, data.begin() + 32), Bytes(16, 16)) << "a whole block of padding";
        // The 32 bytes now include the padding written earlier, so they are encrypted with padding
        // off. Adding it again would yield 48 bytes, and the last decrypt would no longer come
        // back to 16.
        length = 32;
        // Decrypting from the zero vector again restores the plain text.
        ASSERT_EQ(vrex_enc__aes_crypt_cbc(key.get(), true, data.data(), &length, 48, false), 32);
        ASSERT_EQ(vrex_enc__aes_crypt_cbc(key.get(), false, data.data(), &length, 32, true), 16);
        EXPECT_EQ(Bytes(data.begin(), data.begin() + 16), Hex("00112233445566778899aabbccddeeff"));
    }
}

TEST(DriverEncAes, PaddedSizesAndBadPadding) {
    // The size is the next multiple of 16 above n, never n itself. Without the extra block at
    // exact multiples, the last plain byte could not be told from a padding byte.
    EXPECT_EQ(vrex_enc__aes_padded_size(0), 16);
    EXPECT_EQ(vrex_enc__aes_padded_size(15), 16);
    EXPECT_EQ(vrex_enc__aes_padded_size(16), 32);
    EXPECT_EQ(vrex_enc__aes_padded_size(17), 32);
    uint8_t raw[16];
    auto key = vrex_enc__aes_genkey(raw, 16);
    ASSERT_TRUE(key);
    for (int32_t n : {0, 1, 15, 16, 31, 100}) {
        SCOPED_TRACE(n);
        // The buffer has exactly the padded size, and its 0xEE fill is no valid padding, so the
        // round trip succeeds only if the encryption writes the padding itself.
        Bytes data(static_cast<size_t>(vrex_enc__aes_padded_size(n)), 0xEE);
        int32_t length = n;
        const int32_t m =
            vrex_enc__aes_crypt_cbc(key.get(), true, data.data(), &length, (int32_t)data.size(), true);
        ASSERT_EQ(m, vrex_enc__aes_padded_size(n));
        EXPECT_EQ(vrex_enc__aes_crypt_cbc(key.get(), false, data.data(), &length, m, true), n);
    }
    // A last block whose padding bytes disagree is refused, whatever the key.
    Bytes data(32, 0);
    // Sixteen plain bytes make the second block pure padding, so a change in the first cipher
    // block shows up in padding bytes alone.
    int32_t length = 16;
    ASSERT_EQ(vrex_enc__aes_crypt_cbc(key.get(), true, data.data(), &length, 32, true), 32);
    // In CBC a bit flipped in the next-to-last cipher block flips the same bit of the last plain
    // block: its last byte reads 17, no padding. (Flipping the last cipher block instead garbles the
    // whole block, which now and then still ends in a valid padding byte.)
    data[15] ^= 0x01;
    length = 32;
    vrex_test::DriverTrace trace("P0");
    EXPECT_EQ(vrex_enc__aes_crypt_cbc(key.get(), false, data.data(), &length, 32, true), -1);
    EXPECT_NE(trace.text().find("crypto library procedure AES_cbc_encrypt(decrypt)"), std::string::npos);

    // 20 bytes are 160 bits, which is no AES key size, so no key is returned.
    EXPECT_FALSE(vrex_enc__aes_genkey(raw, 20));
    EXPECT_TRUE(trace.has_body("P0: failed to generate AES key: unsupported key size (160 bits)"))
        << trace.text();
}

} // namespace
