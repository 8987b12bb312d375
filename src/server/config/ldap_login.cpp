// LDAP login over OpenLDAP.
#include "server/config/ldap_login.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "common/gdebug.h"
#include "server/config/config.h"
#include "server/config/ldap_library.h"

namespace {

constexpr std::size_t kBuffer = 1024; // the expansion buffer, NUL included

// Appends a backslash and two hexadecimal digits, so ',' becomes "\2c"; with the NUL that fills
// the four bytes of buf exactly. The unsigned parameter keeps bytes above 0x7f at two digits.
void hex_escape(std::string& out, unsigned char c) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "\\%02x", c);
    out += buf;
}

// Deleter that carries the function table, since the library is not linked and can be called only
// through it. unique_ptr skips it for a null handle.
struct LdapUnbind {
    const LdapApi* api;
    void operator()(LDAP* ld) const { api->ldap_unbind_ext_s(ld, nullptr, nullptr); }
};
using LdapHandle = std::unique_ptr<LDAP, LdapUnbind>;
// Frees a search result. In LdapAuthenticate the result is declared after the handle, so it is
// released before the unbind.
struct MsgFree {
    const LdapApi* api;
    void operator()(LDAPMessage* m) const { api->ldap_msgfree(m); }
};
using LdapResult = std::unique_ptr<LDAPMessage, MsgFree>;

// Appends the group name found in text, with a comma only between names: "cn=a,dc=x" and then
// "cn=b,dc=x" give "a,b". A text without a cn component adds nothing, and repeated names are kept.
void add_group(std::string* groups, const std::string& text) {
    std::string g = ldap_group_from_dn(text);
    if (g.empty())
        return;
    if (!groups->empty())
        *groups += ',';
    *groups += g;
}

// Groups from every entry of the result: the DN itself when the attribute asked for is "dn", else
// every value of every attribute returned.
void collect_groups(const LdapApi& api, LDAP* ld, LDAPMessage* res, const char* attr, std::string* groups) {
    for (LDAPMessage* e = api.ldap_first_entry(ld, res); e != nullptr; e = api.ldap_next_entry(ld, e)) {
        if (strcasecmp(attr, "dn") == 0) {
            char* dn = api.ldap_get_dn(ld, e);
            if (dn != nullptr) {
                gdebug_printf('L', 3, "LDAP search: dn: '%s'", dn);
                add_group(groups, dn);
                api.ldap_memfree(dn);
            }
            continue;
        }
        BerElement* ber = nullptr;
        // Attribute names and value arrays are the caller's to free, each with its own library
        // function. ber holds the position of the walk and must live until the last
        // ldap_next_attribute.
        for (char* a = api.ldap_first_attribute(ld, e, &ber); a != nullptr;
             a = api.ldap_next_attribute(ld, e, ber)) {
            berval** vals = api.ldap_get_values_len(ld, e, a);
            for (int i = 0; vals != nullptr && vals[i] != nullptr; ++i) {
                // A berval is counted, not NUL-terminated, so the string is built from its length.
                std::string v(vals[i]->bv_val, vals[i]->bv_len);
                gdebug_printf('L', 3, "LDAP search: %s: '%s'", a, v.c_str());
                add_group(groups, v);
            }
            api.ldap_value_free_len(vals);
            api.ldap_memfree(a);
        }
        // The 0 frees only the cursor; the buffer it reads belongs to the search result, which
        // MsgFree releases.
        api.ber_free(ber, 0);
    }
}

} // namespace

// Codes not listed, such as invalid credentials or no such object, give false. The caller decides
// what that means at its step: a refusal after the bind, a settings problem after the
// initialisation or the search.
bool ldap_unavailable_code(int code) {
    switch (code) {
    case LDAP_SERVER_DOWN:
    case LDAP_CONNECT_ERROR:
    case LDAP_TIMEOUT:
    case LDAP_LOCAL_ERROR:
    case LDAP_NO_MEMORY:
    case LDAP_ENCODING_ERROR:
    case LDAP_DECODING_ERROR:
    case LDAP_OPERATIONS_ERROR:
    case LDAP_PROTOCOL_ERROR:
    case LDAP_TIMELIMIT_EXCEEDED:
    case LDAP_ADMINLIMIT_EXCEEDED:
    case LDAP_BUSY:
    case LDAP_UNAVAILABLE:
    case LDAP_OTHER:
        return true;
    default:
        return false;
    }
}

LdapTarget ldap_target(const std::string& ldap_uri) {
    LdapTarget t;
    std::string rest = ldap_uri;
    // Strips the scheme in any letter case and at most two slashes after it. On a mismatch rest
    // stays untouched, so the next scheme can be tried on the same text.
    auto scheme = [&rest](const char* s) {
        std::size_t n = std::strlen(s);
        if (strncasecmp(rest.c_str(), s, n) != 0)
            return false;
        rest.erase(0, n);
        for (int i = 0; i < 2 && !rest.empty() && rest[0] == '/'; ++i)
            rest.erase(0, 1);
        return true;
    };
    if (scheme("ldaps:")) {
        t.tls = true;
        t.port = 636;
    } else {
        scheme("ldap:");
    }
    while (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    t.host = rest;
    // A host text that names its port keeps it ("dirhost:3268", "[::1]:389").
    std::size_t colon = rest.rfind(':');
    // In a bracketed IPv6 address the last colon may belong to the address: "[::1]" has no port
    // and gets ":389", while "[::1]:389" has one. Testing colon first also keeps rest[0] from
    // being read on an empty text.
    bool has_port = colon != std::string::npos && (rest[0] != '[' || rest.find("]:") != std::string::npos);
    t.uri = std::string(t.tls ? "ldaps://" : "ldap://") + rest;
    if (!has_port)
        t.uri += ":" + std::to_string(t.port);
    return t;
}

std::string ldap_escape_dn(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // A space counts only at either end and '#' only at the start; elsewhere they are literal
        // in a DN value. So " a,b" becomes "\20a\2cb", while "a b" stays as it is.
        bool special = std::strchr(",+\"\\<>;=", c) != nullptr || c == 0 ||
                       (i == 0 && (c == '#' || c == ' ')) || (i + 1 == text.size() && c == ' ');
        if (special)
            hex_escape(out, c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

// Without this a '*' in a user name would act as a wildcard and could match other entries, and
// brackets could change the filter's structure. Example: "a*(b" becomes "a\2a\28b".
std::string ldap_escape_filter(const std::string& text) {
    std::string out;
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '*' || c == '(' || c == ')' || c == '\\' || c == 0)
            hex_escape(out, c);
        else
            out += ch;
    }
    return out;
}

std::string ldap_bind_user(const LdapApi& api, const std::string& tmpl, const std::string& user) {
    if (tmpl == "%U") {
        // The whole bind DN is the user's: a DN given whole binds as itself (binding still needs
        // its password), where escaping would make it one value that names nobody.
        LDAPDN dn = nullptr;
        // Parsing serves only as a test: the parsed form is freed and the user's own text
        // returned. Success without a DN object does not count. Under "%U" the name "cn=joe,dc=x"
        // is returned unchanged; under "cn=%U,dc=x" it becomes "cn\3djoe\2cdc\3dx".
        const bool parsed =
            api.ldap_str2dn(user.c_str(), &dn, LDAP_DN_FORMAT_LDAPV3) == LDAP_SUCCESS && dn != nullptr;
        if (dn != nullptr)
            api.ldap_dnfree(dn);
        if (parsed)
            return user;
    }
    return ldap_escape_dn(user);
}

// Inserted text is not scanned again, so a "%U" inside the user name stays literal. A '%' before
// anything but a capital U is copied as it is, also at the end of the template.
bool ldap_expand(const std::string& tmpl, const std::string& user, std::string* out) {
    out->clear();
    for (std::size_t i = 0; i < tmpl.size(); ++i) {
        if (tmpl[i] == '%' && i + 1 < tmpl.size() && tmpl[i + 1] == 'U') {
            *out += user;
            ++i;
        } else {
            *out += tmpl[i];
        }
    }
    // The limit applies to the text after escaping, where one character may have grown to three.
    return out->size() < kBuffer;
}

// Walks the comma-separated parts, dropping leading spaces: "ou=x, CN=staff,dc=y" gives "staff".
// An empty "cn=" is passed over, and a plain value such as "staff" gives an empty result.
std::string ldap_group_from_dn(const std::string& dn) {
    std::size_t start = 0;
    // After a trailing comma start equals the size, which find and substr still accept; the part
    // is then empty and the loop ends.
    while (start <= dn.size()) {
        std::size_t comma = dn.find(',', start);
        std::string part = dn.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        std::size_t lead = part.find_first_not_of(' ');
        if (lead != std::string::npos)
            part.erase(0, lead);
        if (part.size() > 3 && strncasecmp(part.c_str(), "cn", 2) == 0 && part[2] == '=')
            return part.substr(3);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return {};
}

int LdapAuthenticate(const Config& cfg, const char* user, const char* password, std::string* groups) {
    return LdapAuthenticate(cfg, user, password, groups, ldap_api);
}

// The order matters: input and settings are checked before the library is loaded, the handle gets
// its options before the bind, and the search runs on the connection the user has bound. The
// owning pointers release handle and result on each return.
int LdapAuthenticate(const Config& cfg, const char* user, const char* password, std::string* groups,
                     LdapLoader loader) {
    // Cleared before the first check, so that a failed login cannot leave the caller with groups
    // from an earlier one.
    if (groups != nullptr)
        groups->clear();
    if (user == nullptr || user[0] == '\0') {
        gdebug_printf('L', 1, "LDAP user authentication failed: empty user name rejected");
        return LDAP_LOGIN_REFUSED;
    }
    // A simple bind with a name but an empty password is an unauthenticated bind in LDAP, which a
    // server may answer with success; it must not reach the directory.
    if (password == nullptr || password[0] == '\0') {
        gdebug_printf('L', 1, "LDAP user authentication failed: empty password rejected, user='%s'", user);
        return LDAP_LOGIN_REFUSED;
    }
    if (cfg.ldap_uri().empty()) {
        gdebug_printf('L', 0, "LDAP user authentication failed: uri not configured");
        return LDAP_LOGIN_CONFIG_PROBLEM;
    }
    std::string load_error;
    const LdapApi* api = loader(&load_error);
    if (api == nullptr) {
        gdebug_printf('L', 0, "LDAP user authentication failed: %s", load_error.c_str());
        return LDAP_LOGIN_CONFIG_PROBLEM;
    }
    LdapTarget t = ldap_target(cfg.ldap_uri());
    const char* init_name = t.tls ? "ldap_sslinit" : "ldap_init";
    gdebug_printf('L', 2, t.tls ? "LDAP ssl init='%s' (%d) user='%s'" : "LDAP init='%s' (%d) user='%s'",
                  t.host.c_str(), t.port, user);
    LDAP* raw = nullptr;
    int rc = api->ldap_initialize(&raw, t.uri.c_str());
    // Takes ownership before rc is looked at, so the returns below need no clean-up of their own.
    // ldap_initialize does not connect yet, so a failure here concerns the URI or local resources.
    LdapHandle ld(raw, LdapUnbind{api});
    if (rc != LDAP_SUCCESS || !ld) {
        gdebug_printf('L', 0, "LDAP user authentication failed, %s: %s [%u]", init_name,
                      api->ldap_err2string(rc), static_cast<unsigned>(rc));
        // A URI the library does not take is the settings' fault.
        return ldap_unavailable_code(rc) ? LDAP_LOGIN_UNAVAILABLE : LDAP_LOGIN_CONFIG_PROBLEM;
    }
    // Up to the bind nothing about the user has been asked: a failure is the server's side.
    auto failed = [api](const char* call, int code) {
        gdebug_printf('L', 0, "LDAP user authentication failed, %s: %s [%d]", call,
                      api->ldap_err2string(code), code);
        return LDAP_LOGIN_UNAVAILABLE;
    };
    int version = LDAP_VERSION3;
    if ((rc = api->ldap_set_option(ld.get(), LDAP_OPT_PROTOCOL_VERSION, &version)) != LDAP_OPT_SUCCESS)
        return failed("ldap_set_option LDAPv3", rc);
    // With 0 the library's own time limits stay in force and the connection is opened by the bind
    // instead of by ldap_connect.
    if (cfg.ldap_timeout() != 0) {
        int ms = cfg.ldap_timeout();
        gdebug_printf('L', 2, "LDAP timeout=%d ms", ms);
        int secs = ms / 1000;
        if ((rc = api->ldap_set_option(ld.get(), LDAP_OPT_TIMELIMIT, &secs)) != LDAP_OPT_SUCCESS)
            return failed("ldap_set_option SEND_TIMEOUT", rc);
        // The milliseconds are split into seconds and microseconds: 2500 gives {2, 500000}, while
        // the time limit set above takes whole seconds and gets 2.
        timeval tv{ms / 1000, (ms % 1000) * 1000};
        // The bind and the search wait no longer than the connect: a directory server that
        // accepts and then stays silent is as unavailable as one that cannot be reached.
        if ((rc = api->ldap_set_option(ld.get(), LDAP_OPT_TIMEOUT, &tv)) != LDAP_OPT_SUCCESS)
            return failed("ldap_set_option TIMEOUT", rc);
        if ((rc = api->ldap_set_option(ld.get(), LDAP_OPT_NETWORK_TIMEOUT, &tv)) != LDAP_OPT_SUCCESS ||
            (rc = api->ldap_connect(ld.get())) != LDAP_SUCCESS)
            return failed("ldap_connect", rc);
    }

    std::string bind_dn;
    // The conditional yields a temporary string in both cases; binding it to the const reference
    // keeps it alive to the end of the function. match_tmpl below relies on the same rule.
    const std::string& bind_tmpl = cfg.ldap_bind_dn().empty() ? std::string("%U") : cfg.ldap_bind_dn();
    if (!ldap_expand(bind_tmpl, ldap_bind_user(*api, bind_tmpl, user), &bind_dn)) {
        gdebug_printf('L', 0, "LDAP user authentication failed: LdapBindDn expression exceeds max. size");
        return LDAP_LOGIN_CONFIG_PROBLEM;
    }
    // The cast only satisfies the field's type, which is not const. cred points at the caller's
    // password and makes no copy that would need wiping.
    berval cred{std::strlen(password), const_cast<char*>(password)};
    rc = api->ldap_sasl_bind_s(ld.get(), bind_dn.c_str(), LDAP_SASL_SIMPLE, &cred, nullptr, nullptr, nullptr);
    if (rc != LDAP_SUCCESS) {
        gdebug_printf('L', 1, "LDAP user authentication failed, %s: %s [%d], uri='%s', binddn='%s'",
                      "ldap_simple_bind", api->ldap_err2string(rc), rc, cfg.ldap_uri().c_str(),
                      bind_dn.c_str());
        // Only a refusal of the bind itself (invalid credentials, no such entry, ...) judges the
        // password; a directory that is down or failing judged nothing.
        return ldap_unavailable_code(rc) ? LDAP_LOGIN_UNAVAILABLE : LDAP_LOGIN_REFUSED;
    }
    gdebug_printf('L', 2, "LDAP binddn='%s'", bind_dn.c_str());

    const std::string& base = cfg.ldap_base();
    const std::string& extra = cfg.ldap_filter();
    if (base.empty()) {
        if (!extra.empty()) {
            gdebug_printf('L', 1,
                          "LDAP user authentication failed: LDAP filter configured but LDAP base undefined");
            // Every login fails so: the settings' fault, not the user's.
            return LDAP_LOGIN_CONFIG_PROBLEM;
        }
        // Without a base no search is made: the accepted bind alone decides, and *groups stays
        // empty.
        return LDAP_LOGIN_AUTHENTICATED;
    }
    std::string match;
    const std::string& match_tmpl =
        cfg.ldap_user_match().empty() ? std::string("cn=%U") : cfg.ldap_user_match();
    // Starts from the raw user name, not from the bind form, because filters and DNs reserve
    // different characters.
    if (!ldap_expand(match_tmpl, ldap_escape_filter(user), &match)) {
        gdebug_printf('L', 0, "LDAP user authentication failed: LdapUserMatch expression exceeds max. size");
        return LDAP_LOGIN_CONFIG_PROBLEM;
    }
    // The 5 counts the characters of "(&(", ")" and ")" around the two parts: 500 and 518
    // characters make 1023 and pass, one more is refused.
    if (extra.size() + match.size() + 5 >= kBuffer) {
        gdebug_printf(
            'L', 0,
            "LDAP user authentication failed: LdapUserMatch and LdapFilter expressions exceed max. size");
        return LDAP_LOGIN_CONFIG_PROBLEM;
    }
    // The match gets its brackets here, but the extra filter must bring its own: "cn=joe" with
    // "(ou=x)" gives "(&(cn=joe)(ou=x))".
    std::string filter = extra.empty() ? "(" + match + ")" : "(&(" + match + ")" + extra + ")";
    gdebug_printf('L', 2, "LDAP base='%s'", base.c_str());
    gdebug_printf('L', 2, "LDAP filter='%s'", filter.c_str());
    // When the caller wants no groups, only the number of entries matters, so no group attribute
    // is requested.
    std::string attr = "dn";
    if (groups != nullptr) {
        attr = cfg.ldap_group_attr().empty() ? "memberOf" : cfg.ldap_group_attr();
        gdebug_printf('L', 2, "LDAP attr='%s'", attr.c_str());
    }
    // The null ends the list. The first element points into attr, which must therefore stay
    // unchanged until the search has returned.
    char* attrs[] = {attr.data(), nullptr};
    LDAPMessage* res_raw = nullptr;
    rc = api->ldap_search_ext_s(ld.get(), base.c_str(), LDAP_SCOPE_SUBTREE, filter.c_str(), attrs, 0, nullptr,
                                nullptr, nullptr, 0, &res_raw);
    // A search can report an error and still hand back entries, for instance at a size limit. The
    // result is owned either way; with one present the error is only traced, and the entry count
    // below decides.
    LdapResult res(res_raw, MsgFree{api});
    if (rc != LDAP_SUCCESS) {
        if (!res) {
            gdebug_printf('L', 1, "LDAP user authentication failed, %s: %s [%d], base='%s', filter='%s'",
                          "ldap_search", api->ldap_err2string(rc), rc, base.c_str(), filter.c_str());
            // The bind has taken the password; a search that fails is the directory's or the
            // settings' (base, filter) fault, never the credentials'.
            return ldap_unavailable_code(rc) ? LDAP_LOGIN_UNAVAILABLE : LDAP_LOGIN_CONFIG_PROBLEM;
        }
        gdebug_printf('L', 2, "%s warning: %s [%d], base='%s', filter='%s'", "ldap_search",
                      api->ldap_err2string(rc), rc, base.c_str(), filter.c_str());
    }
    if (groups != nullptr) {
        collect_groups(*api, ld.get(), res.get(), attr.c_str(), groups);
        gdebug_printf('L', 2, groups->empty() ? "LDAP groups=<none>" : "LDAP groups='%s'", groups->c_str());
    }
    int n = api->ldap_count_entries(ld.get(), res.get());
    // One entry is enough, and several are accepted as well. Zero, or the -1 ldap_count_entries
    // gives on an error, ends in the refusal below although the bind succeeded.
    if (n >= 1) {
        gdebug_printf('L', 3, "LDAP search: found %d entries", n);
        return LDAP_LOGIN_AUTHENTICATED;
    }
    gdebug_printf('L', 1, "LDAP user authentication failed, ldap_search: no result, base = '%s', filter='%s'",
                  base.c_str(), filter.c_str());
    return LDAP_LOGIN_REFUSED;
}
