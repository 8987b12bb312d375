// Config: defaults, complete files, value rules with their messages, invalid configurations,
// data-source settings, paths, log switching, and a file whose edits count only at SIGHUP.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "common/gdebug.h"
#include "server/config/config.h"
#include "server/config/config_fixture.h"
#include "server/config/config_snapshot.h"
#include "support/temp_dir.h"
#include "support/trace_capture.h"

namespace {

using vrex_test::TraceCapture;

// Runs Config against a temporary product tree: most tests write a main file, call Setup and
// compare its return value, the getters and the captured trace. Later changes go in through
// SetItem and take effect there or in Finish and SwitchLog, while GetDsn reads a data-source
// section from its file. Two pieces of process-wide state are shared along the way, the TMP
// variable and the debug output with its flags, so tests that redirect the output put the earlier
// one back. The last test needs no tree and drives CfgSnapshot directly.
class ConfigSetup : public vrex_test::ConfigTree {};

// Works out independently the folder that TmpDir must default to: TMPDIR when it is set and not
// empty, otherwise /tmp, without trailing slashes. "/var/tmp//" gives "/var/tmp".
std::string system_tmp() {
    const char* env = std::getenv("TMPDIR");
    // The null test must come first, as getenv returns null for an unset variable; a TMPDIR that
    // is set but empty counts as unset.
    std::string dir = env != nullptr && env[0] != '\0' ? env : "/tmp";
    // Stopping at one character keeps a TMPDIR of "/" as the root folder instead of an empty
    // string.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

// An empty [config] section is enough for a valid configuration because the fixture supplies both
// odbc.dsn and odbc.user. Changing a built-in default means changing the matching line here.
TEST_F(ConfigSetup, Defaults) {
    Config cfg;
    ASSERT_EQ(cfg.Setup(main_file("[config]\n").c_str()), 0);
    EXPECT_EQ(cfg.config_dir(), etc_);
    EXPECT_EQ(cfg.config_file(), "odbc.cfg");
    EXPECT_EQ(cfg.title(), "");
    EXPECT_EQ(cfg.service().text, "vrexodbc");
    // A service written without a "/4", "/6" or "/46" suffix leaves the address family open.
    EXPECT_EQ(cfg.service().family, CFG_FAMILY_ANY);
    EXPECT_EQ(cfg.http_service().text, "");
    EXPECT_EQ(cfg.https_service().text, "");
    EXPECT_EQ(cfg.use_keep_alive(), 1);
    EXPECT_EQ(cfg.no_dns(), 1);
    EXPECT_EQ(cfg.lang(), "C");
    EXPECT_EQ(cfg.messages(), "C");
    EXPECT_EQ(cfg.dsn_file(), etc_ + "/odbc.dsn");
    EXPECT_EQ(cfg.user_file(), etc_ + "/odbc.user");
    // The fixture creates no odbc.pswd, yet Setup returned 0: a missing passwords file does not
    // make the configuration invalid.
    EXPECT_EQ(cfg.pswd_file(), etc_ + "/odbc.pswd");
    EXPECT_EQ(cfg.security(), CFG_SECURITY_ODBC);
    EXPECT_EQ(cfg.panic(), 0);
    EXPECT_FALSE(cfg.PanicDump());
    EXPECT_EQ(cfg.tmp_dir(), system_tmp());
    // Setup also exports the folder as TMP in the process environment, so a Config changes state
    // that outlives the object.
    EXPECT_EQ(std::string(std::getenv("TMP")), system_tmp());
    EXPECT_EQ(cfg.charset(), "ISO8859-1");
    EXPECT_EQ(cfg.override_db_charset(), "");
    EXPECT_EQ(cfg.array_sep(), "__");
    EXPECT_EQ(cfg.log_file(), "");
    EXPECT_EQ(cfg.log_flags(), "*0");
    EXPECT_EQ(cfg.log_time_fmt(), "");
    EXPECT_FALSE(cfg.log_file_mark());
    EXPECT_FALSE(cfg.log_flags_mark());
    EXPECT_EQ(cfg.work_around_sign_ambiguity(), 0);
    EXPECT_EQ(cfg.fts_options(), 0u);
    EXPECT_EQ(cfg.ldap_timeout(), 0);
    EXPECT_EQ(cfg.ldap_certs_dir(), etc_ + "/certs");
    EXPECT_EQ(cfg.ldap_bind_dn(), "%U");
    EXPECT_EQ(cfg.ldap_user_match(), "cn=%U");
    EXPECT_EQ(cfg.ldap_group_attr(), "memberOf");
    EXPECT_EQ(cfg.tls_cert_chain_file(), "");
    EXPECT_EQ(cfg.tls_cert_key_file(), "");
    // Non-negative handles show that Setup leaves both files open. The user file is among them
    // only because the default Security is odbc.
    EXPECT_GE(cfg.dsn_handle(), 0);
    EXPECT_GE(cfg.user_handle(), 0);
    // Without an [Access] or [Encryption] section there is no object at all, so callers have to
    // test for null before using either.
    EXPECT_EQ(cfg.access(), nullptr);
    EXPECT_EQ(cfg.encryption(), nullptr);
    EXPECT_EQ(cfg.rsa_exchange_key_size(), 1024);
    EXPECT_EQ(cfg.aes_session_key_size(), 128);
    EXPECT_EQ(cfg.key_refresh_interval(), 60);
    // The default file of the etc directory is handed on as no argument.
    EXPECT_EQ(cfg.ConfigFileArg(), nullptr);
}

// Covers both ways of choosing the main file: no argument, where the etc folder comes from the
// settings store, and an explicit path.
TEST_F(ConfigSetup, DefaultFileFromTheSettingsStoreAndOtherNames) {
    main_file("[config]\nTitle = from etc\n");
    {
        Config cfg;
        // Null makes Setup find odbc.cfg through the etc entry that the fixture wrote into the
        // user registry file; the title proves that this very file was read.
        ASSERT_EQ(cfg.Setup(nullptr), 0);
        EXPECT_EQ(cfg.title(), "from etc");
        EXPECT_EQ(cfg.ConfigFileArg(), nullptr);
    }
    // One configuration at a time: it keeps two of the reader's three files open.
    Config other;
    ASSERT_EQ(other.Setup(main_file("[config]\n", "other.cfg").c_str()), 0);
    // A handler gets the path as given, so that it reads the same file, a link switched since
    // included.
    EXPECT_EQ(std::string(other.ConfigFileArg()), etc_ + "/other.cfg");
}

// The values differ from those that Defaults expects, so a key that is dropped while reading shows
// up as a default here.
TEST_F(ConfigSetup, CompleteFileWithEveryKey) {
    ASSERT_EQ(mkdir((etc_ + "/dsn").c_str(), 0700), 0);
    // The data-source file must exist before Setup, which opens it. Mode 0600 matters too: a file
    // readable by all would add a NOTE line and break the check for an empty trace.
    ASSERT_EQ(chmod(dir_.write("etc/dsn/my.dsn", "").c_str(), 0600), 0);
    // TmpDir accepts only an existing folder; without this one the value would be ignored with a
    // message.
    ASSERT_EQ(mkdir((etc_ + "/work").c_str(), 0700), 0);
    ASSERT_EQ(chmod(dir_.write("etc/users.txt", "").c_str(), 0600), 0);
    // The text mixes the spellings the reader has to accept: a comment line, single quotes that
    // are stripped, yes/no words in any case, relative and absolute paths, and key names whose
    // case differs from other uses.
    const std::string text = "; main file\n"
                             "[config]\n"
                             "Title = 'Main server'\n"
                             "Service = 9100/46\n"
                             "HttpService = 9101/4\n"
                             "HttpsService = 9102/6\n"
                             "UseKeepAlive = off\n"
                             "NoDns = NO\n"
                             "Lang = de_DE\n"
                             "Messages = en\n"
                             "DsnFile = dsn/my.dsn\n"
                             "TLSCertChainFile = chain.pem\n"
                             "TLSCertKeyFile = /k/key.pem\n"
                             "LogFile = console\n"
                             "LogFlags = C3S2\n"
                             "LogTimeFmt = %H:%M\n"
                             "Security = DB\n"
                             "UserFile = users.txt\n"
                             "PswdFile = /p/odbc.pswd\n"
                             "Panic = Dump\n"
                             "TmpDir = work\n"
                             "Charset = hproman8\n"
                             "OverrideDbCharset = ISO8859-1\n"
                             "SortOrder = german\n"
                             "ArraySep = ::\n"
                             "WorkAroundSignAmbiguity = yes\n"
                             "FTSOptions = 1\n"
                             "LdapUri = ldaps://dir.example\n"
                             "LdapBase = 'dc=example,dc=org'\n"
                             "LdapFilter = (objectClass=person)\n"
                             "LdapTimeout = 2500\n"
                             "LdapCertsDir = certs2\n"
                             "LdapBindDn = uid=%U\n"
                             "LdapUserMatch = uid=%U\n"
                             "LdapGroupAttr = groups\n"
                             "[Access]\n"
                             "Allow = 127.0.0.0/8\n"
                             "[Encryption]\n"
                             "RsaExchangeKeySize = 2048\n"
                             "AesSessionKeySize = 256\n"
                             "KeyRefreshInterval = 5\n"
                             "On = ALL\n";
    TraceCapture trace("C0");
    Config cfg;
    ASSERT_EQ(cfg.Setup(main_file(text).c_str()), 0) << trace.text();
    EXPECT_EQ(trace.text(), "");
    EXPECT_EQ(cfg.title(), "Main server");
    EXPECT_EQ(cfg.service().text, "9100/46");
    // The name is the part before the slash, so "9100/46" yields "9100" while the text keeps the
    // value as written.
    EXPECT_EQ(cfg.service().name(), "9100");
    EXPECT_EQ(cfg.service().family, CFG_FAMILY_BOTH);
    EXPECT_EQ(cfg.http_service().family, CFG_FAMILY_IPV4);
    EXPECT_EQ(cfg.https_service().family, CFG_FAMILY_IPV6);
    EXPECT_EQ(cfg.https_service().text, "9102/6");
    EXPECT_EQ(cfg.use_keep_alive(), 0);
    EXPECT_EQ(cfg.no_dns(), 0);
    EXPECT_EQ(cfg.lang(), "de_DE");
    EXPECT_EQ(cfg.messages(), "en");
    EXPECT_EQ(cfg.dsn_file(), etc_ + "/dsn/my.dsn");
    // Unlike DsnFile, which became a path under etc, a relative certificate file name is handed on
    // exactly as written.
    EXPECT_EQ(cfg.tls_cert_chain_file(), "chain.pem");
    EXPECT_EQ(cfg.tls_cert_key_file(), "/k/key.pem");
    EXPECT_EQ(cfg.log_file(), "console");
    EXPECT_EQ(cfg.log_flags(), "C3S2");
    EXPECT_EQ(cfg.log_time_fmt(), "%H:%M");
    EXPECT_EQ(cfg.security(), CFG_SECURITY_DB);
    EXPECT_EQ(cfg.user_file(), etc_ + "/users.txt");
    EXPECT_EQ(cfg.user_handle(), -1); // not needed without Security odbc
    EXPECT_EQ(cfg.pswd_file(), "/p/odbc.pswd");
    EXPECT_TRUE(cfg.PanicDump());
    EXPECT_EQ(cfg.tmp_dir(), etc_ + "/work");
    EXPECT_EQ(std::string(std::getenv("TMP")), etc_ + "/work");
    // Character set names are matched without regard to case, but the spelling of the file is
    // kept.
    EXPECT_EQ(cfg.charset(), "hproman8");
    EXPECT_EQ(cfg.override_db_charset(), "ISO8859-1");
    EXPECT_EQ(cfg.sort_order(), "german");
    EXPECT_EQ(cfg.array_sep(), "::");
    EXPECT_EQ(cfg.work_around_sign_ambiguity(), 1);
    EXPECT_EQ(cfg.fts_options(), 1u);
    EXPECT_EQ(cfg.ldap_uri(), "ldaps://dir.example");
    EXPECT_EQ(cfg.ldap_base(), "dc=example,dc=org");
    EXPECT_EQ(cfg.ldap_filter(), "(objectClass=person)");
    EXPECT_EQ(cfg.ldap_timeout(), 2500);
    EXPECT_EQ(cfg.ldap_certs_dir(), etc_ + "/certs2");
    EXPECT_EQ(cfg.ldap_bind_dn(), "uid=%U");
    EXPECT_EQ(cfg.ldap_user_match(), "uid=%U");
    EXPECT_EQ(cfg.ldap_group_attr(), "groups");
    ASSERT_NE(cfg.access(), nullptr);
    EXPECT_EQ(cfg.access()->Count(), 1);
    ASSERT_NE(cfg.encryption(), nullptr);
    // Only the On entry counts; the key sizes and the refresh interval in the same section are
    // settings of the Config and add nothing to the list.
    EXPECT_EQ(cfg.encryption()->Count(), 1);
    EXPECT_EQ(cfg.rsa_exchange_key_size(), 2048);
    EXPECT_EQ(cfg.aes_session_key_size(), 256);
    EXPECT_EQ(cfg.key_refresh_interval(), 5);
    // Only data-source sections switch the log: the marks are cleared.
    EXPECT_FALSE(cfg.log_file_mark());
    EXPECT_FALSE(cfg.log_flags_mark());
}

// One setting through SetItem: the value, the expected message (empty: none), what the setting
// reads afterwards.
struct ItemCase {
    // Given in upper case, the form in which the messages name a setting whatever its spelling in
    // the file.
    const char* key;
    const char* value;
    // Written without the final line break, which the loop adds; an empty string demands that
    // nothing is traced.
    const char* message;
    // Turns the setting into text, so that numbers and strings fit one table and one comparison.
    std::function<std::string(const Config&)> get;
    const char* expected;
};

// A bad value must leave the setting as it was. Each row starts from a newly set up Config, so
// what remains after a bad value is the default.
TEST_F(ConfigSetup, ValueRulesAndMessages) {
    ASSERT_EQ(mkdir((etc_ + "/tmpdir").c_str(), 0700), 0);
    // A plain file placed where TmpDir will look for a folder.
    std::string a_file = dir_.write("etc/plain", "");
    // Security reads as a number: 2 for db, 3 for ldap and 1 for the default, which is what a
    // refused value leaves behind.
    auto sec = [](const Config& c) { return std::to_string(c.security()); };
    auto panic = [](const Config& c) { return std::to_string(c.panic()); };
    auto charset = [](const Config& c) { return c.charset(); };
    auto override_cs = [](const Config& c) { return c.override_db_charset(); };
    auto fts = [](const Config& c) { return std::to_string(c.fts_options()); };
    auto timeout = [](const Config& c) { return std::to_string(c.ldap_timeout()); };
    auto sign = [](const Config& c) { return std::to_string(c.work_around_sign_ambiguity()); };
    // The folder that TmpDir has to keep after a bad value and return to after an empty one.
    const std::string tmp_default = system_tmp();
    // Messages end in one of two ways: "refused" for settings that guard access and for unknown
    // keys, "ignored" for the rest. Among the numbers, "+3" is accepted as 3, whereas "-1", "3
    // bits", "1e3" and 99999999999, which is beyond a 32-bit int, leave 0. "default" is a word for
    // the standard character set, not a name that is stored.
    const ItemCase cases[] = {
        {"SECURITY", "LDAP", "", sec, "3"},
        {"SECURITY", "none",
         "C0: Bad configuration value: [config].SECURITY='none' (a setting that guards access: refused)", sec,
         "1"},
        {"SECURITY", "Db", "", sec, "2"},
        {"PANIC", "DUMP", "", panic, "1"},
        {"PANIC", "abort", "C0: Bad configuration value: [config].PANIC='abort' (ignored)", panic, "0"},
        {"CHARSET", "iso8859-1", "", charset, "iso8859-1"},
        {"CHARSET", "default", "", charset, "ISO8859-1"},
        {"CHARSET", "UTF8", "C0: Bad configuration value: [config].CHARSET='UTF8' (ignored)", charset,
         "ISO8859-1"},
        {"OVERRIDEDBCHARSET", "None", "", override_cs, "None"},
        {"OVERRIDEDBCHARSET", "UTF8",
         "C0: Bad configuration value: [config].OVERRIDEDBCHARSET='UTF8' (ignored)", override_cs, ""},
        {"FTSOPTIONS", "-1", "C0: Bad configuration value: [config].FTSOPTIONS='-1' (ignored)", fts, "0"},
        // A number is the whole value: trailing text makes it a bad value.
        {"FTSOPTIONS", "abc", "C0: Bad configuration value: [config].FTSOPTIONS='abc' (ignored)", fts, "0"},
        {"FTSOPTIONS", "3 bits", "C0: Bad configuration value: [config].FTSOPTIONS='3 bits' (ignored)", fts,
         "0"},
        {"FTSOPTIONS", "+3", "", fts, "3"},
        {"LDAPTIMEOUT", "2500ms", "C0: Bad configuration value: [config].LDAPTIMEOUT='2500ms' (ignored)",
         timeout, "0"},
        {"LDAPTIMEOUT", "1e3", "C0: Bad configuration value: [config].LDAPTIMEOUT='1e3' (ignored)", timeout,
         "0"},
        {"LDAPTIMEOUT", "-5", "C0: Bad configuration value: [config].LDAPTIMEOUT='-5' (ignored)", timeout,
         "0"},
        {"LDAPTIMEOUT", "99999999999",
         "C0: Bad configuration value: [config].LDAPTIMEOUT='99999999999' (ignored)", timeout, "0"},
        {"WORKAROUNDSIGNAMBIGUITY", "On", "", sign, "1"},
        {"WORKAROUNDSIGNAMBIGUITY", "TRUE", "", sign, "1"},
        {"WORKAROUNDSIGNAMBIGUITY", "",
         "C0: Bad configuration value: [config].WORKAROUNDSIGNAMBIGUITY='' (ignored)", sign, "0"},
        {"WORKAROUNDSIGNAMBIGUITY", "2",
         "C0: Bad configuration value: [config].WORKAROUNDSIGNAMBIGUITY='2' (ignored)", sign, "0"},
        {"FOO", "1", "C0: Unsupported configuration item: [config].FOO (refused)", sec, "1"},
    };
    for (const ItemCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        Config cfg;
        // Setup runs before the capture starts, so the trace holds only what SetItem writes.
        ASSERT_EQ(cfg.Setup(main_file("[config]\n").c_str()), 0);
        TraceCapture trace("C2");
        // SetItem returns 0 even for a refused value or an unknown key, so the outcome can be seen
        // only in the trace and in the getter.
        EXPECT_EQ(cfg.SetItem("config", c.key, c.value), 0);
        EXPECT_EQ(trace.text(), c.message[0] ? std::string(c.message) + "\n" : "");
        EXPECT_EQ(c.get(cfg), c.expected);
    }

    // TmpDir: a file, a missing folder, an empty value, a folder.
    Config cfg;
    // One Config serves all the TmpDir steps below, so their order matters: the bad values come
    // while the default still stands, and the empty value comes after a good one.
    ASSERT_EQ(cfg.Setup(main_file("[config]\n").c_str()), 0);
    {
        TraceCapture trace("C2");
        cfg.SetItem("config", "TMPDIR", "plain");
        // The cause is traced first at level 2, with the resolved path, then the verdict at level
        // 0 with the value as written. A capture at C0 would show only the second line.
        EXPECT_EQ(trace.text(), "C2: Not a directory: '" + a_file +
                                    "'\n"
                                    "C0: Bad configuration value: [config].TMPDIR='plain' (ignored)\n");
        EXPECT_EQ(cfg.tmp_dir(), tmp_default);
    }
    {
        TraceCapture trace("C2");
        cfg.SetItem("config", "TMPDIR", "/no/such/dir");
        // An absolute path is checked as it stands, without the etc folder in front.
        EXPECT_EQ(trace.text(), "C2: Unable to stat '/no/such/dir', No such file or directory\n"
                                "C0: Bad configuration value: [config].TMPDIR='/no/such/dir' (ignored)\n");
    }
    cfg.SetItem("config", "TMPDIR", "tmpdir");
    EXPECT_EQ(cfg.tmp_dir(), etc_ + "/tmpdir");
    EXPECT_EQ(std::string(std::getenv("TMP")), etc_ + "/tmpdir");
    // Empty is not a bad value for TmpDir: it drops the folder set just before and goes back to
    // the system's default.
    cfg.SetItem("config", "TMPDIR", "");
    EXPECT_EQ(cfg.tmp_dir(), tmp_default);
    // A path that does not fit the work buffer is a bad value.
    std::string long_path(2100, 'x');
    TraceCapture trace("C0");
    // With the etc folder in front, 2100 characters exceed the 2047 that ResolvePath can return,
    // so the value is rejected and the earlier path stays.
    cfg.SetItem("config", "USERFILE", long_path.c_str());
    // The trace cuts the long line; its start names the setting.
    EXPECT_EQ(trace.text().rfind("C0: Bad configuration value: [config].USERFILE='xxxx", 0), 0u);
    EXPECT_EQ(cfg.user_file(), etc_ + "/odbc.user");
}

// Checks values as they arrive from the main file, where a refused one also decides the result of
// Setup and the messages carry file and line.
TEST_F(ConfigSetup, FirstGroupRules) {
    struct Case {
        const char* line;
        // What Setup must return: 0 for a usable configuration, 1 for one that is refused.
        int result;
        // The exact lines expected under C, in order; empty when the line is accepted in silence.
        std::string message;
    };
    // Messages name the file and line ("@" stands for the main file's path).
    const std::string port_rule = " (a port is 1 to 65535, or 0 for one the system chooses)";
    // Shared ending for settings where falling back to a default could open access, so a bad value
    // stops Setup.
    const std::string refused = " (a setting that guards access: refused)\n";
    const std::string unknown = " (neither a port number nor a service name the system knows: refused)\n";
    // "Ignored" goes with result 0 and "refused" with result 1. Ports are bounded at 65535, so
    // 70000 fails, and "08471" is a number while "08471x/4" is neither number nor known name.
    // Allow, Deny, On and Off may repeat, other keys may not. An unresolvable host in Deny is
    // refused, since leaving it out would let that host in; in Allow, leaving it out admits nobody
    // extra, so a warning is enough.
    const Case cases[] = {
        {"Service = vrexodbc/6", 0, ""},
        {"Service = vrexodbc/5", 1,
         "C0: Bad configuration value: [config].SERVICE='vrexodbc/5' in @ line 2\n"},
        {"HttpService = 80/", 1, "C0: Bad configuration value: [config].HTTPSERVICE='80/' in @ line 2\n"},
        {"HttpsService = 443/64", 1,
         "C0: Bad configuration value: [config].HTTPSSERVICE='443/64' in @ line 2\n"},
        {"Service = 65535/4", 0, ""},
        {"Service = 0", 0, ""},
        {"Service = 70000", 1,
         "C0: Bad configuration value: [config].SERVICE='70000' in @ line 2" + port_rule + "\n"},
        {"HttpService = 99999999999999999999/4", 1,
         "C0: Bad configuration value: [config].HTTPSERVICE='99999999999999999999/4' in @ line 2" +
             port_rule + "\n"},
        // A service is a port number or a name the system knows, never a number with text after it.
        {"Service = 8471 x", 1,
         "C0: Bad configuration value: [config].SERVICE='8471 x' in @ line 2" + unknown},
        {"Service = 08471x/4", 1,
         "C0: Bad configuration value: [config].SERVICE='08471x/4' in @ line 2" + unknown},
        {"HttpService = 0x10", 1,
         "C0: Bad configuration value: [config].HTTPSERVICE='0x10' in @ line 2" + unknown},
        {"Service = nosuchservice", 1,
         "C0: Bad configuration value: [config].SERVICE='nosuchservice' in @ line 2" + unknown},
        {"Service = 08471", 0, ""},
        {"NoDns = ", 0, "C0: Bad configuration value: [config].NODNS='' in @ line 2 (ignored)\n"},
        {"NoDns = false", 0, ""},
        {"UseKeepAlive = maybe", 0,
         "C0: Bad configuration value: [config].USEKEEPALIVE='maybe' in @ line 2 (ignored)\n"},
        {"TmpDsn = off", 0, ""},
        {"TmpDsn = sometimes", 1,
         "C0: Bad configuration value: [config].TMPDSN='sometimes' in @ line 2" + refused},
        {"MaxClients = 10 ", 0, ""},
        {"MaxClients = 10x", 1,
         "C0: Bad configuration value: [config].MAXCLIENTS='10x' in @ line 2" + refused},
        {"LoginDelay = ", 1, "C0: Bad configuration value: [config].LOGINDELAY='' in @ line 2" + refused},
        // Unknown, repeated and malformed: whatever the server cannot tell the meaning of.
        {"Foo = bar", 1, "C0: Unsupported configuration item: [config].FOO in @ line 2 (refused)\n"},
        {"[Acess]\nAllow = ALL", 1, "C0: Unsupported configuration section: [ACESS] in @ line 2 (refused)\n"},
        {"NoDns = 1\nNODNS = 0", 1,
         "C0: Repeated configuration item: [CONFIG].NODNS in @ line 2 and line 3 (refused)\n"},
        {"[Access]\nDeny = 10.0.0.1\n[access]\nAllow = ALL", 1,
         "C0: Repeated configuration section: [ACCESS] in @ line 2 and line 4 (refused)\n"},
        {"[Access]\nDeny = 10.0.0.1\nDeny = 10.0.0.2\nAllow = ALL\n[Encryption]\nOn = ALL\nOff = "
         "10.0.0.3\nOff = "
         "10.0.0.4",
         0, ""},
        {"Title = \"a;b", 1,
         "C0: Quoted value without its closing quote: [CONFIG].TITLE in @ line 2 (refused)\n"},
        {"Deny 10.0.0.1", 1,
         "C0: Malformed line in @ line 2: neither a [section], a name = value entry nor a comment "
         "(refused)\n"},
        {"[Access] Deny = 10.0.0.1", 1,
         "C0: Malformed line in @ line 2: neither a [section], a name = value entry nor a comment "
         "(refused)\n"},
        {"[Access]\nDeny = nohost.invalid", 1,
         "C0: Unable to resolve host nohost.invalid: [Access].DENY='nohost.invalid' in @ line 3 (neither an "
         "address nor a name that resolves: refused)\n"},
        {"[Access]\nAllow = nohost.invalid\nAllow = 10.0.0.1", 0,
         "C0: Warning: unable to resolve host nohost.invalid: [Access].ALLOW='nohost.invalid' in @ line 3 "
         "(entry "
         "left out)\n"},
        {"[Encryption]\nOff = nohost.invalid", 0,
         "C0: Warning: unable to resolve host nohost.invalid: [Encryption].OFF='nohost.invalid' in @ line 3 "
         "(entry left out)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Config cfg;
        // Here the capture starts before Setup, because the messages under test come from reading
        // the file.
        TraceCapture trace("C0");
        std::string path = main_file(std::string("[config]\n") + c.line + "\n");
        EXPECT_EQ(cfg.Setup(path.c_str()), c.result);
        std::string message = c.message;
        // One replacement is enough, as no message in the table holds more than one "@".
        if (size_t at = message.find('@'); at != std::string::npos)
            message.replace(at, 1, path);
        // The configuration's lines (a name lookup that fails says so under X as well).
        std::string config_lines;
        // Keeps the lines whose category is C and restores their line breaks, so the comparison
        // still covers their number and order.
        for (const std::string& line : trace.lines())
            if (line.rfind("C", 0) == 0)
                config_lines += line + "\n";
        EXPECT_EQ(config_lines, message);
    }
    // The spellings of TmpDsn: its own words and those of every yes/no setting.
    const std::pair<const char*, int> tmp_dsn[] = {{"local", CFG_TMPDSN_LOCAL}, {"No", CFG_TMPDSN_NO},
                                                   {"0", CFG_TMPDSN_NO},        {"false", CFG_TMPDSN_NO},
                                                   {"off", CFG_TMPDSN_NO},      {"on", CFG_TMPDSN_YES},
                                                   {"TRUE", CFG_TMPDSN_YES}};
    // Each word goes through a complete Setup, since the value must be accepted from a file and
    // not only by the setter.
    for (const auto& [word, value] : tmp_dsn) {
        Config cfg;
        ASSERT_EQ(cfg.Setup(main_file(std::string("[config]\nTmpDsn = ") + word + "\n").c_str()), 0) << word;
        EXPECT_EQ(cfg.tmp_dsn(), value) << word;
    }
    {
        Config cfg;
        // Setup fails, but the object can still be read: the refused service must leave both the
        // default text and the default family, not half of "vrexodbc/5".
        ASSERT_EQ(cfg.Setup(main_file("[config]\nService = vrexodbc/5\nNoDns = On\n").c_str()), 1);
        EXPECT_EQ(cfg.service().text, "vrexodbc");
        EXPECT_EQ(cfg.service().family, CFG_FAMILY_ANY);
        EXPECT_EQ(cfg.no_dns(), 1);
    }
    // The counterpart with a valid suffix: text and family both change, and NoDns moves away from
    // its default of 1.
    Config v6;
    ASSERT_EQ(v6.Setup(main_file("[config]\nService = vrexodbc/6\nNoDns = off\n").c_str()), 0);
    EXPECT_EQ(v6.service().text, "vrexodbc/6");
    EXPECT_EQ(v6.service().family, CFG_FAMILY_IPV6);
    EXPECT_EQ(v6.no_dns(), 0);
}

// Walks through the reasons for Setup to return 1: a file that is missing, one that is not a
// regular file, and an access rule that cannot be read.
TEST_F(ConfigSetup, InvalidConfigurations) {
    {
        Config cfg;
        TraceCapture trace("C0");
        EXPECT_EQ(cfg.Setup((etc_ + "/missing.cfg").c_str()), 1);
        EXPECT_EQ(trace.text(), "C0: Failed to open configuration file '" + etc_ +
                                    "/missing.cfg': No such file or directory, errno=2\n");
    }
    {
        Config cfg;
        TraceCapture trace("C0");
        // The main file is fine here; the data-source file it names is missing, and the message
        // gives the path after it was resolved against etc.
        EXPECT_EQ(cfg.Setup(main_file("[config]\nDsnFile = none.dsn\n").c_str()), 1);
        EXPECT_EQ(trace.text(), "C0: Failed to open configuration file '" + etc_ +
                                    "/none.dsn': No such file or directory, errno=2\n");
    }
    {
        Config cfg;
        TraceCapture trace("C0");
        EXPECT_EQ(cfg.Setup(main_file("[config]\nUserFile = none.user\n").c_str()), 1);
        EXPECT_EQ(trace.text(), "C0: Failed to open configuration file '" + etc_ +
                                    "/none.user': No such file or directory, errno=2\n");
        // Without Security odbc the user file is not needed.
        Config ldap;
        // The same missing user file is accepted once Security is not odbc, although the Security
        // line stands after the UserFile line: the need is judged on the finished section.
        EXPECT_EQ(ldap.Setup(main_file("[config]\nUserFile = none.user\nsecurity = LDAP\n").c_str()), 0);
        EXPECT_EQ(ldap.security(), CFG_SECURITY_LDAP);
    }
    {
        Config cfg;
        TraceCapture trace("C0");
        std::string path = main_file("[config]\n[Access]\nAllow = 10.0.0.0/33\n");
        EXPECT_EQ(cfg.Setup(path.c_str()), 1);
        EXPECT_EQ(trace.text(), "C0: Bad ipv4 subnet specification: 10.0.0.0/33\n"
                                "C0: Bad configuration value: [Access].ALLOW='10.0.0.0/33' in " +
                                    path + " line 3 (a setting that guards access: refused)\n");
    }
    // A path that is no regular file is never read.
    for (const char* path : {"/dev/zero", "/"}) {
        Config cfg;
        TraceCapture trace("C0");
        // Reading /dev/zero would never reach an end, and "/" is a folder. Both must be turned
        // away by their type, before any reading starts.
        EXPECT_EQ(cfg.Setup(path), 1) << path;
        EXPECT_EQ(trace.text(),
                  std::string("C0: Failed to open configuration file '") + path + "': not a regular file\n");
        Config dsn;
        // The same rule has to hold for a file that the main file names, not only for the main
        // file itself.
        EXPECT_EQ(dsn.Setup(main_file(std::string("[config]\nDsnFile = ") + path + "\n").c_str()), 1) << path;
    }
}

// Sets a different mode on each of the three files to show which permission bit raises the note.
TEST_F(ConfigSetup, SecretFilesReadableByAll) {
    dir_.write("etc/odbc.pswd", "");
    chmod((etc_ + "/odbc.dsn").c_str(), 0644);
    // The control case: only its owner can read it, so no line may appear for it.
    chmod((etc_ + "/odbc.user").c_str(), 0600);
    // 0604 gives nothing to the group but lets others read, so the check must look at the bit for
    // others and not at that of the group.
    chmod((etc_ + "/odbc.pswd").c_str(), 0604);
    // Warnings (level 9) are written with the errors.
    TraceCapture trace("C0");
    Config cfg;
    // The notes are only warnings: the configuration stays valid.
    ASSERT_EQ(cfg.Setup(main_file("[config]\n").c_str()), 0);
    EXPECT_EQ(trace.text(), "C0: NOTE: '" + etc_ + "/odbc.dsn' is readable by all users\nC0: NOTE: '" + etc_ +
                                "/odbc.pswd' is readable by all users\n");
}

// Any section name but the main one makes SetItem apply the narrower set of keys for a data
// source: LOGFLAGS is taken, TITLE is unknown there.
TEST_F(ConfigSetup, DataSourceSectionSettings) {
    Config cfg;
    ASSERT_EQ(cfg.Setup(main_file("[config]\nLogFlags = C1\n").c_str()), 0);
    TraceCapture trace("C0");
    cfg.SetItem("Sales", "LOGFLAGS", "S3");
    cfg.SetItem("Sales", "SECURITY", "kerberos");
    cfg.SetItem("Sales", "TITLE", "x");
    EXPECT_EQ(trace.text(), "C0: Bad configuration value: [Sales].SECURITY='kerberos' (a setting that guards "
                            "access: refused)\n"
                            "C0: Unsupported configuration item: [Sales].TITLE (refused)\n");
    EXPECT_EQ(cfg.log_flags(), "S3");
    // A mark records that the data source itself set the value; SwitchLog acts on the marks. The
    // flags from the main file left none, and LOGFILE was never set here.
    EXPECT_TRUE(cfg.log_flags_mark());
    EXPECT_FALSE(cfg.log_file_mark());
    // Security db closes the user file; odbc opens it again.
    int before = cfg.user_handle();
    // The refused "kerberos" must not have changed Security, so the user file opened by Setup is
    // still open.
    ASSERT_GE(before, 0);
    cfg.SetItem("Sales", "SECURITY", "db");
    // SetItem only stores the new values; Finish then opens or closes the user file to match them.
    EXPECT_EQ(cfg.Finish(), 0);
    EXPECT_EQ(cfg.user_handle(), -1);
    cfg.SetItem("Sales", "SECURITY", "odbc");
    cfg.SetItem("Sales", "USERFILE", "missing.user");
    // A user file that cannot be opened makes Finish fail, but not for good: with the name
    // corrected, the next call succeeds and the handle is valid again.
    EXPECT_EQ(cfg.Finish(), 1);
    cfg.SetItem("Sales", "USERFILE", "odbc.user");
    EXPECT_EQ(cfg.Finish(), 0);
    EXPECT_GE(cfg.user_handle(), 0);
}

// A data source's LogFile naming its own user file, as an edit may bring it while the server runs:
// its connections are refused with the reason, wherever the UserFile line stands.
TEST_F(ConfigSetup, DataSourceLogFileIntoItsOwnUserFileRefusesTheDataSource) {
    const std::string own = dir_.write("etc/own.user", "[fred]\nPassword = x\n");
    const std::string dsn =
        dir_.write("etc/odbc.dsn", "[Sales]\nDatabase = db\nLogFile = " + own + "\nUserFile = own.user\n");
    for (const std::string& path : {own, dsn})
        ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    Config cfg;
    ASSERT_EQ(cfg.Setup(main_file("[config]\n").c_str()), 0);
    TraceCapture trace("C0");
    // The result 2 marks a data source that is refused, while the Config itself was set up without
    // fault.
    EXPECT_EQ(cfg.GetDsn("Sales"), 2);
    EXPECT_TRUE(trace.contains("C0: Bad configuration value: [Sales].LOGFILE='" + own + "' in " + dsn +
                               " line 3 (it is the user file " + own + ": refused)"))
        << trace.text();
}

TEST_F(ConfigSetup, ResolvePathForms) {
    Config cfg;
    ASSERT_EQ(cfg.Setup(main_file("[config]\n").c_str()), 0);
    struct Case {
        const char* path;
        std::string expected;
    };
    // A path counts as absolute when it starts with a slash or backslash, or with a letter, a
    // colon and one of these. "C:x.dsn" lacks the separator and "1:/x" the letter, so both go
    // under etc. An empty path gives the etc folder with a slash.
    const Case cases[] = {
        {"dsn/my.dsn", etc_ + "/dsn/my.dsn"},
        {"/x.dsn", "/x.dsn"},
        {"\\x.dsn", "\\x.dsn"},
        {"C:\\x.dsn", "C:\\x.dsn"},
        {"c:/x.dsn", "c:/x.dsn"},
        {"C:x.dsn", etc_ + "/C:x.dsn"},
        {"1:/x", etc_ + "/1:/x"},
        {"", etc_ + "/"},
    };
    for (const Case& c : cases) {
        const char* r = cfg.ResolvePath(c.path);
        ASSERT_NE(r, nullptr) << c.path;
        EXPECT_EQ(std::string(r), c.expected) << c.path;
    }
    // Fills the limit exactly: the etc folder, one slash and the name add up to 2047 characters.
    // One more "g" makes 2048, and the result is null.
    std::string fits(2047 - etc_.size() - 1, 'f');
    ASSERT_NE(cfg.ResolvePath(fits.c_str()), nullptr);
    EXPECT_EQ(std::string(cfg.ResolvePath(fits.c_str())).size(), 2047u);
    EXPECT_EQ(cfg.ResolvePath((fits + "g").c_str()), nullptr);
    // The limit holds for absolute paths as well: the slash and 2047 letters make 2048 characters.
    EXPECT_EQ(cfg.ResolvePath(("/" + std::string(2047, 'a')).c_str()), nullptr);
}

// Each case sets LogFile and LogFlags for a data source, or leaves them unset, then checks what
// the old output received, where later lines go and that the marks are cleared.
TEST_F(ConfigSetup, SwitchLogByMarks) {
    std::string log = dir_.file("dsn.log");
    struct Case {
        const char* file; // null: LogFile not set by the section
        // Null leaves LogFlags unset, while an empty string is set but is not mentioned in the
        // announcement.
        const char* flags;
        // Asks for a line in the old output before the switch. Failures are written at level 0.
        bool announce;
        // The complete text of the old output, with placeholders for the paths that are known only
        // at run time.
        const char* lines; // what the old output receives
        bool switched;
    };
    // With a new file, one S1 line announces both file and flags; with flags alone, an S2 line
    // does. An empty LogFile keeps the output and suppresses even the line about the flags.
    const Case cases[] = {
        {"dsn.log", "S2", true, "S1: Sales: Switching LogFile to '<log>', LogFlags='S2'\n", true},
        {"dsn.log", "S2", false, "", true},
        {"dsn.log", nullptr, true, "S1: Sales: Switching LogFile to '<log>'\n", true},
        {"dsn.log", "", true, "S1: Sales: Switching LogFile to '<log>'\n", true},
        {nullptr, "S2", true, "S2: Sales: Switching LogFlags to 'S2'\n", false},
        {"", "S2", true, "", false},
        {nullptr, nullptr, true, "", false},
        {"no/such/dir/x.log", nullptr, true, "S0: Sales: Unable to open log file '<bad>'\n", false},
        // The server's own file is never a log: its reader would take the lines for entries.
        {"etc/odbc.dsn", "S2", true,
         "S0: Sales: LogFile '<bad>' is the data-source file <bad> - the log is not switched\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file ? c.file : "-") + "/" + (c.flags ? c.flags : "-"));
        // A log left by the round before would hide both the creation mode and a missing marker
        // line.
        std::remove(log.c_str());
        Config cfg;
        ASSERT_EQ(cfg.Setup(main_file("[config]\n").c_str()), 0);
        // Null and "" give the same text here; the difference lies in whether SetItem is called at
        // all.
        std::string file_value = c.file == nullptr ? "" : (c.file[0] == '\0' ? "" : dir_.file(c.file));
        if (c.file != nullptr)
            cfg.SetItem("Sales", "LOGFILE", file_value.c_str());
        if (c.flags != nullptr)
            cfg.SetItem("Sales", "LOGFLAGS", c.flags);
        std::string expected = c.lines;
        // Replaces the first occurrence of a placeholder and does nothing when there is none, so
        // it can be called for every case.
        auto put = [&expected](const std::string& mark, const std::string& text) {
            std::size_t at = expected.find(mark);
            if (at != std::string::npos)
                expected.replace(at, mark.size(), text);
        };
        put("<log>", log);
        put("<bad>", file_value);
        // The second call is needed for the case that names odbc.dsn, whose message holds "<bad>"
        // twice; elsewhere it finds nothing.
        put("<bad>", file_value);
        // The switch closes the output it replaces, so the old output is a file of the test.
        std::string old_path = dir_.file("old.log");
        std::FILE* previous = gdebug_get_output();
        std::FILE* old = std::fopen(old_path.c_str(), "w");
        ASSERT_NE(old, nullptr);
        gdebug_set_output_ex(old, 1);
        // Level 3 lets through the S0, S1 and S2 lines that the table expects in the old output.
        gdebug_set_flags_ex("S3", 0);
        cfg.SwitchLog("Sales", c.announce);
        bool switched = gdebug_get_output() != old;
        EXPECT_EQ(switched, c.switched);
        // The marker is written only after a switch; otherwise it would land in the old file and
        // spoil the exact comparison.
        if (switched)
            gdebug_printf('S', 0, "after the switch");
        // Must come before the files are read: closing the stream is what flushes its buffered
        // lines to disk.
        gdebug_set_output(previous); // closes the old or the new output
        gdebug_set_flags_ex("", 0);
        EXPECT_EQ(vrex_test::read_file(old_path), expected);
        if (c.switched) {
            EXPECT_NE(vrex_test::read_file(log).find("after the switch"), std::string::npos);
            struct stat st;
            ASSERT_EQ(stat(log.c_str(), &st), 0);
            // The mask drops the file type bits. A log that the switch creates must be readable
            // and writable by its owner alone.
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        }
        // The marks are used up even when the file could not be opened, so a later switch does not
        // act on old values.
        EXPECT_FALSE(cfg.log_file_mark());
        EXPECT_FALSE(cfg.log_flags_mark());
    }
}

// The counterpart to the 0600 rule above: a log that already exists keeps the permissions and the
// lines it has.
TEST_F(ConfigSetup, SwitchLogKeepsTheModeOfAnExistingFile) {
    std::string log = dir_.write("shared.log", "earlier line\n");
    // 0640 differs from the mode given to new logs, so a switch that forced its own mode would be
    // noticed.
    ASSERT_EQ(chmod(log.c_str(), 0640), 0);
    Config cfg;
    ASSERT_EQ(cfg.Setup(main_file("[config]\n").c_str()), 0);
    cfg.SetItem("Sales", "LOGFILE", log.c_str());
    std::FILE* previous = gdebug_get_output();
    cfg.SwitchLog("Sales", false);
    ASSERT_NE(gdebug_get_output(), previous);
    // The section set no LogFlags, so the test opens level S0 itself; otherwise the line below
    // might be filtered out.
    gdebug_set_flags_ex("S0", 0);
    gdebug_printf('S', 0, "appended");
    gdebug_set_output(previous);
    gdebug_set_flags_ex("", 0);
    struct stat st;
    ASSERT_EQ(stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    std::string text = vrex_test::read_file(log);
    // The old line must still stand at the very start, which proves that the file was opened for
    // appending and not cut.
    EXPECT_EQ(text.rfind("earlier line\n", 0), 0u);
    EXPECT_NE(text.find("appended"), std::string::npos);
}

// Fills the entries by hand and calls WipeSecrets directly, because memory cannot be inspected
// once the object is gone.
TEST_F(ConfigSetup, DestructorWipesPasswords) {
    Config cfg;
    cfg.dsn() = std::make_unique<DsnEntry>();
    // The third member of an entry is the password, as the checks below confirm; the user name is
    // not part of them.
    cfg.dsn()->databases.push_back({"db", "user", "secret", "", ""});
    cfg.tmp_dsn_databases().push_back({"db2", "u2", "pw2", "", ""});
    cfg.user() = std::make_unique<UserEntry>();
    cfg.user()->password = "userpw";
    cfg.WipeSecrets();
    // Wiping overwrites the characters with 0x55 and keeps the length: "secret" becomes six such
    // bytes and "pw2" three.
    EXPECT_EQ(cfg.dsn()->databases[0].password, std::string(6, '\x55'));
    EXPECT_EQ(cfg.tmp_dsn_databases()[0].password, std::string(3, '\x55'));
    EXPECT_EQ(cfg.user()->password, std::string(6, '\x55'));
}

// A configuration file that neither a lease nor file-change notifications can tell of: its edits
// count only at SIGHUP. A reading that is no SIGHUP keeps the copy taken before (and looks for no
// change of the file); a SIGHUP's reading takes the file as it stands.
constexpr uid_t kNobody = 65534;

// The text of a copy ("/proc/self/fd/N"), read through its descriptor: a process whose effective
// user changed may not open its own /proc entries.
std::string copy_text(const std::string& open_path) {
    // The descriptor is the number after the last slash: "/proc/self/fd/7" gives 7. It belongs to
    // the snapshot, so it is not closed here.
    const int fd = std::atoi(open_path.substr(open_path.find_last_of('/') + 1).c_str());
    char buffer[256];
    // Reading at offset 0 leaves the descriptor's own position alone, so the same copy can be read
    // again. At most 256 bytes are returned, plenty for the short texts here.
    const ssize_t n = pread(fd, buffer, sizeof buffer, 0);
    // A failed read gives -1, which must be caught before the conversion to an unsigned size; it
    // comes back as empty text.
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
}

// The test's effective user for a scope.
class EffectiveUser {
  public:
    // Only the effective user changes; the real one stays root, which is what permits the way back
    // in the destructor.
    explicit EffectiveUser(uid_t uid) : ok_(seteuid(uid) == 0) {}
    ~EffectiveUser() {
        // Restores user 0 and not a saved one, so the class may be used only in a process that
        // started as root. If the return fails, the process stops, as later tests would run under
        // the wrong user.
        if (ok_ && seteuid(0) != 0)
            std::abort();
    }
    // A copy would bring a second destructor, which would end the changed user too early.
    EffectiveUser(const EffectiveUser&) = delete;
    EffectiveUser& operator=(const EffectiveUser&) = delete;
    bool ok() const { return ok_; }

  private:
    // False when the change was not permitted; callers must check it, since the scope would
    // otherwise run as root unnoticed.
    bool ok_;
};

TEST(ConfigWatch, AFileNeitherLeaseNorNotificationTellsOfCountsOnlyAtSighup) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to read root's file as another user";
    vrex_test::TempDir dir("watch");
    // User 65534 needs to pass through the folder and to read the file, hence 0755 here and 0644
    // on the file.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string path = dir.write("odbc.user", "[one]\n");
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    std::unique_ptr<CfgSnapshot> first;
    std::string open_path;
    {
        // Root's file read as nobody: no lease; no notifications either (none are asked for).
        EffectiveUser nobody(kNobody);
        ASSERT_TRUE(nobody.ok());
        // The third argument is the earlier snapshot, none at first, and the fourth says whether
        // this reading belongs to a SIGHUP. Linux grants a lease only to a file's owner or a
        // process with the matching capability, so there is none on root's file here.
        first = CfgSnapshot::Taking(0, nullptr, nullptr, true);
        ASSERT_TRUE(first->OpenPath(path, &open_path));
        EXPECT_EQ(copy_text(open_path), "[one]\n");
        // Sealing ends the taking; the snapshot then serves as the base for the two readings
        // below.
        ASSERT_EQ(first->Seal(), 0);
    }
    // Written as root, after the scope above has ended: with mode 0644 the other user could not
    // change the file.
    dir.write("odbc.user", "[two]\n");
    // Declared after the folder and the first snapshot, so it is destroyed before them and the
    // folder is removed as root again.
    EffectiveUser nobody(kNobody);
    ASSERT_TRUE(nobody.ok());
    // The file does hold new text, but nothing could report it, so the snapshot must say that
    // nothing changed.
    EXPECT_FALSE(first->Changed());
    // An ordinary reading based on the first snapshot: it must return the old "[one]", although
    // the file now says "[two]".
    auto edit = CfgSnapshot::Taking(0, nullptr, first.get(), false);
    ASSERT_TRUE(edit->OpenPath(path, &open_path));
    EXPECT_EQ(copy_text(open_path), "[one]\n");
    EXPECT_EQ(edit->Seal(), 0);
    // The same base with the SIGHUP argument set: the file is read anew and the edit finally
    // counts.
    auto hangup = CfgSnapshot::Taking(0, nullptr, first.get(), true);
    ASSERT_TRUE(hangup->OpenPath(path, &open_path));
    EXPECT_EQ(copy_text(open_path), "[two]\n");
    EXPECT_EQ(hangup->Seal(), 0);
}

} // namespace
