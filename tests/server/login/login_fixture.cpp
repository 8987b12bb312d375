// OpenSSL's side of the "$b1|" form.
#include "server/login/login_fixture.h"

#include <openssl/evp.h>

#include <cstdio>

#include "dbclient/idb.h"

namespace vrex_test {

// Encrypts a password with OpenSSL under the key idb_password_key gives at the moment of the call,
// so a changed key setting changes the result, and returns an empty string when no key can be had.
std::string encrypt_b1(const std::string& password) {
    unsigned char key[IDB_PASSWORD_KEY_SIZE];
    unsigned char iv[16] = {};
    if (idb_password_key(key) != 0)
        return "";
    // Block padding adds 1 to 16 bytes, so 32 spare bytes are enough.
    std::string out(password.size() + 32, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    int n = 0, tail = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, iv);
    EVP_EncryptUpdate(ctx, o, &n, reinterpret_cast<const unsigned char*>(password.data()),
                      static_cast<int>(password.size()));
    EVP_EncryptFinal_ex(ctx, o + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    std::string text = "$b1|";
    char hex[3];
    for (int i = 0; i < n + tail; ++i) {
        std::snprintf(hex, sizeof hex, "%02X", o[i]);
        text += hex;
    }
    return text;
}

} // namespace vrex_test
