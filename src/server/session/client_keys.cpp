// The secure session's key exchange and payload ciphers (see client.h).
#include <cstring>

#include "common/gdebug.h"
#include "server/config/config.h"
#include "server/process/key_area.h"
#include "server/session/client.h"
#include "server/session/vrex_binding.h"

namespace {

int aes_session_key_bits() {
    const Config* cfg = Vrex::GetConfig();
    return cfg != nullptr ? cfg->aes_session_key_size() : 128;
}

// Overwrites a buffer that held key bytes (a store the compiler may not drop).
void wipe(unsigned char* data, size_t n) {
    volatile unsigned char* p = data;
    for (size_t i = 0; i < n; ++i)
        p[i] = 0x55;
}

} // namespace

int Client::SetSessionKey(const unsigned char* block, int k) {
    encSessionKey.reset(); // wiped by its owner; no key from here until the new one is made
    if (privateKey == nullptr || block == nullptr || k <= 0)
        return -1;
    int plain_max = vrex_enc__rsa_private_size(privateKey.get());
    if (plain_max <= 0)
        return -1;
    // Room for a whole modulus: the padding is removed from a block of that size.
    size_t room = static_cast<size_t>(plain_max) + 11;
    std::unique_ptr<unsigned char[]> plain(new (std::nothrow) unsigned char[room]);
    if (plain == nullptr)
        return -1;
    int n = vrex_enc__rsa_private_decrypt(privateKey.get(), plain.get(), block, k);
    if (n == 16 || n == 24 || n == 32)
        encSessionKey = vrex_enc__aes_key(plain.get(), n, VREX_AES_BOTH);
    wipe(plain.get(), room);
    return encSessionKey != nullptr ? 0 : -1;
}

int Client::DecryptMessage(unsigned char* buffer, int n, int size) {
    if (encSessionKey == nullptr) {
        gdebug_printf(GDEBUG_TCP, 0, "secure connection required");
        return -1;
    }
    int length = size;
    if (vrex_enc__aes_cbc(encSessionKey.get(), 0, buffer, &length, size, 1) != 0 || length != n) {
        gdebug_printf(GDEBUG_TCP, 0, "received bad encrypted data");
        return -1;
    }
    return 0;
}

int Client::EncryptMessage(unsigned char* buffer, int n, int size) {
    if (encSessionKey == nullptr || n < 0)
        return -1;
    int length = n;
    if (vrex_enc__aes_cbc(encSessionKey.get(), 1, buffer, &length, size, 1) != 0 || length != size)
        return -1;
    return 0;
}

int Client::PublicKeyBlockSize() {
    if (import_key_pair(&keyGeneration, &privateKey, &encRsaPublicKey) != 1 || encRsaPublicKey == nullptr)
        return 0;
    return encRsaPublicKey->length() + 2;
}

int Client::PutPublicKey(unsigned char* destination, int size) {
    if (encRsaPublicKey == nullptr || destination == nullptr || size < 2)
        return -1;
    uint8_t* cur = destination;
    if (!WirePut16(cur, destination + 2, codec, static_cast<uint16_t>(aes_session_key_bits())))
        return -1;
    if (vrex_enc__key_blob(encRsaPublicKey.get(), destination + 2, size - 2) != size - 2)
        return -1;
    return 0;
}
