// Decoding of the encrypted password form.
#include "dbclient/logon/passwd_decode.h"

#include <cstring>
#include <string_view>

#include "cipher/passwd_hex.h"
#include "cipher/passwd_secret.h"
#include "dbclient/logon/passwd_aes.h"

namespace {

// Turns the prefixed hexadecimal form into plaintext using the caller's output area as the only
// work buffer: digits become ciphertext there, which is then decrypted over itself and terminated.
// The area must therefore hold the ciphertext, not just the password: 32 digits need 16 bytes,
// even for a 3-character result.
int decode(std::string_view form, char* out, std::size_t out_size) {
    std::string_view prefix(ZV__PASSWD_PREFIX);
    if (form.size() <= prefix.size() || form.substr(0, prefix.size()) != prefix)
        return -1;
    std::string_view digits = form.substr(prefix.size());
    if (digits.size() % (2 * ZV__AES_BLOCKSIZE) != 0)
        return -1;
    auto* bytes = reinterpret_cast<unsigned char*>(out);
    long n = passwd_hex_decode(digits, bytes, out_size);
    if (n < 0)
        return -1;
    zv__aes_key* key = zv__aes_key_new(1, 0);
    if (key == nullptr)
        return -1;
    std::size_t len = static_cast<std::size_t>(n);
    int rc = zv__aes_crypt(key, 0, bytes, &len, out_size, 1);
    zv__aes_key_free(key);
    if (rc != 0)
        return -1;
    out[len] = '\0'; // the pad took at least one byte, so the terminator fits
    return static_cast<int>(len);
}

} // namespace

int zv__decode_password(const char* form, char* out, std::size_t out_size) {
    if (form == nullptr || out == nullptr || out_size == 0)
        return -1;
    // A failed decode may already have left ciphertext or decrypted bytes in the caller's area, so
    // all of it is overwritten, not only the part used.
    int rc = decode(form, out, out_size);
    if (rc < 0)
        passwd_wipe(out, out_size);
    return rc;
}
