// Binding of the crypto library's RSA, random and error functions.
#include "driver/session/enc_ossl.h"

#include <mutex>

#include "common/ossl_lib.h"
#include "driver/base/trace.h"

namespace vrexdrv::enc {
namespace {

// Filled only by bind_once and handed out only through ossl_rsa, which returns null unless every
// name was found, so callers never see a half-bound table.
OsslRsa g_rsa{};
bool g_rsa_ok = false;
std::once_flag g_rsa_once;

// The slot's own type supplies the cast, so the function pointer type in OsslRsa must match the
// library's signature; the compiler cannot check it.
template <typename Fn> bool bind(Fn*& slot, const char* name) {
    slot = reinterpret_cast<Fn*>(ossl_crypto_symbol(name));
    if (slot == nullptr)
        dbg_printf('P', 0, "crypto library lacks %s", name);
    return slot != nullptr;
}

void bind_once() {
    if (ossl_crypto_load() != 0)
        return;
    bool ok = bind(g_rsa.rsa_new, "RSA_new");
    // bind stands left of && so that it still runs after an earlier failure and each missing name
    // gets its own trace line.
    ok = bind(g_rsa.rsa_free, "RSA_free") && ok;
    ok = bind(g_rsa.rsa_set0_key, "RSA_set0_key") && ok;
    ok = bind(g_rsa.rsa_size, "RSA_size") && ok;
    ok = bind(g_rsa.rsa_public_encrypt, "RSA_public_encrypt") && ok;
    ok = bind(g_rsa.bn_bin2bn, "BN_bin2bn") && ok;
    ok = bind(g_rsa.bn_free, "BN_free") && ok;
    ok = bind(g_rsa.rand_bytes, "RAND_bytes") && ok;
    ok = bind(g_rsa.err_get_error, "ERR_get_error") && ok;
    ok = bind(g_rsa.err_error_string_n, "ERR_error_string_n") && ok;
    g_rsa_ok = ok;
}

} // namespace

const OsslRsa* ossl_rsa() {
    std::call_once(g_rsa_once, bind_once);
    return g_rsa_ok ? &g_rsa : nullptr;
}

void ProviderError(const char* operation, int line, const char* procedure) {
    const OsslRsa* lib = ossl_rsa();
    unsigned long code = 0;
    char text[256] = "no error text";
    if (lib != nullptr) {
        code = lib->err_get_error();
        if (code != 0)
            lib->err_error_string_n(code, text, sizeof text);
        // Empties the rest of the error queue; a leftover entry would otherwise be reported as the
        // cause of a later, unrelated failure.
        while (lib->err_get_error() != 0) {
        }
    }
    dbg_printf('P', 0, "%s:%d: crypto library procedure %s returned error code %u: %s", operation, line,
               procedure, static_cast<unsigned>(code), text);
}

} // namespace vrexdrv::enc
