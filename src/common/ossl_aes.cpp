// AES block cipher and CBC chaining from the run-time bound crypto library.
#include "common/ossl_aes.h"

#include <mutex>

#include "common/gdebug.h"
#include "common/ossl_lib.h"

namespace {

OsslAes g_aes{};
bool g_aes_ok = false;
std::once_flag g_aes_once;

template <typename Fn> bool bind(Fn*& slot, const char* name) {
    slot = reinterpret_cast<Fn*>(ossl_crypto_symbol(name));
    // Also reached for each name when the library itself did not load.
    if (slot == nullptr)
        gdebug_printf('X', 0, "crypto library lacks %s", name);
    return slot != nullptr;
}

void bind_once() {
    bool ok = bind(g_aes.set_encrypt_key, "AES_set_encrypt_key");
    // bind stands left of && so that it still runs after an earlier failure: one pass traces every
    // missing name.
    ok = bind(g_aes.set_decrypt_key, "AES_set_decrypt_key") && ok;
    ok = bind(g_aes.cbc_encrypt, "AES_cbc_encrypt") && ok;
    g_aes_ok = ok;
}

} // namespace

const OsslAes* ossl_aes() {
    // A failed binding also uses up the flag, so later calls return null without new lookups.
    std::call_once(g_aes_once, bind_once);
    return g_aes_ok ? &g_aes : nullptr;
}
