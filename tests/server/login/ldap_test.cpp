// LDAP login against a slapd the test starts: bind only, bind and search, filters, groups, wrong
// and empty passwords, URI forms, time-outs, and user names that try to change the bind DN or
// widen the search. Skipped, with a message, only where slapd is not installed. The library
// loaded at run time: found, missing or incomplete, and not linked into the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/config/config.h"
#include "server/config/ldap_library.h"
#include "server/config/ldap_login.h"
#include "server/login/login_fixture.h"
#include "server/process/vrexodbcd_run.h"
#include "support/env_guard.h"
#include "support/full_listener.h"
#include "support/silent_host.h"
#include "support/slapd_process.h"
#include "support/trace_capture.h"

namespace {

using vrex_test::SlapdProcess;
using vrex_test::TraceCapture;

// fred (groups through seeAlso), and users whose names hold the characters DNs and filters treat
// specially.
const char* const kLdif =
    "dn: ou=People,dc=test\nobjectClass: organizationalUnit\nou: People\n\n"
    "dn: uid=fred,ou=People,dc=test\nobjectClass: inetOrgPerson\nuid: fred\ncn: fred\nsn: F\n"
    "userPassword: fredpw\nseeAlso: cn=Sales,ou=Groups,dc=test\n"
    "seeAlso: CN=Admin,ou=Groups,dc=test\n\n"
    "dn: uid=a\\,b,ou=People,dc=test\nobjectClass: inetOrgPerson\nuid: a,b\ncn: ab\nsn: A\n"
    "userPassword: abpw\n\n"
    "dn: uid=o(*)\\5c,ou=People,dc=test\nobjectClass: inetOrgPerson\nuid: o(*)\\\ncn: o\nsn: O\n"
    "userPassword: opw\n";

class Ldap : public vrex_test::LoginFiles {
  protected:
    void SetUp() override {
        if (!SlapdProcess::available())
            GTEST_SKIP() << "slapd is not installed (Debian packages slapd and ldap-utils)";
        LoginFiles::SetUp();
        ASSERT_TRUE(slapd_.start(kLdif)) << slapd_.error();
    }
    // A configuration with Security ldap, the server's URI and these further lines.
    void Use(const std::string& lines, const std::string& uri = "") {
        Load("", "", "", "Security = ldap\nLdapUri = " + (uri.empty() ? slapd_.uri() : uri) + "\n" + lines);
    }
    int Login(const char* user, const char* pw, std::string* groups = nullptr) {
        return LdapAuthenticate(*cfg_, user, pw, groups);
    }
    SlapdProcess slapd_;
};

const char* const kBindDn = "LdapBindDn = uid=%U,ou=People,dc=test\n";

TEST_F(Ldap, BindOnly) {
    Use(kBindDn);
    TraceCapture trace("*9");
    EXPECT_EQ(Login("fred", "fredpw"), 0);
    EXPECT_TRUE(trace.has_line("L2: LDAP init='" + slapd_.host_port() + "' (389) user='fred'"));
    EXPECT_TRUE(trace.has_line("L2: LDAP binddn='uid=fred,ou=People,dc=test'"));
    EXPECT_EQ(Login("fred", "wrong"), 1);
    EXPECT_TRUE(
        trace.has_line("L1: LDAP user authentication failed, ldap_simple_bind: Invalid credentials [49], "
                       "uri='" +
                       slapd_.uri() + "', binddn='uid=fred,ou=People,dc=test'"));
    EXPECT_FALSE(trace.contains("fredpw"));
    EXPECT_FALSE(trace.contains("wrong"));
    // Through GetUser: accepted, wrong password, empty password.
    EXPECT_EQ(cfg_->GetUser("fred", "fredpw", nullptr), 0);
    EXPECT_EQ(cfg_->GetUser("fred", "wrong", nullptr), 2);
    EXPECT_EQ(cfg_->GetUser("fred", "", nullptr), 1);
}

TEST_F(Ldap, EmptyUserOrPasswordAndNoUri) {
    Use(kBindDn);
    TraceCapture trace("L9");
    EXPECT_EQ(Login("", "fredpw"), 1);
    EXPECT_EQ(Login(nullptr, "fredpw"), 1);
    EXPECT_EQ(Login("fred", ""), 1); // an empty password would be an anonymous bind
    EXPECT_EQ(trace.lines(),
              (std::vector<std::string>{
                  "L1: LDAP user authentication failed: empty user name rejected",
                  "L1: LDAP user authentication failed: empty user name rejected",
                  "L1: LDAP user authentication failed: empty password rejected, user='fred'"}));
    Load("", "", "", "Security = ldap\n");
    EXPECT_EQ(Login("fred", "fredpw"), -1);
}

TEST_F(Ldap, BindSearchFilterAndGroups) {
    Use(std::string(kBindDn) + "LdapBase = dc=test\nLdapUserMatch = uid=%U\nLdapGroupAttr = seeAlso\n");
    TraceCapture trace("L9");
    std::string groups;
    EXPECT_EQ(Login("fred", "fredpw", &groups), 0);
    EXPECT_EQ(groups, "Sales,Admin");
    EXPECT_TRUE(trace.has_line("L2: LDAP filter='(uid=fred)'"));
    EXPECT_TRUE(trace.has_line("L2: LDAP groups='Sales,Admin'"));
    EXPECT_EQ(Login("fred", "fredpw"), 0); // no groups wanted: the DN is asked for
    EXPECT_EQ(cfg_->GetUser("fred", "fredpw", &groups), 0);
    EXPECT_EQ(groups, "Sales,Admin");

    struct Case {
        const char* filter;
        int expected;
    };
    for (Case c : {Case{"(objectClass=inetOrgPerson)", 0}, Case{"(objectClass=organizationalUnit)", 1}}) {
        Use(std::string(kBindDn) + "LdapBase = dc=test\nLdapUserMatch = uid=%U\nLdapFilter = " + c.filter +
            "\n");
        EXPECT_EQ(Login("fred", "fredpw"), c.expected) << c.filter;
    }
    EXPECT_TRUE(trace.has_line("L2: LDAP filter='(&(uid=fred)(objectClass=organizationalUnit))'"));
    // A filter without a base fails every login: the settings' fault, not the user's.
    Use(std::string(kBindDn) + "LdapFilter = (objectClass=*)\n");
    EXPECT_EQ(Login("fred", "fredpw"), LDAP_LOGIN_CONFIG_PROBLEM);
    EXPECT_TRUE(trace.has_line(
        "L1: LDAP user authentication failed: LDAP filter configured but LDAP base undefined"));
}

TEST_F(Ldap, UriFormsAndTimeout) {
    for (const std::string& uri : {slapd_.uri(), slapd_.host_port(), "ldap:/" + slapd_.host_port()}) {
        Use(kBindDn, uri);
        EXPECT_EQ(Login("fred", "fredpw"), 0) << uri;
    }
    // Nothing listens on the port: the connect fails within the time-out.
    Use(std::string(kBindDn) + "LdapTimeout = 2000\n",
        "ldap://127.0.0.1:" + std::to_string(vrex_test::free_loopback_port()));
    TraceCapture trace("L9");
    EXPECT_EQ(Login("fred", "fredpw"), LDAP_LOGIN_UNAVAILABLE);
    EXPECT_TRUE(trace.has_line("L2: LDAP timeout=2000 ms"));
    EXPECT_TRUE(
        trace.has_line("L0: LDAP user authentication failed, ldap_connect: Can't contact LDAP server [-1]"))
        << trace.text();
}

// A directory server that cannot be reached checked no password: the login is unavailable, not
// refused, whether the connect is refused at the bind (no time-out set) or times out, or the
// server accepts and never answers the bind (bounded by the time-out).
TEST_F(Ldap, AnUnreachableServerIsUnavailableNotARefusal) {
    vrex_test::FullListener full; // a connect to it never completes
    ASSERT_TRUE(full.open("127.0.0.1"));
    vrex_test::SilentHost silent; // accepts, and never answers the bind
    ASSERT_TRUE(silent.ok());
    const std::string closed = "ldap://127.0.0.1:" + std::to_string(vrex_test::free_loopback_port());
    const struct {
        std::string uri;
        const char* timeout;
        const char* line; // the failure's trace line
    } cases[] = {
        {closed, "", "L1: LDAP user authentication failed, ldap_simple_bind: Can't contact LDAP server [-1]"},
        {"ldap://127.0.0.1:" + std::to_string(full.port()), "LdapTimeout = 1000\n",
         "L0: LDAP user authentication failed, ldap_connect: "},
        {"ldap://" + silent.address(), "LdapTimeout = 1000\n",
         "L1: LDAP user authentication failed, ldap_simple_bind: Timed out [-5]"},
    };
    for (const auto& c : cases) {
        Use(std::string(kBindDn) + c.timeout, c.uri);
        TraceCapture trace("L9");
        EXPECT_EQ(Login("fred", "fredpw"), LDAP_LOGIN_UNAVAILABLE) << c.uri << " " << c.timeout;
        EXPECT_TRUE(trace.contains(c.line)) << trace.text();
        EXPECT_EQ(cfg_->GetUser("fred", "fredpw", nullptr), 4) << c.uri;
    }
}

// Only answers that judge the request count as refusals; a directory down, busy or failing does not.
TEST(LdapTexts, UnavailableCodesAreTheDirectorysFailuresOnly) {
    const struct {
        int code;
        bool unavailable;
    } cases[] = {
        {LDAP_INVALID_CREDENTIALS, false},
        {LDAP_NO_SUCH_OBJECT, false},
        {LDAP_INVALID_DN_SYNTAX, false},
        {LDAP_INAPPROPRIATE_AUTH, false},
        {LDAP_UNWILLING_TO_PERFORM, false},
        {LDAP_CONSTRAINT_VIOLATION, false},
        {LDAP_SERVER_DOWN, true},
        {LDAP_CONNECT_ERROR, true},
        {LDAP_TIMEOUT, true},
        {LDAP_BUSY, true},
        {LDAP_UNAVAILABLE, true},
        {LDAP_OTHER, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ldap_unavailable_code(c.code), c.unavailable) << c.code;
}

TEST_F(Ldap, UserNamesCannotChangeTheBindDnOrWidenTheSearch) {
    // Bind DN: the name is one attribute value.
    Use(kBindDn);
    EXPECT_EQ(Login("a,b", "abpw"), 0);
    EXPECT_EQ(Login("o(*)\\", "opw"), 0);
    for (const char* user : {"fred,ou=People", "fred,ou=People,dc=test\\", "=fred", "fred+cn=x"})
        EXPECT_EQ(Login(user, "fredpw"), 1) << user;
    // Search: a fixed bind, so only the filter decides.
    Use("LdapBindDn = uid=fred,ou=People,dc=test\nLdapBase = dc=test\nLdapUserMatch = uid=%U\n");
    TraceCapture trace("L9");
    EXPECT_EQ(Login("o(*)\\", "fredpw"), 0);
    EXPECT_TRUE(trace.has_line("L2: LDAP filter='(uid=o\\28\\2a\\29\\5c)'"));
    for (const char* user : {"*", "f*", ")(uid=*", "fred)(|(uid=*", "a,b*", "\\2a"})
        EXPECT_EQ(Login(user, "fredpw"), 1) << user;
}

TEST_F(Ldap, DefaultBindTemplateTakesADnAsWritten) {
    Use(""); // LdapBindDn unset: "%U"
    EXPECT_EQ(Login("uid=fred,ou=People,dc=test", "fredpw"), 0);
    EXPECT_EQ(Login("uid=a\\,b,ou=People,dc=test", "abpw"), 0);
    EXPECT_EQ(Login("uid=fred,ou=People,dc=test", "wrong"), 1);
    EXPECT_EQ(Login("fred", "fredpw"), 1); // not a DN: escaped, it names nobody
}

TEST(LdapTexts, BindUserIsADnOnlyUnderTheBareTemplate) {
    struct {
        const char* tmpl;
        const char* user;
        const char* want;
    } cases[] = {
        {"%U", "uid=fred,ou=People,dc=test", "uid=fred,ou=People,dc=test"},
        {"%U", "uid=a\\,b,dc=test", "uid=a\\,b,dc=test"},
        {"%U", "fred", "fred"},
        {"%U", "fred,ou=x", "fred\\2cou\\3dx"}, // no attribute type: not a DN
        {"%U", "=fred", "\\3dfred"},
        {"%U", "uid=fred,", "uid\\3dfred\\2c"},
        {"uid=%U,ou=People", "uid=fred,ou=x", "uid\\3dfred\\2cou\\3dx"},
        {"%U,dc=test", "uid=fred", "uid\\3dfred"},
    };
    std::string error;
    const LdapApi* api = ldap_api(&error);
    ASSERT_NE(api, nullptr) << error;
    for (const auto& c : cases)
        EXPECT_EQ(ldap_bind_user(*api, c.tmpl, c.user), c.want) << c.tmpl << " " << c.user;
}

TEST(LdapTexts, TargetsTemplatesEscapesAndGroups) {
    struct Target {
        const char* uri;
        const char* host;
        int port;
        bool tls;
        const char* lib_uri;
    };
    const Target targets[] = {
        {"ldaps://dirhost", "dirhost", 636, true, "ldaps://dirhost:636"},
        {"ldap:/dirhost", "dirhost", 389, false, "ldap://dirhost:389"},
        {"LDAP://dirhost/", "dirhost", 389, false, "ldap://dirhost:389"},
        {"dirhost:3268", "dirhost:3268", 389, false, "ldap://dirhost:3268"},
        {"ldaps:dirhost:1636", "dirhost:1636", 636, true, "ldaps://dirhost:1636"},
    };
    for (const Target& t : targets) {
        LdapTarget got = ldap_target(t.uri);
        EXPECT_EQ(got.host, t.host) << t.uri;
        EXPECT_EQ(got.port, t.port) << t.uri;
        EXPECT_EQ(got.tls, t.tls) << t.uri;
        EXPECT_EQ(got.uri, t.lib_uri) << t.uri;
    }
    std::string out;
    EXPECT_TRUE(ldap_expand("uid=%U,ou=People", "fred", &out));
    EXPECT_EQ(out, "uid=fred,ou=People");
    EXPECT_TRUE(ldap_expand("%%U%x%", "fred", &out));
    EXPECT_EQ(out, "%fred%x%");
    EXPECT_TRUE(ldap_expand("%U", std::string(1023, 'u'), &out));
    EXPECT_FALSE(ldap_expand("x%U", std::string(1023, 'u'), &out));

    EXPECT_EQ(ldap_escape_dn("a,b+c\"d\\e<f>g;h=i"), "a\\2cb\\2bc\\22d\\5ce\\3cf\\3eg\\3bh\\3di");
    EXPECT_EQ(ldap_escape_dn(" #x "), "\\20#x\\20");
    EXPECT_EQ(ldap_escape_dn("#x"), "\\23x");
    EXPECT_EQ(ldap_escape_filter("a*(b)\\c"), "a\\2a\\28b\\29\\5cc");
    EXPECT_EQ(ldap_escape_filter(std::string("a\0b", 3)), "a\\00b");

    EXPECT_EQ(ldap_group_from_dn("cn=Sales,ou=G"), "Sales");
    EXPECT_EQ(ldap_group_from_dn("CN=Admin,ou=G"), "Admin");
    EXPECT_EQ(ldap_group_from_dn("ou=G,cn=Late,cn=Later"), "Late");
    EXPECT_EQ(ldap_group_from_dn("cn=,cn=x"), "x"); // a component must be longer than "cn="
    EXPECT_EQ(ldap_group_from_dn("cnx=a,ou=G"), "");
    EXPECT_EQ(ldap_group_from_dn(""), "");
}

// The loader takes the first name that opens and refuses a library without the functions.
TEST(LdapLibrary, LoadsTheFirstLibraryThatHasEveryFunction) {
    struct Case {
        std::vector<const char*> names;
        const char* error; // empty: loads
    } cases[] = {
        {{LDAP_LIBRARY_NAMES[0], LDAP_LIBRARY_NAMES[1]}, ""},
        {{"libvrex-no-such-ldap.so.0", LDAP_LIBRARY_NAMES[0], LDAP_LIBRARY_NAMES[1]}, ""},
        {{"libvrex-no-such-ldap.so.0"}, "cannot load the LDAP library: libvrex-no-such-ldap.so.0"},
        {{}, "cannot load the LDAP library: no name to try"},
        {{"libc.so.6"}, "the LDAP library lacks ldap_initialize"},
    };
    for (const Case& c : cases) {
        LdapApi api;
        std::string error;
        const bool loaded = ldap_api_load(c.names.data(), static_cast<int>(c.names.size()), &api, &error);
        if (c.error[0] == '\0') {
            EXPECT_TRUE(loaded) << error;
            EXPECT_NE(api.ldap_initialize, nullptr);
            EXPECT_NE(api.ber_free, nullptr);
        } else {
            EXPECT_FALSE(loaded);
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
            EXPECT_EQ(api.ldap_initialize, nullptr);
        }
    }
    std::string error;
    const LdapApi* api = ldap_api(&error);
    ASSERT_NE(api, nullptr) << error;
    EXPECT_EQ(ldap_api(), api); // loaded once
}

int g_missing_loads = 0;
const LdapApi* missing_library(std::string* error) {
    ++g_missing_loads;
    static LdapApi api;
    const char* const names[] = {"libvrex-no-such-ldap.so.0"};
    return ldap_api_load(names, 1, &api, error) ? &api : nullptr;
}

// A library that cannot be loaded refuses the login as a configuration problem, and is not
// looked for by a login refused before it would be used.
class LdapMissing : public vrex_test::LoginFiles {};

TEST_F(LdapMissing, RefusesTheLoginAsAConfigurationProblem) {
    Load("", "", "", "Security = ldap\nLdapUri = ldap://127.0.0.1:1\n");
    TraceCapture trace("L9");
    g_missing_loads = 0;
    EXPECT_EQ(LdapAuthenticate(*cfg_, "fred", "", nullptr, missing_library), 1);
    EXPECT_EQ(g_missing_loads, 0);
    std::string groups = "stale";
    EXPECT_EQ(LdapAuthenticate(*cfg_, "fred", "fredpw", &groups, missing_library), -1);
    EXPECT_EQ(g_missing_loads, 1);
    EXPECT_EQ(groups, "");
    EXPECT_TRUE(trace.has_line("L0: LDAP user authentication failed: cannot load the LDAP library: "
                               "libvrex-no-such-ldap.so.0: cannot open shared object file: No such file "
                               "or directory"))
        << trace.text();
}

#ifdef VREXODBCD_PATH
// Every client handler is a new start of the program: the LDAP library and what it brings must
// not be loaded by each, only by a login that uses it.
TEST(LdapLibrary, IsNotLinkedIntoTheProgram) {
    vrex_test::EnvGuard env;
    env.set("LD_TRACE_LOADED_OBJECTS", "1"); // the dynamic loader lists what it loads, and stops
    vrex_test::RunResult run = vrex_test::run_vrexodbcd({});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("libc.so"), std::string::npos) << run.out;
    for (const char* lib : {"libldap", "liblber", "libsasl2", "libgnutls"})
        EXPECT_EQ(run.out.find(lib), std::string::npos) << lib << " in\n" << run.out;
}
#endif

} // namespace
