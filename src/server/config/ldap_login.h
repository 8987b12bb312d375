// LDAP login (Security ldap): a simple bind with the user's DN built from LdapBindDn and, when
// LdapBase is set, a subtree search for the user (LdapUserMatch, LdapFilter) that also collects
// the user's groups from LdapGroupAttr. The user name is escaped for where it goes (DN or filter),
// except that under the default bind-DN template "%U" a name that is a DN binds as that DN; the
// templates are the administrator's and stay as written. The password is never traced. Trace
// letter L.
//
// Threads: one login at a time per handle; each login opens and unbinds its own handle.
#pragma once

#include <string>

class Config;
struct LdapApi;

// The results of an LDAP login. Only LDAP_LOGIN_REFUSED says anything about the credentials: a
// directory that cannot be reached or fails to answer checked nothing, and a login throttle must
// not count it against the peer.
inline constexpr int LDAP_LOGIN_AUTHENTICATED = 0;
// The directory refused the user or the password.
inline constexpr int LDAP_LOGIN_REFUSED = 1;
// The settings fail every login, or the LDAP library cannot be loaded.
inline constexpr int LDAP_LOGIN_CONFIG_PROBLEM = -1;
// The directory server was not reached, or failed to answer.
inline constexpr int LDAP_LOGIN_UNAVAILABLE = 2;

// One of the results above. *groups (may be null) gets the groups as a comma text, empty for none.
// The library is loaded only once a login gets as far as needing it.
int LdapAuthenticate(const Config& cfg, const char* user, const char* password, std::string* groups);
// The same with the library from loader (ldap_api's form: null and the reason when it cannot).
using LdapLoader = const LdapApi* (*)(std::string* error);
int LdapAuthenticate(const Config& cfg, const char* user, const char* password, std::string* groups,
                     LdapLoader loader);

// Whether an LDAP result code says the directory could not be reached or failed (down, time-out,
// busy, unavailable, a local or protocol failure) rather than judging the request.
bool ldap_unavailable_code(int code);

// The server's host text, port and TLS switch from LdapUri, and the URI handed to the library
// (a host text that holds a port keeps it).
struct LdapTarget {
    std::string host;
    int port = 389;
    bool tls = false;
    std::string uri;
};
LdapTarget ldap_target(const std::string& ldap_uri);

// Escapings of a user name: for a DN attribute value and for a filter assertion value.
std::string ldap_escape_dn(const std::string& text);
std::string ldap_escape_filter(const std::string& text);
// The user name as it goes into the bind-DN template: under the template "%U" alone (the
// default) a name that the LDAP library parses as a DN is that DN, as written; any other name, and
// a name in any other template, is escaped as one attribute value.
std::string ldap_bind_user(const LdapApi& api, const std::string& tmpl, const std::string& user);
// Copies the template with "%U" replaced by user (already escaped); false when the result does
// not fit 1023 characters.
bool ldap_expand(const std::string& tmpl, const std::string& user, std::string* out);
// The value of the first component "cn=..." of a DN (any case), or empty.
std::string ldap_group_from_dn(const std::string& dn);
