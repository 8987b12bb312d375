// Run-time binding of the OpenSSL crypto library: one dlopen per process.
#include "common/ossl_lib.h"

#include <dlfcn.h>

#include <mutex>

#include "common/gdebug.h"

namespace {

void* g_crypto_handle = nullptr;
std::once_flag g_crypto_once;

void load_once() {
    // RTLD_NOW makes unresolved symbols fail here, not at a later call.
    g_crypto_handle = dlopen(OSSL_CRYPTO_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (g_crypto_handle == nullptr) {
        const char* why = dlerror();
        gdebug_printf('X', 0, "unable to load %s: %s", OSSL_CRYPTO_LIBRARY, why ? why : "unknown reason");
    }
}

} // namespace

int ossl_crypto_load() {
    // load_once returns normally even on failure, so dlopen is never retried.
    std::call_once(g_crypto_once, load_once);
    return g_crypto_handle != nullptr ? 0 : -1;
}

void* ossl_crypto_symbol(const char* name) {
    // Loads on demand; the test also keeps a null handle from dlsym, which glibc takes as
    // RTLD_DEFAULT, a search of the whole process.
    if (ossl_crypto_load() != 0 || name == nullptr)
        return nullptr;
    return dlsym(g_crypto_handle, name);
}
