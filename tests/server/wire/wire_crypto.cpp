// OpenSSL's side of the session keys and bodies (see wire_crypto.h).
#include "server/wire/wire_crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <string>

#include "server/crypto/ossl_peer.h"

namespace wire_test {

namespace {

// Does AES-CBC and RSA encryption on byte vectors for the client side of a session. The three AES
// functions differ just in the flags they give run(), which has cipher_for() pick the cipher from
// the key length and makes a fresh context for each call. rsa_encrypt() leaves the work to a
// vrex_test helper. Failure shows as nullopt from the AES functions and as an empty vector from
// random_bytes().
const EVP_CIPHER* cipher_for(std::size_t key_size) {
    switch (key_size) {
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

std::optional<Bytes> run(const Bytes& key, const Bytes& in, bool encrypt, bool pad) {
    const EVP_CIPHER* cipher = cipher_for(key.size());
    std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (cipher == nullptr || !ctx)
        return std::nullopt;
    const unsigned char iv[16] = {};
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), pad ? 1 : 0) != 1)
        return std::nullopt;
    // Padding adds 1 to 16 bytes, so 16 bytes of plain text become 32; the resize below cuts the
    // buffer to what was written.
    Bytes out(in.size() + 16);
    int n = 0, tail = 0;
    // The final step refuses a wrong padding when decrypting and, with padding off, a length that
    // is no multiple of 16.
    if (EVP_CipherUpdate(ctx.get(), out.data(), &n, in.data(), static_cast<int>(in.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), out.data() + n, &tail) != 1)
        return std::nullopt;
    out.resize(static_cast<std::size_t>(n + tail));
    return out;
}

} // namespace

std::optional<Bytes> aes_cbc_encrypt(const Bytes& key, const Bytes& plain) {
    return run(key, plain, true, true);
}

std::optional<Bytes> aes_cbc_decrypt(const Bytes& key, const Bytes& cipher) {
    return run(key, cipher, false, true);
}

std::optional<Bytes> aes_cbc_encrypt_raw(const Bytes& key, const Bytes& plain) {
    return run(key, plain, true, false);
}

Bytes rsa_encrypt(const Bytes& public_der, const Bytes& plain) {
    vrex_test::Der der(public_der.begin(), public_der.end());
    vrex_test::Der out = vrex_test::rsa_public_encrypt(der, std::string(plain.begin(), plain.end()));
    return Bytes(out.begin(), out.end());
}

Bytes random_bytes(std::size_t n) {
    Bytes b(n);
    // A failed call gives an empty vector, so a caller who asked for bytes can tell by the size.
    if (n > 0 && RAND_bytes(b.data(), static_cast<int>(n)) != 1)
        b.clear();
    return b;
}

} // namespace wire_test
