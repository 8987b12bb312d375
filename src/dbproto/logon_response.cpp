// What a logon sends in place of the password.
#include "dbproto/logon_response.h"

#include <cstring>

#include "cipher/des_encrypt_hex.h"
#include "cipher/des_string_to_key.h"
#include "cipher/md5.h"
#include "cipher/passwd_secret.h"
#include "cipher/pbkdf2.h"
#include "common/bytes.h"

// Legacy and form-based logons take separate paths here. The legacy path encrypts the password
// under a DES key made from the challenge. The other classifies the server's form, derives a 16-
// or 20-byte key from the password, and then digests that key together with the challenge. A null
// password counts as the empty one on both paths.
int idb__legacy_cipher(const char* challenge, const char* password, std::unique_ptr<char[]>* hex) {
    if (challenge == nullptr || std::strlen(challenge) > IDB_LEGACY_CHALLENGE_MAX)
        return -1;
    std::unique_ptr<des_key> key = des_make_key(challenge);
    if (!key)
        return -1;
    const char* pw = password != nullptr ? password : "";
    int rc = des_encrypt_hex(key.get(), pw, std::strlen(pw), hex);
    // Wiped before the result is checked, so the key bytes are cleared on failure as well, ahead
    // of the unique_ptr freeing them.
    passwd_wipe(key.get(), sizeof *key);
    return rc < 0 ? -1 : 0;
}

namespace {

uint32_t form_iterations(const uint8_t* form) {
    // Skips the two leading bytes and the 8-byte salt, so the count is bytes 10 to 13. The caller
    // must already know that the form has 14 bytes.
    const uint8_t* c = form + 2 + IDB_LOGON_SALT_SIZE;
    return load_be32(c);
}

} // namespace

LogonForm idb__logon_form_kind(const uint8_t* form, std::size_t size) {
    if (size == 0)
        return LogonForm::kNone;
    if (size == 1)
        return form[0] == 0 ? LogonForm::kMd5 : LogonForm::kUnsupported;
    // The size is tested first, which keeps the reads that follow inside the form.
    if (size == IDB_LOGON_FORM_PBKDF2_SIZE && form[0] == 1 && form[1] == 20 &&
        form_iterations(form) <= IDB_LOGON_ITERATIONS_MAX)
        return LogonForm::kPbkdf2;
    return LogonForm::kUnsupported;
}

int idb__logon_derive_key(const uint8_t* form, std::size_t size, const char* password,
                          uint8_t key[IDB_LOGON_KEY_MAX]) {
    const char* pw = password != nullptr ? password : "";
    switch (idb__logon_form_kind(form, size)) {
    case LogonForm::kMd5: {
        md5_ctx ctx;
        md5_init(&ctx);
        md5_update(&ctx, pw, std::strlen(pw));
        md5_final(&ctx, key);
        return MD5_DIGEST_SIZE;
    }
    case LogonForm::kPbkdf2: {
        pbkdf2_hmac_sha1(pw, std::strlen(pw), form + 2, IDB_LOGON_SALT_SIZE, form_iterations(form),
                         IDB_LOGON_KEY_MAX, key);
        return static_cast<int>(IDB_LOGON_KEY_MAX);
    }
    default:
        return -1;
    }
}

void idb__logon_response(const uint8_t* key, std::size_t key_len, const char* challenge,
                         uint8_t out[IDB_LOGON_RESPONSE_SIZE]) {
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, key, key_len);
    const char* ch = challenge != nullptr ? challenge : "";
    md5_update(&ctx, ch, std::strlen(ch));
    md5_final(&ctx, out);
}
