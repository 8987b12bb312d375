// vrexodbcd started over the sound fixture configuration with one administrator's mistake each: a
// byte-order mark, a section or key written twice, an unknown or misplaced section or key, an
// [Access] name that does not resolve, a quoted value holding ';', an over-long line, an address
// in another spelling than dotted decimal, a mask of no prefix length, a comment glued to a value,
// a NUL byte, a service that is no port and no known name. Each start
// that is refused names the file and line(s); each that goes on is tried with a real login to show
// the guard that was written holds. Then a configuration broken while the server runs: the next
// connection is refused with the reason in the log, and the server goes on.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/tcputil.h"
#include "e2e/odbc_server.h"
#include "e2e/session_helpers.h"
#include "wireclient/wire_codec.h"
#include "wireclient/wire_session.h"

namespace {

using vrex_test::has;
using vrex_test::OdbcServer;

constexpr uint16_t kMistakeSetProp = 46;
const std::string kMistakeBom = "\xEF\xBB\xBF";

// What a start that goes on is tried with.
enum class MistakeGuard {
    None,
    Denied,     // a connection from 127.0.0.1 is dropped before any byte
    Encrypted,  // fred logs in, and only encrypted
    NoTmpDsn,   // a temporary data source is refused
    FredLogsIn, // fred logs in with the password of the case, unencrypted
    TmpDsnOn,   // the control of NoTmpDsn: without TmpDsn = no the same connect works
};

struct MistakeCase {
    const char* what;
    std::string main;  // the whole main file; "" for the base alone
    std::string dsn;   // the whole data-source file; "" for the fixture's
    std::string users; // the whole user file; "" for the fixture's
    bool starts;
    std::string message; // @cfg, @dsn, @user stand for the files' paths
    MistakeGuard guard = MistakeGuard::None;
    std::string password = "fredpw";
};

std::string mistake_placed(std::string text, const OdbcServer& server) {
    for (auto [mark, name] : {std::pair{"@cfg", "etc/odbc.cfg"}, std::pair{"@dsn", "etc/odbc.dsn"},
                              std::pair{"@user", "etc/odbc.user"}})
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
            text.replace(at, std::string(mark).size(), server.file(name));
    return text;
}

// text with its one mark (if any) replaced.
std::string mistake_expanded(std::string text, const std::string& mark, const std::string& with) {
    std::size_t at = text.find(mark);
    if (at != std::string::npos)
        text.replace(at, mark.size(), with);
    return text;
}

// A connect to the temporary data source of the SHOP database: the server's return code.
int mistake_tmp_dsn_connect(OdbcServer& server) {
    wire::Session session;
    if (!session.open(server.address(), {}))
        return -2;
    wire::Writer w;
    w.u32(0);
    w.str("TmpDsn_New");
    w.str("[" + server.database().address() + "/SHOP][fred][fredpw][]");
    int rc = -2;
    std::vector<uint8_t> reply;
    if (!session.request(kMistakeSetProp, w.bytes(), &rc, &reply) || rc != wire::RC_SUCCESS)
        return rc;
    return session.connect("~$", "fred", "fredpw");
}

bool mistake_dropped(const OdbcServer& server) {
    int socket = net_connect(server.address().c_str(), "vrexodbc");
    if (socket < 0)
        return false;
    timeval guard{20, 0};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
    char byte;
    bool closed = recv(socket, &byte, 1, 0) == 0;
    net_disconnect(socket);
    return closed;
}

void mistake_check_guard(OdbcServer& server, const MistakeCase& c) {
    switch (c.guard) {
    case MistakeGuard::None:
        break;
    case MistakeGuard::Denied:
        EXPECT_TRUE(mistake_dropped(server));
        break;
    case MistakeGuard::Encrypted:
    case MistakeGuard::FredLogsIn: {
        wire::Session session;
        ASSERT_TRUE(session.open(server.address(), {})) << session.error();
        EXPECT_EQ(session.connect("Shop", "fred", c.password), wire::RC_SUCCESS);
        EXPECT_EQ(session.secure(), c.guard == MistakeGuard::Encrypted);
        break;
    }
    case MistakeGuard::NoTmpDsn:
    case MistakeGuard::TmpDsnOn:
        EXPECT_EQ(mistake_tmp_dsn_connect(server) == wire::RC_SUCCESS, c.guard == MistakeGuard::TmpDsnOn);
        break;
    }
}

TEST(ConfigMistakes, EachIsRefusedOrTheGuardHolds) {
    const std::string refused = " (refused)";
    const std::string guards = " (a setting that guards access: refused)";
    const std::string glued = " has ';' or '#' straight after its value (quote the value, or put a blank "
                              "before the comment; refused)";
    const std::string no_service = " (neither a port number nor a service name the system knows: refused)";
    const std::string users = OdbcServer::fixture_users(); // [fred] at line 2, [anne] at line 6
    // The base main file has 6 lines; a case's own lines start at line 7. The fixture's data
    // source [Shop] stands at line 2 of its 6 lines.
    const std::vector<MistakeCase> cases = {
        // A byte-order mark is skipped in every file: the settings after it count.
        {"mark before [config]", kMistakeBom + "@base" + "TmpDsn = no\n", "", "", true, "",
         MistakeGuard::NoTmpDsn},
        {"mark before [Encryption]", "@base" + kMistakeBom + "[Encryption]\nOn = ALL\n", "", "", false,
         "Malformed line in @cfg line 7"},
        {"mark in the user file", "", "", kMistakeBom + "[fred]\nPassword = fredpw\n", true, "",
         MistakeGuard::FredLogsIn},
        {"mark in CRLF files", kMistakeBom + "@base[Encryption]\r\nOn = ALL\r\n", "", kMistakeBom + users,
         true, "", MistakeGuard::Encrypted},
        // Written twice: both lines named.
        {"second [Access]", "@base[Access]\nAllow = ALL\n[Access]\nDeny = 127.0.0.1\n", "", "", false,
         "Repeated configuration section: [ACCESS] in @cfg line 7 and line 9" + refused},
        {"second [config]", "@base[config]\nTmpDsn = no\n", "", "", false,
         "Repeated configuration section: [CONFIG] in @cfg line 1 and line 7" + refused},
        {"TmpDsn twice", "@baseTmpDsn = no\nTmpDsn = yes\n", "", "", false,
         "Repeated configuration item: [CONFIG].TMPDSN in @cfg line 7 and line 8" + refused},
        {"second section of a data source", "", "@fixture[SHOP]\nDatabase = @DB@/SHOP\n", "", false,
         "Repeated configuration section: [SHOP] in @dsn line 2 and line 7" + refused},
        {"Encryption twice in a data source", "",
         "@fixture[Two]\nDatabase = @DB@/SHOP\nEncryption = yes\nEncryption = no\n", "", false,
         "Repeated configuration item: [TWO].ENCRYPTION in @dsn line 9 and line 10" + refused},
        {"a user's password twice", "", "", users + "[joe]\nPassword = a\nPassword = b\n", false,
         "Repeated configuration item: [JOE].PASSWORD in @user line 10 and line 11" + refused},
        // Keys that add to a list may stand again; a second database has its own login.
        {"lists and databases repeat", "@base[Access]\nAllow = 127.0.0.1\nAllow = ALL\nDeny = 127.0.0.2\n",
         "@fixture[Two]\nDatabase = @DB@/SHOP\nLogin = dbuser\nDatabase = @DB@/SHOP\nLogin = "
         "dbuser\nUserList = fred\nUserList = anne\n",
         "", true, "", MistakeGuard::FredLogsIn},
        // Unknown or misplaced.
        {"[Acess]", "@base[Acess]\nDeny = 127.0.0.1\n", "", "", false,
         "Unsupported configuration section: [ACESS] in @cfg line 7" + refused},
        {"Dney", "@base[Access]\nAllow = ALL\nDney = 127.0.0.1\n", "", "", false,
         "Unsupported configuration item: [Access].DNEY in @cfg line 9" + refused},
        {"0n in [Encryption]", "@base[Encryption]\n0n = ALL\n", "", "", false,
         "Unsupported configuration item: [Encryption].0N in @cfg line 8" + refused},
        {"Sevice", "@baseSevice = 0/4\n", "", "", false,
         "Unsupported configuration item: [config].SEVICE in @cfg line 7" + refused},
        {"a data source's Encrypton", "", "@fixtureEncrypton = yes\n", "", false,
         "Unsupported configuration item: [SHOP].ENCRYPTON in @dsn line 7" + refused},
        {"a user's Pasword", "", "", users + "[joe]\nPasword = joepw\n", false,
         "Unsupported configuration item: [JOE].PASWORD in @user line 10" + refused},
        {"a setting before [config]", "TmpDsn = no\n@base", "", "", false,
         "Configuration item outside any section: TMPDSN in @cfg line 1" + refused},
        {"indented header", "@base  [Access]\nDeny = 127.0.0.1\n", "", "", true, "", MistakeGuard::Denied},
        {"indented comment", "@base  # TmpDsn = no\n", "", "", true, "", MistakeGuard::TmpDsnOn},
        {"line without '='", "@base[Access]\nDeny 127.0.0.1\n", "", "", false,
         "Malformed line in @cfg line 8"},
        // Names that do not resolve: a Deny stops the start, an Allow is left out with a warning.
        {"Deny that does not resolve", "@base[Access]\nAllow = ALL\nDeny = nohost.invalid\n", "", "", false,
         "Unable to resolve host nohost.invalid: [Access].DENY='nohost.invalid' in @cfg line 9"},
        {"On that does not resolve", "@base[Encryption]\nOn = nohost.invalid\n", "", "", false,
         "Unable to resolve host nohost.invalid: [Encryption].ON='nohost.invalid' in @cfg line 8"},
        {"Allow that does not resolve", "@base[Access]\nAllow = 127.0.0.1\nAllow = nohost.invalid\n", "", "",
         true,
         "Warning: unable to resolve host nohost.invalid: [Access].ALLOW='nohost.invalid' in @cfg line 9 "
         "(entry "
         "left out)",
         MistakeGuard::FredLogsIn},
        // Reading rules: a quoted value keeps ';' and '#'; a long line is refused, never split.
        {"quoted password with ';'", "", "", "[fred]\nPassword = \"fred;pw#2\" ; a comment\n", true, "",
         MistakeGuard::FredLogsIn, "fred;pw#2"},
        {"quote not closed", "", "", "[fred]\nPassword = \"fred;pw\n", false,
         "Quoted value without its closing quote: [FRED].PASSWORD in @user line 2" + refused},
        {"header hidden after a long comment",
         "@base;" + std::string(1023, 'c') + "[Access]\nDeny = 127.0.0.1\n", "", "", false,
         "Line too long in @cfg line 7: more than 1023 characters" + refused},
        // Digits and dots are an address in dotted decimal, never a name the look-up would read
        // in octal or as fewer parts; other numeric spellings and unbracketed IPv6 alike.
        {"zero-padded Deny", "@base[Access]\nAllow = ALL\nDeny = 127.000.000.001\n", "", "", false,
         "[Access].DENY='127.000.000.001' in @cfg line 9" + guards},
        {"zero-padded On", "@base[Encryption]\nOn = 127.000.000.001\n", "", "", false,
         "[Encryption].ON='127.000.000.001' in @cfg line 8" + guards},
        {"127.1 in Allow", "@base[Access]\nAllow = 127.1\n", "", "", false,
         "[Access].ALLOW='127.1' in @cfg line 8" + guards},
        {"one number in Off", "@base[Encryption]\nOn = ALL\nOff = 2130706433\n", "", "", false,
         "[Encryption].OFF='2130706433' in @cfg line 9" + guards},
        {"hexadecimal Deny", "@base[Access]\nAllow = ALL\nDeny = 0x7f.1\n", "", "", false,
         "[Access].DENY='0x7f.1' in @cfg line 9" + guards},
        {"zero-padded mapped Deny", "@base[Access]\nAllow = ALL\nDeny = ::ffff:127.000.000.001\n", "", "",
         false, "[Access].DENY='::ffff:127.000.000.001' in @cfg line 9" + guards},
        {"dotted decimal Deny", "@base[Access]\nAllow = ALL\nDeny = 127.0.0.1/255.255.255.255\n", "", "",
         true, "", MistakeGuard::Denied},
        // A mask means what its prefix length means: 0.0.0.0 is refused as /0 is.
        {"mask 0.0.0.0", "@base[Access]\nAllow = ALL\nDeny = 127.0.0.0/0.0.0.0\n", "", "", false,
         "[Access].DENY='127.0.0.0/0.0.0.0' in @cfg line 9" + guards},
        {"mask with a gap", "@base[Encryption]\nOn = 127.0.0.0/255.0.255.0\n", "", "", false,
         "[Encryption].ON='127.0.0.0/255.0.255.0' in @cfg line 8" + guards},
        // A comment opens after a blank: one glued to a value, or text after a closing quote, is
        // refused in every file.
        {"Deny with a glued ';'", "@base[Access]\nAllow = ALL\nDeny = 127.0.0.2;127.0.0.1\n", "", "", false,
         "Comment glued to a value: [ACCESS].DENY in @cfg line 9" + glued},
        {"On with a glued ';'", "@base[Encryption]\nOn = 127.0.0.2;127.0.0.1\n", "", "", false,
         "Comment glued to a value: [ENCRYPTION].ON in @cfg line 8" + glued},
        {"a password with a glued '#'", "", "", "[fred]\nPassword = fred#pw\n", false,
         "Comment glued to a value: [FRED].PASSWORD in @user line 2" + glued},
        {"a data source's value with a glued '#'", "", "@fixtureEncryption = no#yes\n", "", false,
         "Comment glued to a value: [SHOP].ENCRYPTION in @dsn line 7" + glued},
        {"text after a closing quote", "@base[Access]\nAllow = ALL\nDeny = \"127.0.0.2\" 127.0.0.1\n", "", "",
         false, "Malformed line in @cfg line 9: text after the closing quote of [ACCESS].DENY" + refused},
        {"comments after a blank", "@base[Access]\nAllow = ALL\nDeny = 127.0.0.1 ;127.0.0.2\n", "", "", true,
         "", MistakeGuard::Denied},
        {"On = ALL before a comment", "@base[Encryption]\nOn = ALL\t#127.0.0.2\n", "", "", true, "",
         MistakeGuard::Encrypted},
        // A NUL byte anywhere refuses the file.
        {"NUL at the head of a Deny line",
         "@base[Access]\nAllow = ALL\n" + std::string("\0Deny = 127.0.0.1\n", 18), "", "", false,
         "NUL byte in @cfg line 9"},
        {"NUL in a password", "", "", std::string("[fred]\nPassword = fred\0pw\n", 26), false,
         "NUL byte in @user line 2"},
        {"NUL in a data source's comment", "", "@fixture" + std::string("; x\0\n", 5), "", false,
         "NUL byte in @dsn line 7"},
        // A service is a port number or a name the system knows.
        {"Service = 8471 x", "[config]\nService = 8471 x\nNoDns = 1\n", "", "", false,
         "Bad configuration value: [config].SERVICE='8471 x' in @cfg line 2" + no_service},
        {"Service = 08471x", "[config]\nNoDns = 1\nService = 08471x/4\n", "", "", false,
         "Bad configuration value: [config].SERVICE='08471x/4' in @cfg line 3" + no_service},
        {"HttpService = 0x10", "[config]\nService = 0/4\nHttpService = 0x10\n", "", "", false,
         "Bad configuration value: [config].HTTPSERVICE='0x10' in @cfg line 3" + no_service},
    };
    for (const MistakeCase& c : cases) {
        SCOPED_TRACE(c.what);
        OdbcServer server;
        std::string main = mistake_expanded(c.main.empty() ? "@base" : c.main, "@base", server.base_config());
        std::string dsn =
            mistake_expanded(c.dsn.empty() ? "@fixture" : c.dsn, "@fixture", OdbcServer::fixture_dsn());
        bool started = server.start_files(main, dsn, c.users.empty() ? users : c.users);
        EXPECT_EQ(started, c.starts);
        if (!started) {
            int status = server.process().wait_exit();
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        }
        std::string err = server.error_output();
        if (!c.message.empty()) {
            EXPECT_TRUE(has(err, mistake_placed(c.message, server)))
                << mistake_placed(c.message, server) << "\n"
                << err;
        }
        EXPECT_EQ(has(err, "Invalid configuration - terminating"), !c.starts) << err;
        if (started) {
            mistake_check_guard(server, c);
            EXPECT_NE(server.process().stop(), -1);
        }
    }
}

// An edit that breaks the configuration of a running server (here: [Encryption] misspelt, which
// would otherwise make new sessions plain) refuses the next connections with the reason logged
// once, when the listener reads the edit, and the server goes on; put right, the next login is
// served, encrypted.
TEST(ConfigMistakes, ABrokenEditFailsClosedWhileTheServerRuns) {
    OdbcServer server;
    const std::string encrypted = "[Encryption]\nOn = ALL\n";
    ASSERT_TRUE(server.start(encrypted));
    const std::string main = server.base_config() + encrypted;
    const std::string broken = server.base_config() + "[Encryptoin]\nOn = ALL\n";
    server.rewrite("etc/odbc.cfg", broken);
    for (int i = 0; i < 3; ++i) {
        wire::Session session;
        bool in = session.open(server.address(), {}) &&
                  session.connect("Shop", "fred", "fredpw") == wire::RC_SUCCESS;
        EXPECT_FALSE(in) << i;
    }
    const std::string reason = "Unsupported configuration section: [ENCRYPTOIN] in " +
                               server.file("etc/odbc.cfg") + " line 7 (refused)";
    // The listener read the edit once and refused the three connections itself: no handler ran.
    const std::string refused = "Connection refused: the configuration files are invalid";
    ASSERT_TRUE(vrex_test::eventually([&] { return has(server.log(), refused); })) << server.log();
    const std::string log = server.log();
    EXPECT_TRUE(server.handlers().empty()) << log;
    EXPECT_EQ(vrex_test::lines_with(log, reason).size(), 1u) << log;
    EXPECT_EQ(vrex_test::lines_with(log, "Invalid configuration - connection refused").size(), 1u) << log;
    EXPECT_EQ(vrex_test::lines_with(log, refused).size(), 1u) << log;
    EXPECT_FALSE(has(log, "terminating")) << log;

    server.rewrite("etc/odbc.cfg", main);
    wire::Session session;
    ASSERT_TRUE(session.open(server.address(), {})) << session.error();
    EXPECT_EQ(session.connect("Shop", "fred", "fredpw"), wire::RC_SUCCESS);
    EXPECT_TRUE(session.secure());
    EXPECT_EQ(vrex_test::column(session, "SELECT name FROM items WHERE id = 1"), "bolt");
}

// An edit that breaks a data source of a running server ([Orders] given trace flags it cannot
// take): each login to it is refused, whatever the case its name is spelt in, but its reasons are
// logged by the first only and the others are counted in one line (told at the latest when the
// server stops); the other data sources serve on.
TEST(ConfigMistakes, ABrokenDataSourceLogsItsReasonsOncePerInterval) {
    OdbcServer server;
    const std::string orders = "[Orders]\nDatabase = @DB@/SHOP\nLogin = dbuser\nPassword = dbpass\n";
    ASSERT_TRUE(server.start("", {}, orders));
    std::string broken = OdbcServer::fixture_dsn() + orders + "LogFlags = ZZZ\n";
    for (std::size_t at; (at = broken.find("@DB@")) != std::string::npos;)
        broken.replace(at, 4, server.database().address());
    server.rewrite("etc/odbc.dsn", broken);
    const std::vector<std::string> spellings = {"Orders", "ORDERS", "orders", "oRDERS",
                                                "OrDeRs", "orderS", "ORDers", "ordERS"};
    const size_t kLogins = spellings.size();
    for (const std::string& name : spellings) {
        wire::Session session;
        ASSERT_TRUE(session.open(server.address(), {})) << session.error();
        EXPECT_NE(session.connect(name, "fred", "fredpw"), wire::RC_SUCCESS) << name;
    }
    {
        wire::Session shop;
        EXPECT_TRUE(vrex_test::login(shop, server.address(), "fred", "fredpw"));
    }
    ASSERT_TRUE(vrex_test::eventually([&] { return server.handlers().size() == kLogins + 1; }));
    for (pid_t pid : server.handlers())
        EXPECT_TRUE(vrex_test::wait_process_end(pid, 20000));
    EXPECT_NE(server.process().stop(), -1);

    const std::string log = server.log();
    const std::string reason =
        "Bad configuration value: [Orders].LOGFLAGS='ZZZ' in " + server.file("etc/odbc.dsn") + " line 11";
    EXPECT_EQ(vrex_test::lines_with(log, reason).size(), 1u) << log;
    EXPECT_EQ(vrex_test::lines_with(log, "): the data source's configuration is invalid").size(), 1u) << log;
    EXPECT_EQ(vrex_test::lines_with(log, "' refused for user 'fred'").size(), kLogins) << log;
    const std::vector<std::string> told =
        vrex_test::lines_with(log, "Login refused: the configuration of data source [");
    ASSERT_EQ(told.size(), 2u) << log;
    EXPECT_TRUE(has(told[0], "[Orders] is invalid")) << told[0];
    EXPECT_TRUE(has(told[1], "(" + std::to_string(kLogins - 1) + " times in the last ")) << told[1];
}

} // namespace
