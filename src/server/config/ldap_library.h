// The OpenLDAP client library, loaded when the first LDAP login needs it. The server does not link
// it: libldap brings a dozen libraries of its own (SASL, GnuTLS, p11-kit, ...) whose loading and
// start-up would otherwise be paid by every client handler, although only data sources with
// Security ldap use them. The functions the LDAP login calls are bound by name into one table;
// the OpenLDAP headers are used only for types and constants.
//
// Threads: any. The process's library is loaded once (the first caller does it, the others wait);
// the table and the handle then stay for the life of the process.
#pragma once

#include <ldap.h>

#include <string>

// The functions of the library the LDAP login calls, each named as the function it holds.
struct LdapApi {
    decltype(&::ldap_initialize) ldap_initialize = nullptr;
    decltype(&::ldap_set_option) ldap_set_option = nullptr;
    decltype(&::ldap_connect) ldap_connect = nullptr;
    decltype(&::ldap_sasl_bind_s) ldap_sasl_bind_s = nullptr;
    decltype(&::ldap_search_ext_s) ldap_search_ext_s = nullptr;
    decltype(&::ldap_count_entries) ldap_count_entries = nullptr;
    decltype(&::ldap_first_entry) ldap_first_entry = nullptr;
    decltype(&::ldap_next_entry) ldap_next_entry = nullptr;
    decltype(&::ldap_get_dn) ldap_get_dn = nullptr;
    decltype(&::ldap_first_attribute) ldap_first_attribute = nullptr;
    decltype(&::ldap_next_attribute) ldap_next_attribute = nullptr;
    decltype(&::ldap_get_values_len) ldap_get_values_len = nullptr;
    decltype(&::ldap_value_free_len) ldap_value_free_len = nullptr;
    decltype(&::ldap_memfree) ldap_memfree = nullptr;
    decltype(&::ldap_msgfree) ldap_msgfree = nullptr;
    decltype(&::ldap_unbind_ext_s) ldap_unbind_ext_s = nullptr;
    decltype(&::ldap_err2string) ldap_err2string = nullptr;
    decltype(&::ldap_str2dn) ldap_str2dn = nullptr;
    decltype(&::ldap_dnfree) ldap_dnfree = nullptr;
    decltype(&::ber_free) ber_free = nullptr; // liblber's, reached through libldap's dependencies
};

// The file names tried, in order: OpenLDAP 2.5 and later, then the older name.
inline constexpr const char* LDAP_LIBRARY_NAMES[] = {"libldap-2.5.so.0", "libldap.so.2"};

// Loads the first of names (count of them) that opens and binds every function of LdapApi from
// it. Returns true with *api filled, or false with *error saying which library or function is
// missing (the library is then closed again). Each call loads anew: the process's library is
// ldap_api's.
bool ldap_api_load(const char* const* names, int count, LdapApi* api, std::string* error);

// The process's library, loaded from LDAP_LIBRARY_NAMES on the first call; null when it could not
// be loaded, with the reason in *error when error is not null.
const LdapApi* ldap_api(std::string* error = nullptr);
