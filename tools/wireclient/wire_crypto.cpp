// The wire client's keys through OpenSSL (see wire_crypto.h).
#include "wireclient/wire_crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace wire {

struct SessionKeys::PublicKey {
    EVP_PKEY* key = nullptr;
    ~PublicKey() { EVP_PKEY_free(key); }
};

namespace {

const EVP_CIPHER* cipher_for(size_t bytes) {
    switch (bytes) {
    case 16:
        return EVP_aes_128_cbc();
    case 24:
        return EVP_aes_192_cbc();
    case 32:
        return EVP_aes_256_cbc();
    default:
        return nullptr;
    }
}

bool aes(const std::vector<uint8_t>& key, bool encrypt, const uint8_t* in, size_t n,
         std::vector<uint8_t>* out) {
    const EVP_CIPHER* cipher = cipher_for(key.size());
    if (cipher == nullptr)
        return false;
    unsigned char iv[16] = {};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (ctx == nullptr)
        return false;
    out->assign(n + 16, 0);
    int len = 0, tail = 0;
    bool ok = EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv, encrypt ? 1 : 0) == 1 &&
              EVP_CipherUpdate(ctx, out->data(), &len, in, static_cast<int>(n)) == 1 &&
              EVP_CipherFinal_ex(ctx, out->data() + len, &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    out->resize(ok ? static_cast<size_t>(len + tail) : 0);
    return ok;
}

} // namespace

SessionKeys::SessionKeys() = default;
SessionKeys::~SessionKeys() {
    OPENSSL_cleanse(aes_key_.data(), aes_key_.size());
}

bool SessionKeys::set_public_key(const uint8_t* block, size_t size) {
    key_due_ = true;
    public_key_.reset();
    if (size < 2)
        return false;
    int bits = block[0] | block[1] << 8;
    if (bits != 128 && bits != 192 && bits != 256)
        return false;
    const unsigned char* der = block + 2;
    EVP_PKEY* key = d2i_PublicKey(EVP_PKEY_RSA, nullptr, &der, static_cast<long>(size - 2));
    if (key == nullptr)
        return false;
    bits_ = bits;
    public_key_ = std::make_unique<PublicKey>();
    public_key_->key = key;
    return true;
}

std::vector<uint8_t> SessionKeys::make_session_key() {
    std::vector<uint8_t> block;
    if (public_key_ == nullptr)
        return block;
    std::vector<uint8_t> key(static_cast<size_t>(bits_ / 8));
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
        return block;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(public_key_->key, nullptr);
    size_t n = 0;
    bool ok = ctx != nullptr && EVP_PKEY_encrypt_init(ctx) == 1 &&
              EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
              EVP_PKEY_encrypt(ctx, nullptr, &n, key.data(), key.size()) == 1;
    if (ok) {
        block.resize(n);
        ok = EVP_PKEY_encrypt(ctx, block.data(), &n, key.data(), key.size()) == 1;
        block.resize(ok ? n : 0);
    }
    EVP_PKEY_CTX_free(ctx);
    if (ok) {
        OPENSSL_cleanse(aes_key_.data(), aes_key_.size());
        aes_key_ = std::move(key);
        key_due_ = false;
    }
    return block;
}

bool SessionKeys::encrypt(const std::vector<uint8_t>& plain, std::vector<uint8_t>* out) const {
    return aes(aes_key_, true, plain.data(), plain.size(), out);
}

bool SessionKeys::decrypt(const uint8_t* data, size_t n, std::vector<uint8_t>* out) const {
    return aes(aes_key_, false, data, n, out);
}

} // namespace wire
