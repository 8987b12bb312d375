// Run-time binding of the OpenLDAP client library (see ldap_library.h).
#include "server/config/ldap_library.h"

#include <dlfcn.h>

#include <cstring>
#include <iterator>
#include <type_traits>

namespace {

// Stores an address dlsym found into the slot of the matching function type.
template <auto Slot> void store(LdapApi& api, void* address) {
    using Fn = std::remove_reference_t<decltype(api.*Slot)>;
    // dlsym gives an object pointer; copying its bytes into a function pointer is only sound when
    // both have the same size.
    static_assert(sizeof(Fn) == sizeof address);
    Fn fn;
    std::memcpy(&fn, &address, sizeof fn);
    api.*Slot = fn;
}

// A symbol name with the instance of store that knows its slot's type, so one loop can fill slots
// of different function types.
struct Binding {
    const char* name;
    void (*store)(LdapApi&, void*);
};

// The name and its slot from one word, so that they cannot drift apart.
// clang-format off
#define LDAP_BINDING(fn) Binding{#fn, &store<&LdapApi::fn>}
// clang-format on
constexpr Binding kBindings[] = {
    LDAP_BINDING(ldap_initialize),     LDAP_BINDING(ldap_set_option),
    LDAP_BINDING(ldap_connect),        LDAP_BINDING(ldap_sasl_bind_s),
    LDAP_BINDING(ldap_search_ext_s),   LDAP_BINDING(ldap_count_entries),
    LDAP_BINDING(ldap_first_entry),    LDAP_BINDING(ldap_next_entry),
    LDAP_BINDING(ldap_get_dn),         LDAP_BINDING(ldap_first_attribute),
    LDAP_BINDING(ldap_next_attribute), LDAP_BINDING(ldap_get_values_len),
    LDAP_BINDING(ldap_value_free_len), LDAP_BINDING(ldap_memfree),
    LDAP_BINDING(ldap_msgfree),        LDAP_BINDING(ldap_unbind_ext_s),
    LDAP_BINDING(ldap_err2string),     LDAP_BINDING(ldap_str2dn),
    LDAP_BINDING(ldap_dnfree),         LDAP_BINDING(ber_free),
};
#undef LDAP_BINDING
// Compares counts, not names: 20 rows of 8-byte pointers make 160 bytes on both sides, so a member
// added to LdapApi without its row stops the build.
static_assert(sizeof kBindings / sizeof kBindings[0] * sizeof(void*) == sizeof(LdapApi),
              "every function of LdapApi has its binding");

// dlerror clears its record when read, so this can be called once per failure; the text is copied
// at once because later dl calls may overwrite it.
std::string dl_reason() {
    const char* why = dlerror();
    return why != nullptr ? why : "unknown reason";
}

} // namespace

bool ldap_api_load(const char* const* names, int count, LdapApi* api, std::string* error) {
    *api = LdapApi{};
    void* handle = nullptr;
    std::string tried;
    for (int i = 0; i < count && handle == nullptr; ++i) {
        // RTLD_NOW resolves the library's symbols here, so a broken dependency fails the load and
        // not a later login; RTLD_LOCAL keeps its symbols out of the global scope.
        handle = dlopen(names[i], RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            tried += (tried.empty() ? "" : "; ") + dl_reason();
    }
    if (handle == nullptr) {
        *error = "cannot load the LDAP library: " + (tried.empty() ? std::string("no name to try") : tried);
        return false;
    }
    for (const Binding& b : kBindings) {
        // Drops an older error text, so that dl_reason reports this lookup.
        dlerror();
        void* address = dlsym(handle, b.name);
        if (address == nullptr) {
            *error = std::string("the LDAP library lacks ") + b.name + ": " + dl_reason();
            // Closed only after dl_reason was read, since dlclose may change that text; the slots
            // already filled would now dangle, so the table is emptied next.
            dlclose(handle);
            *api = LdapApi{};
            return false;
        }
        b.store(*api, address);
    }
    return true; // the handle stays open: the table points into it
}

const LdapApi* ldap_api(std::string* error) {
    static std::string reason;
    // The static initialiser runs once even with concurrent callers. A failure is kept too: later
    // calls return null with the same reason and do not try again.
    static const LdapApi* loaded = [] {
        static LdapApi api;
        const int count = static_cast<int>(std::size(LDAP_LIBRARY_NAMES));
        return ldap_api_load(LDAP_LIBRARY_NAMES, count, &api, &reason) ? &api : nullptr;
    }();
    if (loaded == nullptr && error != nullptr)
        *error = reason;
    return loaded;
}
