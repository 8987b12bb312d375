// Crypto layer against the real OpenSSL 3: loading and unloading, RSA key pairs and blobs, the
// private-key decryption of a session key, AES-CBC answers and padding.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "server/crypto/enc_table.h"
#include "server/crypto/ossl_peer.h"
#include "server/crypto/vrex_enc.h"
#include "support/trace_capture.h"

namespace {

using vrex_test::Der;

// Two digits make one byte, so "0a0b" gives 0x0a and 0x0b. An odd last digit is dropped, and a
// pair that does not start like a number makes std::stoi throw.
std::vector<unsigned char> hex(const std::string& text) {
    std::vector<unsigned char> out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

// The bytes are copied, so the result stays valid after the blob is freed. The blob must not be
// null.
Der blob_bytes(const EncBlob* blob) {
    return Der(blob->der(), blob->der() + blob->length());
}

// The layer loaded from the default library for each test, and released after it.
class EncLayer : public ::testing::Test {
  protected:
    // A failed assertion here skips the test body, but TearDown still runs. The release matters
    // for the next test, because init refuses to run on a layer that is already loaded.
    void SetUp() override { ASSERT_EQ(vrex_enc__init(nullptr), 0); }
    void TearDown() override { vrex_enc__cleanup(); }
};

// The EncLoad tests use no fixture: they call init and cleanup themselves, and a layer loaded
// beforehand would make their first init fail.
TEST(EncLoad, DefaultLibraryAndOptionalNames) {
    {
        // Names OpenSSL 3 no longer has are expected: nothing is written at level 0.
        vrex_test::TraceCapture errors("P0");
        ASSERT_EQ(vrex_enc__init("Default"), 0);
        EXPECT_EQ(errors.text(), "");
    }
    EXPECT_TRUE(vrex_enc__available());
    ASSERT_NE(vrex_enc__version(), nullptr);
    EXPECT_EQ(std::string(vrex_enc__version()).rfind("OpenSSL 3", 0), 0u) << vrex_enc__version();
    // A second init is refused; the layer stays as it was.
    EXPECT_EQ(vrex_enc__init(nullptr), -1);
    EXPECT_TRUE(vrex_enc__available());
    vrex_enc__cleanup();
    EXPECT_FALSE(vrex_enc__available());

    // Capturing at level 3 also shows the level 2 lines. The missing optional names are reported
    // there, which is why the level 0 capture above stayed empty.
    vrex_test::TraceCapture trace("P3");
    ASSERT_EQ(vrex_enc__init(nullptr), 0);
    EXPECT_TRUE(trace.has_line("P3: vrex_enc__init(NULL)"));
    EXPECT_TRUE(trace.has_line("P2: Optional procedure not found in crypto library 'libcrypto.so.3'"));
    EXPECT_TRUE(trace.has_line("P2: Optional alternative: OpenSSL_version"));
    EXPECT_TRUE(trace.has_line("P2: Loading crypto dependency: libssl.so.3"));
    EXPECT_TRUE(trace.has_line(std::string("P2: Crypto library loaded: ") + vrex_enc__version()))
        << trace.text();
    // A missing optional name is normal with this library, but a message about a required one
    // would mean that the function table is incomplete.
    EXPECT_FALSE(trace.contains("Required")) << trace.text();
    vrex_enc__cleanup();
    EXPECT_TRUE(trace.has_line("P3: vrex_enc__cleanup(initialized=1)"));
}

// Three states without a usable library are covered: a load that fails, the name NONE, and an
// unload after a good load. A normal init must work after them.
TEST(EncLoad, MissingLibrariesNoneAndReload) {
    {
        vrex_test::TraceCapture trace("P0");
        EXPECT_EQ(vrex_enc__init("libvrex-no-such-crypto.so.3"), -1);
        // The reason after the colon comes from the system's loader, so just the start of the text
        // is compared.
        EXPECT_EQ(trace.text().rfind("P0: Failed to load crypto library 'libvrex-no-such-crypto.so.3': ", 0),
                  0u)
            << trace.text();
        EXPECT_TRUE(trace.has_line("P0: Crypto library functionality is not available"));
        EXPECT_FALSE(vrex_enc__available());
        vrex_enc__cleanup();
    }
    // NONE counts as a success although nothing is loaded. A result of 0 from init therefore does
    // not prove that crypto works; vrex_enc__available() tells that.
    EXPECT_EQ(vrex_enc__init("NONE"), 0);
    EXPECT_FALSE(vrex_enc__available());
    EncBlobPtr priv;
    {
        vrex_test::TraceCapture trace("P0");
        // With no library bound, the calls must fail with a message instead of jumping through an
        // empty function pointer.
        EXPECT_EQ(vrex_enc__rsa_genkey(1024, &priv, nullptr), -1);
        EXPECT_TRUE(
            trace.has_line("P0: Failed to generate RSA key: reqired RSA crypto library methods not loaded"));
        unsigned char key[16] = {};
        EXPECT_FALSE(vrex_enc__aes_key(key, 16, VREX_AES_BOTH));
        EXPECT_TRUE(trace.has_line(
            "P0: Failed to set AES decryption key: reqired AES crypto library methods not loaded"));
    }
    vrex_enc__cleanup();

    // Unload, then a fresh init works again.
    ASSERT_EQ(vrex_enc__init(nullptr), 0);
    // Unload drops the library and its version text, yet cleanup is still called before the next
    // init.
    vrex_enc__unload();
    EXPECT_FALSE(vrex_enc__available());
    EXPECT_EQ(vrex_enc__version(), nullptr);
    vrex_enc__cleanup();
    ASSERT_EQ(vrex_enc__init(nullptr), 0);
    EXPECT_EQ(vrex_enc__rsa_genkey(1024, &priv, nullptr), 0);
    // priv is destroyed at the end of the test, after the cleanup below, so freeing a blob has to
    // work with no library loaded.
    EXPECT_EQ(vrex_test::rsa_private_der_bits(blob_bytes(priv.get())), 1024);
    vrex_enc__cleanup();
}

TEST_F(EncLayer, KeyPairsParseBackAndCopyOut) {
    for (int bits : {1024, 2048}) {
        SCOPED_TRACE(bits);
        EncBlobPtr priv, pub;
        ASSERT_EQ(vrex_enc__rsa_genkey(bits, &priv, &pub), 0);
        ASSERT_TRUE(priv && pub);
        EXPECT_EQ(vrex_test::rsa_private_der_bits(blob_bytes(priv.get())), bits);
        EXPECT_EQ(vrex_test::rsa_public_der_bits(blob_bytes(pub.get())), bits);
        // PKCS #1 v1.5 padding takes at least 11 bytes of the modulus: 1024 bits leave 128 - 11 =
        // 117 bytes for the plain text, and 2048 bits leave 245.
        EXPECT_EQ(vrex_enc__rsa_private_size(priv.get()), bits / 8 - 11);

        int len = pub->length();
        // A null area asks for the length needed, so a caller can size its buffer before the real
        // copy.
        EXPECT_EQ(vrex_enc__key_blob(pub.get(), nullptr, 0), len);
        for (int size : {0, 1, len - 1, len, len + 1, len + 100}) {
            // The 0xEE filling shows writes that should not happen: a refused copy must leave the
            // whole area alone, and a good one must stop right after len bytes, even when size
            // allows 100 more.
            std::vector<unsigned char> area(static_cast<std::size_t>(len + 100), 0xEE);
            int rc = vrex_enc__key_blob(pub.get(), area.data(), size);
            if (size < len) {
                EXPECT_EQ(rc, -1) << size;
                EXPECT_EQ(area, std::vector<unsigned char>(area.size(), 0xEE)) << size;
            } else {
                EXPECT_EQ(rc, len) << size;
                EXPECT_EQ(Der(area.begin(), area.begin() + len), blob_bytes(pub.get())) << size;
                EXPECT_EQ(area[static_cast<std::size_t>(len)], 0xEE) << size;
            }
        }
        // The function takes the address of the pointer and leaves it null, so the blob cannot be
        // freed twice through it.
        vrex_enc__blob_free(&pub);
        EXPECT_EQ(pub, nullptr);
    }
    // A null out pointer skips that key.
    EncBlobPtr pub_only;
    ASSERT_EQ(vrex_enc__rsa_genkey(1024, nullptr, &pub_only), 0);
    EXPECT_EQ(vrex_test::rsa_public_der_bits(blob_bytes(pub_only.get())), 1024);
}

TEST_F(EncLayer, OlderGenerationCallWhenTheNewOneIsMissing) {
    // As with a library that lacks RSA_generate_key_ex: only the older call is bound.
    auto saved = enc_fn;
    // RTLD_DEFAULT searches the libraries already loaded in the process. The check below comes
    // before the table is changed, so a failure there leaves it intact.
    void* older = dlsym(RTLD_DEFAULT, "RSA_generate_key");
    ASSERT_NE(older, nullptr);
    enc_fn.RSA_generate_key_ex = nullptr;
    // Copying the bytes turns the object pointer from dlsym into a function pointer without a cast
    // between the two kinds.
    std::memcpy(&enc_fn.RSA_generate_key, &older, sizeof older);
    EncBlobPtr priv, pub;
    int rc = vrex_enc__rsa_genkey(1024, &priv, &pub);
    // The table is restored before the first assertion on the result, because a failed ASSERT
    // returns at once and would leave the changed table to the teardown and later code.
    enc_fn = saved;
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(vrex_test::rsa_private_der_bits(blob_bytes(priv.get())), 1024);
    EXPECT_EQ(vrex_test::rsa_public_der_bits(blob_bytes(pub.get())), 1024);
}

TEST_F(EncLayer, SessionKeyEncryptedByOpenSslIsDecrypted) {
    EncBlobPtr priv, pub;
    ASSERT_EQ(vrex_enc__rsa_genkey(1024, &priv, &pub), 0);
    const std::string session_key = "0123456789abcdef0123456789ABCDEF";
    Der cipher = vrex_test::rsa_public_encrypt(blob_bytes(pub.get()), session_key);
    // An RSA cipher text is as long as the modulus: 1024 / 8 = 128 bytes.
    ASSERT_EQ(cipher.size(), 128u);

    // Through an imported copy of the private DER, as a client handler gets it.
    Der der = blob_bytes(priv.get());
    EncBlobPtr imported;
    ASSERT_EQ(vrex_enc__rsa_private_import(&imported, der.data(), static_cast<int>(der.size())), 0);
    EXPECT_EQ(blob_bytes(imported.get()), der);
    // The buffer is sized by the largest plain text the key can carry, here 117 bytes, since the
    // real length is known just after decryption. The call then returns 32, the length of the
    // session key.
    std::vector<unsigned char> plain(static_cast<std::size_t>(vrex_enc__rsa_private_size(imported.get())));
    int n = vrex_enc__rsa_private_decrypt(imported.get(), plain.data(), cipher.data(),
                                          static_cast<int>(cipher.size()));
    ASSERT_EQ(n, 32);
    EXPECT_EQ(std::string(plain.begin(), plain.begin() + n), session_key);

    vrex_test::TraceCapture trace("P0");
    // Longer than one block, and a blob that is no key.
    Der longer = cipher;
    // One extra byte makes 129, more than the 128-byte modulus. The key itself parses, so the
    // failure is reported at step 2, the decryption.
    longer.push_back(0);
    EXPECT_EQ(vrex_enc__rsa_private_decrypt(priv.get(), plain.data(), longer.data(),
                                            static_cast<int>(longer.size())),
              -1);
    EXPECT_TRUE(trace.contains("P0: vrex_enc__rsa_private_decrypt:2: RSA_private_decrypt ")) << trace.text();
    EncBlobPtr junk;
    const unsigned char bad[] = {0x30, 0x03, 0x02, 0x01};
    // Import takes the bytes without parsing them, so a blob that is no key is accepted here. It
    // fails on first use, in the size query and at step 1 of the decryption.
    ASSERT_EQ(vrex_enc__rsa_private_import(&junk, bad, sizeof bad), 0);
    EXPECT_EQ(vrex_enc__rsa_private_size(junk.get()), -1);
    EXPECT_EQ(vrex_enc__rsa_private_decrypt(junk.get(), plain.data(), cipher.data(),
                                            static_cast<int>(cipher.size())),
              -1);
    EXPECT_TRUE(trace.contains("P0: vrex_enc__rsa_private_decrypt:1: d2i_RSAPrivateKey ")) << trace.text();
    EXPECT_EQ(vrex_enc__rsa_public_import(&junk, bad, -1), -1);
}

// Both texts are hex digits. The key's length picks the AES variant: 32, 48 or 64 digits are 16,
// 24 or 32 bytes.
struct AesVector {
    const char* key;
    const char* cipher;
};

TEST_F(EncLayer, AesCbcKnownAnswers) {
    // CBC examples of NIST SP 800-38A (F.2.1, F.2.3, F.2.5).
    const std::vector<unsigned char> iv = hex("000102030405060708090a0b0c0d0e0f");
    const std::vector<unsigned char> plain =
        hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
            "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
    const AesVector vectors[] = {
        {"2b7e151628aed2a6abf7158809cf4f3c",
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
         "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
        {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
         "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
         "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
        {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
         "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
         "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
    };
    for (const AesVector& v : vectors) {
        std::vector<unsigned char> key = hex(v.key);
        SCOPED_TRACE(key.size());
        EncAesKeyPtr enc = vrex_enc__aes_key(key.data(), static_cast<int>(key.size()), VREX_AES_ENCRYPT);
        EncAesKeyPtr dec = vrex_enc__aes_key(key.data(), static_cast<int>(key.size()), VREX_AES_DECRYPT);
        ASSERT_TRUE(enc && dec);
        EXPECT_EQ(std::vector<unsigned char>(enc->iv, enc->iv + 16), std::vector<unsigned char>(16, 0));
        // A new key starts with a zero vector, as just checked, so the vector of the examples has
        // to be copied into both objects before first use.
        std::memcpy(enc->iv, iv.data(), 16);
        std::memcpy(dec->iv, iv.data(), 16);
        // Two calls of two blocks each chain through the key's vector.
        std::vector<unsigned char> data = plain;
        // The halves cover bytes 0 to 31 and 32 to 63. The second call must start from the last
        // cipher block of the first, kept in enc->iv; with a reset vector the second half would
        // not match the expected cipher.
        for (int half = 0; half < 2; ++half) {
            int len = 32;
            ASSERT_EQ(vrex_enc__aes_cbc(enc.get(), 1, data.data() + 32 * half, &len, 32, 0), 0);
            EXPECT_EQ(len, 32);
        }
        EXPECT_EQ(data, hex(v.cipher));
        int len = 64;
        // Decryption takes all 64 bytes in one call, so the result may not depend on how the data
        // was split for encryption.
        ASSERT_EQ(vrex_enc__aes_cbc(dec.get(), 0, data.data(), &len, 64, 0), 0);
        EXPECT_EQ(data, plain);
        // Each key object has only its own direction.
        EXPECT_EQ(vrex_enc__aes_cbc(enc.get(), 0, data.data(), &len, 64, 0), -1);
        EXPECT_EQ(vrex_enc__aes_cbc(dec.get(), 1, data.data(), &len, 64, 0), -1);
    }
}

TEST_F(EncLayer, AesKeyLengthsAndWipe) {
    unsigned char bytes[32] = {1, 2, 3};
    vrex_test::TraceCapture trace("P0");
    // For a key of both directions, the message names the decryption key, here and when no library
    // is loaded.
    EXPECT_FALSE(vrex_enc__aes_key(bytes, 20, VREX_AES_BOTH));
    EXPECT_TRUE(trace.has_line("P0: Failed to set AES decryption key: invalid key length (20 bytes)"));
    EXPECT_FALSE(vrex_enc__aes_key(bytes, 0, VREX_AES_ENCRYPT));
    EXPECT_TRUE(trace.has_line("P0: Failed to set AES encryption key: invalid key length (0 bytes)"));
    for (int n : {16, 24, 32})
        EXPECT_TRUE(vrex_enc__aes_key(bytes, n, VREX_AES_BOTH)) << n;
    EncAesKeyPtr key = vrex_enc__aes_key(bytes, 16, VREX_AES_BOTH);
    ASSERT_TRUE(key);
    // The wipe fills the entire object with 0x55, not with zeros, and that includes the vector.
    // The object stays allocated, so it can be inspected here and is still freed by its pointer.
    vrex_enc__aes_key_wipe(key.get());
    const unsigned char* raw = reinterpret_cast<const unsigned char*>(key.get());
    EXPECT_EQ(std::vector<unsigned char>(raw, raw + sizeof(EncAesKey)),
              std::vector<unsigned char>(sizeof(EncAesKey), 0x55));
    vrex_enc__aes_key_wipe(nullptr);
}

TEST_F(EncLayer, AesPaddingAtBlockBoundaries) {
    unsigned char bytes[16] = {9, 8, 7};
    EncAesKeyPtr key = vrex_enc__aes_key(bytes, 16, VREX_AES_BOTH);
    ASSERT_TRUE(key);
    struct Case {
        int plain;
        int padded;
    };
    // Padding adds 1 to 16 bytes, so a full last block gains a whole extra one: 15 grows to 16,
    // but 16 grows to 32. In general the padded length is (plain / 16 + 1) * 16.
    const Case cases[] = {{0, 16}, {1, 16}, {15, 16}, {16, 32}, {17, 32}, {31, 32}, {32, 48}};
    for (const Case& c : cases) {
        std::vector<unsigned char> data(64);
        for (int i = 0; i < c.plain; ++i)
            data[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i * 7 + 1);
        std::vector<unsigned char> original = data;
        int len = c.plain;
        // len goes in as the text length and comes out as the padded length, while 64 is the room
        // in the buffer. The work is done in place.
        ASSERT_EQ(vrex_enc__aes_cbc(key.get(), 1, data.data(), &len, 64, 1), 0) << c.plain;
        EXPECT_EQ(len, c.padded);
        // The vector is zero again after a padded call: the same text gives the same cipher.
        std::vector<unsigned char> again = original;
        int len2 = c.plain;
        ASSERT_EQ(vrex_enc__aes_cbc(key.get(), 1, again.data(), &len2, 64, 1), 0);
        EXPECT_EQ(again, data);
        ASSERT_EQ(vrex_enc__aes_cbc(key.get(), 0, data.data(), &len, 64, 1), 0) << c.plain;
        EXPECT_EQ(len, c.plain);
        EXPECT_TRUE(std::equal(data.begin(), data.begin() + c.plain, original.begin()));
        // No room for the padding: refused, length unchanged.
        len = c.plain;
        // The room given is one byte short: 16 bytes of text need 32, and 31 are offered.
        EXPECT_EQ(vrex_enc__aes_cbc(key.get(), 1, original.data(), &len, c.padded - 1, 1), -1);
        EXPECT_EQ(len, c.plain);
    }
    std::vector<unsigned char> data(48);
    struct Bad {
        int encrypt, len, size, pad;
    };
    // In order: a length above the buffer size, an unpadded encryption of a partial block, a
    // decryption of a partial block with and without padding, and a negative length. The length
    // must stay as it was in each case.
    const Bad bads[] = {{1, 17, 16, 1}, {1, 15, 48, 0}, {0, 15, 48, 1}, {0, 15, 48, 0}, {0, -1, 48, 0}};
    for (const Bad& b : bads) {
        int len = b.len;
        EXPECT_EQ(vrex_enc__aes_cbc(key.get(), b.encrypt, data.data(), &len, b.size, b.pad), -1) << b.len;
        EXPECT_EQ(len, b.len);
    }
}

TEST_F(EncLayer, MalformedPaddingFailsAlike) {
    unsigned char bytes[16] = {4, 4, 4};
    EncAesKeyPtr key = vrex_enc__aes_key(bytes, 16, VREX_AES_BOTH);
    ASSERT_TRUE(key);
    // Plain blocks whose padding is broken: last byte 0 or 17, or one pad byte differing.
    std::vector<std::vector<unsigned char>> plains;
    std::vector<unsigned char> block(32, 0x41);
    block[31] = 0;
    plains.push_back(block);
    block[31] = 17;
    plains.push_back(block);
    // The last byte claims four pad bytes, and wrong selects byte 30, 29 or 28 to hold 5 instead
    // of 4. Checking the last byte alone would accept these blocks, so the whole run has to be
    // compared.
    for (int wrong = 1; wrong < 4; ++wrong) {
        std::vector<unsigned char> b(32, 0x41);
        for (int i = 28; i < 32; ++i)
            b[static_cast<std::size_t>(i)] = 4;
        b[static_cast<std::size_t>(31 - wrong)] = 5;
        plains.push_back(b);
    }
    for (const auto& p : plains) {
        std::vector<unsigned char> data = p;
        int len = 32;
        // Encrypting without padding puts the chosen bytes into the cipher text exactly as they
        // are, broken ending included.
        ASSERT_EQ(vrex_enc__aes_cbc(key.get(), 1, data.data(), &len, 32, 0), 0);
        // An unpadded call leaves its last cipher block in the vector. Decryption has to start
        // from zero again, or the first block would come out wrong.
        std::memset(key->iv, 0, sizeof key->iv);
        // The different kinds of damage give the same -1 and leave the length at 32, so the result
        // does not tell which check failed.
        EXPECT_EQ(vrex_enc__aes_cbc(key.get(), 0, data.data(), &len, 32, 1), -1) << int(p[31]);
        EXPECT_EQ(len, 32);
    }
    // Sixteen bytes of 16 are a whole pad block.
    std::vector<unsigned char> full(16, 16);
    int len = 16;
    ASSERT_EQ(vrex_enc__aes_cbc(key.get(), 1, full.data(), &len, 16, 0), 0);
    // With a single block the vector is mixed straight into the pad bytes, so a stale one would
    // spoil the padding itself.
    std::memset(key->iv, 0, sizeof key->iv);
    ASSERT_EQ(vrex_enc__aes_cbc(key.get(), 0, full.data(), &len, 16, 1), 0);
    // An empty text is a valid result: the call returns 0 for success and the length becomes 0.
    EXPECT_EQ(len, 0);
}

} // namespace
