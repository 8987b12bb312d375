// Test key pairs made with the crypto library linked into the test.
#include "driver/session/rsa_pair.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstring>

namespace vrex_test {

RsaPair::RsaPair(int bits) {
    key_ = EVP_RSA_gen(static_cast<unsigned>(bits));
}

RsaPair::~RsaPair() {
    EVP_PKEY_free(static_cast<EVP_PKEY*>(key_));
}

std::vector<uint8_t> RsaPair::public_der() const {
    unsigned char* out = nullptr;
    const int n = i2d_PublicKey(static_cast<EVP_PKEY*>(key_), &out);
    std::vector<uint8_t> der(out, out + (n > 0 ? n : 0));
    OPENSSL_free(out);
    return der;
}

std::vector<uint8_t> RsaPair::decrypt(const uint8_t* block, size_t size) const {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(static_cast<EVP_PKEY*>(key_), nullptr);
    std::vector<uint8_t> out(size);
    size_t length = out.size();
    const bool ok = ctx != nullptr && EVP_PKEY_decrypt_init(ctx) == 1 &&
                    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
                    EVP_PKEY_decrypt(ctx, out.data(), &length, block, size) == 1;
    EVP_PKEY_CTX_free(ctx);
    out.resize(ok ? length : 0);
    return out;
}

std::vector<uint8_t> KeyBlock(uint16_t bits, const std::vector<uint8_t>& der) {
    std::vector<uint8_t> block(2);
    std::memcpy(block.data(), &bits, 2);
    block.insert(block.end(), der.begin(), der.end());
    return block;
}

std::vector<uint8_t> PeerAes(const std::vector<uint8_t>& key, bool encrypt,
                             const std::vector<uint8_t>& data) {
    const EVP_CIPHER* cipher = key.size() == 16   ? EVP_aes_128_cbc()
                               : key.size() == 24 ? EVP_aes_192_cbc()
                                                  : EVP_aes_256_cbc();
    const unsigned char iv[16] = {};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::vector<uint8_t> out(data.size() + 32);
    int n = 0;
    int tail = 0;
    const bool ok = EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv, encrypt ? 1 : 0) == 1 &&
                    EVP_CipherUpdate(ctx, out.data(), &n, data.data(), static_cast<int>(data.size())) == 1 &&
                    EVP_CipherFinal_ex(ctx, out.data() + n, &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    out.resize(ok ? static_cast<size_t>(n + tail) : 0);
    return out;
}

} // namespace vrex_test
