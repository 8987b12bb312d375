// The wire client's keys (see wire_crypto.h).
#include "wireclient/wire_crypto.h"

#include <openssl/crypto.h>

namespace wire {

namespace {

// Keeps a session's RSA public key and AES key and passes bodies to the ciphers. Installing a
// public key only marks a new session key as due: the old AES key goes on decrypting until
// make_session_key() replaces it, which has to happen before the first encrypt().
bool aes(std::optional<Octets> result, std::vector<uint8_t>* out) {
    if (!result) {
        out->clear();
        return false;
    }
    *out = std::move(*result);
    return true;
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
    // The bit count comes low byte first: 0x00 0x01 gives 256. The old public key is already
    // dropped, so a rejected block leaves secure() false.
    int bits = block[0] | block[1] << 8;
    if (bits != 128 && bits != 192 && bits != 256)
        return false;
    public_key_ = RsaPublicKey::from_der(block + 2, size - 2);
    if (public_key_ == nullptr)
        return false;
    bits_ = bits;
    return true;
}

std::vector<uint8_t> SessionKeys::make_session_key() {
    if (public_key_ == nullptr)
        return {};
    Octets key = random_bytes(static_cast<size_t>(bits_ / 8));
    if (key.empty())
        return {};
    std::vector<uint8_t> block = public_key_->encrypt(key.data(), key.size());
    // The new key takes over only once its encrypted block exists; otherwise the previous key
    // stays and a new one remains due.
    if (!block.empty()) {
        OPENSSL_cleanse(aes_key_.data(), aes_key_.size());
        aes_key_ = std::move(key);
        key_due_ = false;
    } else {
        OPENSSL_cleanse(key.data(), key.size());
    }
    return block;
}

bool SessionKeys::encrypt(const std::vector<uint8_t>& plain, std::vector<uint8_t>* out) const {
    return aes(aes_cbc_encrypt(aes_key_, plain), out);
}

bool SessionKeys::decrypt(const uint8_t* data, size_t n, std::vector<uint8_t>* out) const {
    return aes(aes_cbc_decrypt(aes_key_, data, n), out);
}

} // namespace wire
