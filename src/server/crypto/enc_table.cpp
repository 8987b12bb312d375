// The crypto layer's life: loading the library and its dependencies, binding the function table,
// the library set-up, unloading, and the error-report lines.
#include "server/crypto/enc_table.h"

#include <dlfcn.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/gdebug.h"
#include "server/crypto/vrex_enc.h"

// The one table through which the crypto code reaches the library. Its slots are null before
// vrex_enc__init and again after vrex_enc__unload, so code that may run without the library must
// test a slot before calling it.
EncFunctions enc_fn{};

namespace {

// One entry of a function list: the name, the slot of enc_fn it fills, and the alternative (always
// the name of the next optional entry), which is skipped once this one is found.
struct FnEntry {
    const char* name;
    // The address of a function pointer in enc_fn, held as void* because the entries have
    // different signatures.
    void* slot;
    const char* alternative;
};

// The one argument gives both the symbol to look up and the member to fill, so a member of enc_fn
// must be spelled exactly like the library's function.
#define ENC_ENTRY(fn)                                                                                        \
    { #fn, &enc_fn.fn, nullptr }
#define ENC_ENTRY_ALT(fn, alt)                                                                               \
    { #fn, &enc_fn.fn, #alt }

// A single missing entry makes vrex_enc__init fail.
const FnEntry kRequired[] = {
    ENC_ENTRY(ERR_get_error),
    ENC_ENTRY(ERR_error_string_n),
    ENC_ENTRY(RAND_seed),
    ENC_ENTRY(RAND_bytes),
    ENC_ENTRY(RAND_pseudo_bytes),
    ENC_ENTRY(AES_set_encrypt_key),
    ENC_ENTRY(AES_set_decrypt_key),
    ENC_ENTRY(AES_encrypt),
    ENC_ENTRY(AES_decrypt),
    ENC_ENTRY(AES_cbc_encrypt),
    ENC_ENTRY(RSA_new),
    ENC_ENTRY(RSA_size),
    ENC_ENTRY(RSA_free),
    ENC_ENTRY(RSA_public_encrypt),
    ENC_ENTRY(RSA_private_decrypt),
    ENC_ENTRY(i2d_RSAPublicKey),
    ENC_ENTRY(d2i_RSAPublicKey),
    ENC_ENTRY(i2d_RSAPrivateKey),
    ENC_ENTRY(d2i_RSAPrivateKey),
    ENC_ENTRY(BN_new),
    ENC_ENTRY(BN_set_word),
    ENC_ENTRY(BN_free),
    ENC_ENTRY(SSL_get_error),
    ENC_ENTRY(SSL_CTX_new),
    ENC_ENTRY(SSL_CTX_free),
    ENC_ENTRY(SSL_CTX_ctrl),
    ENC_ENTRY(SSL_CTX_use_certificate_chain_file),
    ENC_ENTRY(SSL_CTX_use_PrivateKey_file),
    ENC_ENTRY(SSL_new),
    ENC_ENTRY(SSL_free),
    ENC_ENTRY(SSL_set_fd),
    ENC_ENTRY(SSL_accept),
    ENC_ENTRY(SSL_pending),
    ENC_ENTRY(SSL_read),
    ENC_ENTRY(SSL_write),
};

// Order matters: an alternative must stand directly after the entry that names it, because
// bind_list remembers it for one step only. The code that uses these slots tests for null and
// picks whichever function was bound.
const FnEntry kOptional[] = {
    ENC_ENTRY_ALT(SSLeay_version, OpenSSL_version),
    ENC_ENTRY(OpenSSL_version),
    ENC_ENTRY(ERR_free_strings),
    ENC_ENTRY(EVP_cleanup),
    ENC_ENTRY_ALT(RSA_generate_key_ex, RSA_generate_key),
    ENC_ENTRY(RSA_generate_key),
    ENC_ENTRY(OPENSSL_init_ssl),
    ENC_ENTRY(SSL_library_init),
    ENC_ENTRY(SSL_load_error_strings),
    ENC_ENTRY(TLS_server_method),
    ENC_ENTRY(SSLv23_server_method),
};

// Options of OPENSSL_init_ssl: load the SSL and the crypto error strings.
constexpr uint64_t kInitSslOptions = 0x200002;

struct LayerState {
    // Says that vrex_enc__init has run, not that it worked: it is also true after "none" and after
    // a failed load. vrex_enc__available looks at library as well.
    bool initialised = false;
    bool deferred = false; // vrex_enc__init(nullptr) is due at the first vrex_enc__ready
    void* library = nullptr;
    std::string library_name;
    // Filled only when a symbol is not found through the main library, and closed in reverse
    // order.
    std::vector<void*> dependencies; // in load order
};
LayerState g_state;

// dlerror clears its message when read, so a second call for the same failure would give "unknown
// error".
const char* dl_text() {
    const char* why = dlerror();
    return why != nullptr ? why : "unknown error";
}

// Works from the two lists, so a slot of enc_fn that is in neither would not be reset here.
void clear_slots() {
    for (const FnEntry& e : kRequired)
        std::memset(e.slot, 0, sizeof(void*));
    for (const FnEntry& e : kOptional)
        std::memset(e.slot, 0, sizeof(void*));
}

void* find_symbol(const char* name) {
    // Drops an older message, so that dl_text after a failed search tells of this symbol.
    dlerror();
    void* sym = dlsym(g_state.library, name);
    // The main library goes first; the dependencies are asked in load order, and only while
    // nothing was found.
    for (std::size_t i = 0; sym == nullptr && i < g_state.dependencies.size(); ++i)
        sym = dlsym(g_state.dependencies[i], name);
    return sym;
}

// Loads the dependency list once: 0, or -1 after the failure lines.
int load_dependencies() {
    std::string list = VREX_ENC_DEPENDENCIES;
    std::size_t start = 0;
    // The start runs one past the end to stop the loop. For "a,,b" it goes 0, 2, 3 and then 5: "a"
    // and "b" are loaded and the empty name between them is skipped.
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        start = comma == std::string::npos ? list.size() + 1 : comma + 1;
        if (name.empty())
            continue;
        gdebug_printf('P', 2, "Loading crypto dependency: %s", name.c_str());
        // RTLD_NOW makes unresolved symbols fail here and not at a later call. RTLD_LOCAL keeps
        // the names out of the global scope, which is why find_symbol asks each handle.
        void* h = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (h == nullptr) {
            gdebug_printf('P', 0, "Failed to load crypto dependency '%.256s': %s", name.c_str(), dl_text());
            // Dependencies opened before this one stay in the list; vrex_enc__unload closes them
            // when vrex_enc__init gives up.
            return -1;
        }
        g_state.dependencies.push_back(h);
    }
    return 0;
}

// Binds one list. Returns -1 when a dependency fails to load; missing counts missing entries.
int bind_list(const FnEntry* list, std::size_t n, bool required, int& missing) {
    const char* skip = nullptr;
    for (std::size_t i = 0; i < n; ++i) {
        const FnEntry& e = list[i];
        // If RSA_generate_key_ex was bound, for example, skip holds "RSA_generate_key" and that
        // entry is passed over, leaving its slot null. If it was not, skip is null and the older
        // function is looked up.
        if (skip != nullptr && std::strcmp(skip, e.name) == 0) {
            skip = nullptr;
            continue;
        }
        skip = nullptr;
        void* sym = find_symbol(e.name);
        // Dependencies are loaded at the first name that is not found, even an optional one, and
        // the name is then tried again. A library that has every name never loads them.
        if (sym == nullptr && g_state.dependencies.empty()) {
            if (load_dependencies() != 0)
                return -1;
            sym = find_symbol(e.name);
        }
        if (sym != nullptr) {
            // Copies the address as bytes, since the slot's real type is a function pointer that
            // differs from entry to entry.
            std::memcpy(e.slot, &sym, sizeof sym);
            skip = e.alternative;
            continue;
        }
        int level = required ? 0 : 2;
        gdebug_printf('P', level, "%s procedure not found in crypto library '%s'",
                      required ? "Required" : "Optional", g_state.library_name.c_str());
        gdebug_printf('P', level, "%.63s: %s", e.name, dl_text());
        if (e.alternative != nullptr)
            gdebug_printf('P', level, "%s alternative: %s", required ? "Required" : "Optional",
                          e.alternative);
        // The loop goes on after a miss, so that one start logs all the missing functions.
        if (required)
            ++missing;
    }
    return 0;
}

// The initialised flag stays set, so another vrex_enc__init is refused until vrex_enc__cleanup has
// run.
int not_available() {
    gdebug_printf('P', 0, "Crypto library functionality is not available");
    vrex_enc__unload();
    return -1;
}

// OpenSSL's own set-up: 0, or -1 (reported).
int library_setup() {
    // Newer OpenSSL does its whole set-up in this one call, which returns 1 on success. The two
    // older functions are used only when it is not there.
    if (enc_fn.OPENSSL_init_ssl != nullptr) {
        if (enc_fn.OPENSSL_init_ssl(kInitSslOptions, nullptr) != 1) {
            enc_report(0, "vrex_enc__init", 1, "OPENSSL_init_ssl");
            return -1;
        }
        return 0;
    }
    if (enc_fn.SSL_load_error_strings != nullptr)
        enc_fn.SSL_load_error_strings();
    if (enc_fn.SSL_library_init != nullptr)
        enc_fn.SSL_library_init();
    return 0;
}

} // namespace

int vrex_enc__init(const char* library) {
    gdebug_printf('P', 3, "vrex_enc__init(%s)", library != nullptr ? library : "NULL");
    if (g_state.initialised) {
        gdebug_printf('P', 0, "vrex_enc__init: the crypto layer is initialized already");
        return -1;
    }
    g_state.initialised = true;
    // Null, an empty name and "default" all select the built-in library name. With "none" the call
    // succeeds but loads nothing, so vrex_enc__available stays false.
    if (library == nullptr || library[0] == '\0' || strcasecmp(library, "default") == 0)
        library = VREX_ENC_LIBRARY;
    else if (strcasecmp(library, "none") == 0)
        return 0;
    g_state.library_name = library;
    g_state.library = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (g_state.library == nullptr) {
        gdebug_printf('P', 0, "Failed to load crypto library '%.256s': %s", library, dl_text());
        return not_available();
    }
    int missing = 0;
    // The missing count is checked only after both lists, so the log also covers the optional
    // functions. The set-up runs last because it calls through the bound slots.
    if (bind_list(kRequired, std::size(kRequired), true, missing) != 0 ||
        bind_list(kOptional, std::size(kOptional), false, missing) != 0 || missing > 0 ||
        library_setup() != 0)
        return not_available();
    const char* version = vrex_enc__version();
    gdebug_printf('P', 2, "Crypto library loaded: %s", version != nullptr ? version : "(unknown version)");
    return 0;
}

void vrex_enc__cleanup() {
    gdebug_printf('P', 3, "vrex_enc__cleanup(initialized=%d)", g_state.initialised ? 1 : 0);
    if (!g_state.initialised)
        return;
    // Clearing the flag allows a later vrex_enc__init, with the same library or another.
    g_state.initialised = false;
    vrex_enc__unload();
}

bool vrex_enc__available() {
    return g_state.initialised && g_state.library != nullptr;
}

// Does nothing once the layer is initialised; otherwise the loading waits for the first
// vrex_enc__ready.
void vrex_enc__defer_init() {
    g_state.deferred = !g_state.initialised;
}

bool vrex_enc__ready() {
    if (g_state.deferred) {
        // Cleared before the attempt, so a failed load is tried and logged once and not on every
        // call.
        g_state.deferred = false;
        if (vrex_enc__init(nullptr) != 0)
            gdebug_printf('P', 0, "Unable to initialize required crypto subsystem");
    }
    return vrex_enc__available();
}

void vrex_enc__unload() {
    if (g_state.library != nullptr) {
        // The library's own clean-up functions must run while its code is still mapped, so they
        // come before dlclose.
        if (enc_fn.ERR_free_strings != nullptr)
            enc_fn.ERR_free_strings();
        if (enc_fn.EVP_cleanup != nullptr)
            enc_fn.EVP_cleanup();
        if (dlclose(g_state.library) != 0)
            gdebug_printf('P', 0, "Failed to release crypto library: %s", dl_text());
        g_state.library = nullptr;
    }
    // Last loaded, first closed, and only after the main library, which may use them.
    while (!g_state.dependencies.empty()) {
        if (dlclose(g_state.dependencies.back()) != 0)
            gdebug_printf('P', 0, "Failed to release crypto dependency: %s", dl_text());
        g_state.dependencies.pop_back();
    }
    // From here on callers see null slots and not addresses in unloaded code.
    clear_slots();
}

// At most one of the two is bound, as they are alternatives in kOptional. Argument 0 asks for the
// version text, which belongs to the library and must not be used after vrex_enc__unload.
const char* vrex_enc__version() {
    if (enc_fn.OpenSSL_version != nullptr)
        return enc_fn.OpenSSL_version(0);
    if (enc_fn.SSLeay_version != nullptr)
        return enc_fn.SSLeay_version(0);
    return nullptr;
}

void enc_report(int level, const char* op, int site, const char* function) {
    enc_report_from(level, op, site, function, enc_fn.ERR_get_error != nullptr ? enc_fn.ERR_get_error() : 0);
}

// For a caller that has already taken the first code off the error queue: it is passed in, as the
// library would not return it again.
void enc_report_from(int level, const char* op, int site, const char* function, unsigned long first) {
    if (first == 0 || enc_fn.ERR_error_string_n == nullptr) {
        gdebug_printf('P', level, "%s:%d: %s failed (%lu)", op, site, function, first);
        return;
    }
    char text[1024];
    // Logs one line per queued error and leaves the queue empty, so these errors are not blamed on
    // a later call.
    for (unsigned long e = first; e != 0; e = enc_fn.ERR_get_error()) {
        enc_fn.ERR_error_string_n(e, text, sizeof text);
        gdebug_printf('P', level, "%s:%d: %s %s", op, site, function, text);
    }
}

// Throws away queued errors, so that the next report shows only what came after this call.
void enc_clear_errors() {
    if (enc_fn.ERR_get_error != nullptr)
        while (enc_fn.ERR_get_error() != 0) {
        }
}

void enc_panic_memory(const char* op, int site) {
    gdebug_printf('P', 0, "%s:%d: memory allocation failed", op, site);
    // Ends the process at once, without running destructors, so callers need no path for a return.
    std::abort();
}
