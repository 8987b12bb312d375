// Test-side AES-CBC through OpenSSL's EVP interface (see aes_peer.h).
#include "server/session/aes_peer.h"

#include <openssl/evp.h>

#include <memory>

namespace vrex_test {

namespace {

// The key length in bytes picks the cipher. An empty result means failure, but also comes from
// decrypting a padded empty text.
Block run(const Block& key, const Block& data, bool encrypt, bool padding) {
    const EVP_CIPHER* cipher = key.size() == 16   ? EVP_aes_128_cbc()
                               : key.size() == 24 ? EVP_aes_192_cbc()
                               : key.size() == 32 ? EVP_aes_256_cbc()
                                                  : nullptr;
    if (cipher == nullptr)
        return {};
    std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    unsigned char iv[16] = {};
    // Padding adds 1 to 16 bytes, so 32 bytes of input become 48.
    Block out(data.size() + 16);
    int n = 0, tail = 0;
    // The order is fixed: padding is set after the cipher and before the data. With padding off,
    // the final call fails unless the input is a multiple of 16 bytes.
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), padding ? 1 : 0) != 1 ||
        EVP_CipherUpdate(ctx.get(), out.data(), &n, data.data(), static_cast<int>(data.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), out.data() + n, &tail) != 1)
        return {};
    // The final call wrote its tail behind the first n bytes; the rest is spare room.
    out.resize(static_cast<size_t>(n + tail));
    return out;
}

} // namespace

Block aes_cbc_encrypt(const Block& key, const Block& data, bool padding) {
    return run(key, data, true, padding);
}

Block aes_cbc_decrypt(const Block& key, const Block& data, bool padding) {
    return run(key, data, false, padding);
}

} // namespace vrex_test
