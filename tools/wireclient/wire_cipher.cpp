// The client's ciphers through OpenSSL (see wire_cipher.h).
#include "wireclient/wire_cipher.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace wire {

namespace {

// Wraps OpenSSL's EVP calls for AES-CBC, RSA encryption to a public key, and random bytes. Both
// AES directions share one helper, which picks the cipher by key length; rsa_encrypt parses the
// key with from_der and hands the text to its encrypt. Refusals by OpenSSL come back as empty
// results, and owning pointers free its objects on each return path.
const EVP_CIPHER* cipher_for(size_t key_size) {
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

std::optional<Octets> aes_cbc(const Octets& key, bool encrypt, const uint8_t* data, size_t n, Pad pad) {
    // No key length is passed to OpenSSL, which reads as many bytes as the cipher needs, so the
    // cipher must be chosen by the key's size.
    const EVP_CIPHER* cipher = cipher_for(key.size());
    std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // OpenSSL counts in int; the margin of 16 keeps the padded length within it too.
    if (cipher == nullptr || !ctx || n > static_cast<size_t>(INT32_MAX) - 16)
        return std::nullopt;
    const unsigned char iv[16] = {};
    Octets out(n + 16);
    int done = 0, tail = 0;
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), pad == Pad::Block ? 1 : 0) != 1 ||
        EVP_CipherUpdate(ctx.get(), out.data(), &done, data, static_cast<int>(n)) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), out.data() + done, &tail) != 1)
        return std::nullopt;
    // Encrypting 20 bytes with block padding writes 16 in the update and 16 in the final call, so
    // 32 of the 36 reserved bytes stay.
    out.resize(static_cast<size_t>(done + tail));
    return out;
}

} // namespace

std::optional<Octets> aes_cbc_encrypt(const Octets& key, const uint8_t* data, size_t n, Pad pad) {
    return aes_cbc(key, true, data, n, pad);
}

std::optional<Octets> aes_cbc_decrypt(const Octets& key, const uint8_t* data, size_t n, Pad pad) {
    return aes_cbc(key, false, data, n, pad);
}

struct RsaPublicKey::Key {
    EVP_PKEY* pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
};

RsaPublicKey::RsaPublicKey(std::unique_ptr<Key> key) : key_(std::move(key)) {}
// Defined here because the header only declares Key, and deleting it needs the full type.
RsaPublicKey::~RsaPublicKey() = default;

std::unique_ptr<RsaPublicKey> RsaPublicKey::from_der(const uint8_t* der, size_t n) {
    if (der == nullptr || n == 0 || n > static_cast<size_t>(INT32_MAX))
        return nullptr;
    auto key = std::make_unique<Key>();
    // d2i_PublicKey moves p past what it has read, so der stays untouched for the comparison
    // below.
    const unsigned char* p = der;
    key->pkey = d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(n));
    // Bytes after the key mean the block is not what it claims to be.
    if (key->pkey == nullptr || p != der + n)
        return nullptr;
    return std::unique_ptr<RsaPublicKey>(new RsaPublicKey(std::move(key)));
}

Octets RsaPublicKey::encrypt(const uint8_t* plain, size_t n) const {
    std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> ctx(EVP_PKEY_CTX_new(key_->pkey, nullptr),
                                                               EVP_PKEY_CTX_free);
    // The first encrypt call has no output buffer and only asks for the size needed; the second
    // sets size to the bytes really written.
    size_t size = 0;
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_encrypt(ctx.get(), nullptr, &size, plain, n) != 1)
        return {};
    Octets out(size);
    if (EVP_PKEY_encrypt(ctx.get(), out.data(), &size, plain, n) != 1)
        return {};
    out.resize(size);
    return out;
}

Octets rsa_encrypt(const Octets& public_der, const Octets& plain) {
    std::unique_ptr<RsaPublicKey> key = RsaPublicKey::from_der(public_der.data(), public_der.size());
    return key ? key->encrypt(plain.data(), plain.size()) : Octets{};
}

Octets random_bytes(size_t n) {
    Octets out(n);
    // The range is tested before the cast to int. Asking for zero bytes also gives an empty
    // result, so there empty does not mean failure.
    if (n > 0 && (n > static_cast<size_t>(INT32_MAX) || RAND_bytes(out.data(), static_cast<int>(n)) != 1))
        out.clear();
    return out;
}

} // namespace wire
