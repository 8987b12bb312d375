// vrexodbcd started once per administrator's slip that would leave a guard other than written: a
// user file with a misspelt key or a user without password, a data-source list that names nobody,
// a log that would write into the server's own files (the database key file and any data source's
// files among them, by path or through a link), trace flags the trace would partly skip (of
// [config], a data source or an option), login delays the wrong way round, a signed port or a
// service suffix not known, and temporary data sources left on. A refused start names the file and
// line (or the option) and changes none of the server's files; one that starts warns with the place
// and behaves as the warning says.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "e2e/odbc_server.h"
#include "e2e/session_helpers.h"
#include "support/child_process.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/vrexodbcd_process.h"
#include "support/zvdbsrv_process.h"
#include "wireclient/wire_session.h"

namespace {

using vrex_test::has;
using vrex_test::read_file;

constexpr const char* kBaseConfig = "[config]\nService = 0/4\nNoDns = 1\n";     // lines 1-3
constexpr const char* kUsers = "[fred]\nPassword = fredpw\nGroupList = shop\n"; // lines 1-3

// "@cfg", "@dsn", "@user" and "@pswd" stand for the server's files in the case's tree, "@key" for
// the database key file ZV_DBKEYFILE names, "@own" for a passwords file of the Shop data source's
// own, "@shopusers" for a user file it may name and "@link" for a link to that one.
std::string with_files(std::string text, const vrex_test::TempDir& dir) {
    const std::pair<const char*, const char*> names[] = {
        {"@cfg", "etc/odbc.cfg"},         {"@dsn", "etc/odbc.dsn"}, {"@user", "etc/odbc.user"},
        {"@pswd", "etc/odbc.pswd"},       {"@key", "etc/db.key"},   {"@own", "etc/own.pswd"},
        {"@shopusers", "etc/shop.users"}, {"@link", "etc/log.link"}};
    for (const auto& [mark, file] : names)
        for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
            text.replace(at, std::string(mark).size(), dir.file(file));
    return text;
}

// One login to the Shop data source in a session of its own: the connect's return code.
int login_rc(const std::string& address, const std::string& user, const std::string& password) {
    wire::Session session;
    if (!session.open(address, {}))
        return -2;
    return session.connect("Shop", user, password);
}

struct GuardCase {
    const char* what;
    std::string config;    // after kBaseConfig (line 4 on)
    std::string dsn_extra; // after the Shop data source's lines 1-4 (line 5 on)
    std::string users;
    std::vector<std::string> args;
    bool starts;
    std::string message; // on standard error, with the file marks above
    std::string absent;  // must not be there ("" for nothing)
    // Where the server starts: that it behaves as the warning says (its ODBC address).
    std::function<void(const std::string&)> holds;
};

TEST(StartGuards, EachSlipIsNamedWhereItStandsAndNoGuardIsLeftOpen) {
    vrex_test::ZvdbsrvProcess database;
    ASSERT_TRUE(vrex_test::start_shop_database(database));
    const std::string dsn_base =
        "[Shop]\nDatabase = " + database.address() + "/SHOP\nLogin = dbuser\nPassword = dbpass\n";
    const std::string bad = "Bad configuration value: ";
    const std::string no_password =
        "has no password (no Password or PassKey line, or an empty one): it logs in "
        "with the empty password";
    const std::string tmp_dsn_on =
        "Warning: temporary data sources are on (TmpDsn = yes, the default, in @cfg)";
    const std::vector<GuardCase> cases = {
        // The user file, read through at start.
        {"misspelt password line",
         "",
         "",
         "[fred]\nGroupList = shop\nPasword = fredpw\n",
         {},
         false,
         "Unsupported configuration item: [FRED].PASWORD in @user line 3 (refused)",
         "fredpw",
         {}},
        {"user without password",
         "",
         "",
         std::string(kUsers) + "[joe]\nGroupList = shop\n",
         {},
         true,
         "Warning: user [JOE] in @user line 4 " + no_password,
         "user [FRED]",
         [](const std::string& address) {
             EXPECT_EQ(login_rc(address, "joe", "guess"), wire::RC_ERROR);
             EXPECT_EQ(login_rc(address, "joe", ""), wire::RC_SUCCESS);
         }},
        {"user with an empty password",
         "",
         "",
         std::string(kUsers) + "[anne]\nPassword =\n",
         {},
         true,
         "Warning: user [ANNE] in @user line 4 " + no_password,
         "",
         [](const std::string& address) { EXPECT_EQ(login_rc(address, "anne", "annepw"), wire::RC_ERROR); }},
        // A list that names nobody: nobody, or everyone?
        {"UserList without names",
         "",
         "UserList =\n",
         kUsers,
         {},
         false,
         bad + "[SHOP].USERLIST='' in @dsn line 5 (a setting that guards access: refused)",
         "",
         {}},
        {"WriteList of commas",
         "",
         "WriteList = , ,\n",
         kUsers,
         {},
         false,
         bad + "[SHOP].WRITELIST=', ,' in @dsn line 5",
         "",
         {}},
        // A log into the server's own files.
        {"LogFile the data-source file",
         "LogFile = @dsn\n",
         "",
         kUsers,
         {},
         false,
         bad + "[config].LOGFILE='@dsn' in @cfg line 4 (it is the data-source file @dsn: refused)",
         "",
         {}},
        {"LogFile the configuration file",
         "LogFile = @cfg\n",
         "",
         kUsers,
         {},
         false,
         "(it is the configuration file @cfg: refused)",
         "",
         {}},
        {"LogFile the user file",
         "LogFile = @user\n",
         "",
         kUsers,
         {},
         false,
         "(it is the user file @user: refused)",
         "",
         {}},
        {"LogFile the passwords file",
         "LogFile = @pswd\n",
         "",
         kUsers,
         {},
         false,
         "(it is the passwords file @pswd: refused)",
         "",
         {}},
        {"a data source's LogFile the user file",
         "",
         "LogFile = @user\n",
         kUsers,
         {},
         false,
         bad + "[SHOP].LOGFILE='@user' in @dsn line 5 (it is the user file @user: refused)",
         "",
         {}},
        {"a data source's LogFile its own passwords file, named after it",
         "",
         "LogFile = @own\nPswdFile = @own\n",
         kUsers,
         {},
         false,
         bad + "[SHOP].LOGFILE='@own' in @dsn line 5 (it is the data source's passwords file @own: refused)",
         "",
         {}},
        // Every data source's files, whatever names they have, whichever log is written, through
        // a link too: refused before a line is written into them.
        {"LogFile a data source's own user file",
         "LogFile = @shopusers\n",
         "UserFile = @shopusers\n",
         kUsers,
         {},
         false,
         bad + "[config].LOGFILE='@shopusers' in @cfg line 4 (it is the user file of data source [SHOP] "
               "@shopusers: refused)",
         "",
         {}},
        {"another data source's LogFile that user file",
         "",
         "UserFile = @shopusers\n[Other]\nDatabase = " + database.address() + "/SHOP\nLogFile = @shopusers\n",
         kUsers,
         {},
         false,
         bad + "[OTHER].LOGFILE='@shopusers' in @dsn line 8 (it is the user file of data source [SHOP] "
               "@shopusers: refused)",
         "",
         {}},
        {"-l a link to that user file",
         "",
         "UserFile = @shopusers\n",
         kUsers,
         {"-l", "@link"},
         false,
         "Bad log file for -l: '@link' is the user file of data source [SHOP] @shopusers",
         "",
         {}},
        {"LogFile the database key file",
         "LogFile = @key\n",
         "",
         kUsers,
         {},
         false,
         bad + "[config].LOGFILE='@key' in @cfg line 4 (it is the database key file @key: refused)",
         "",
         {}},
        {"-l the database key file",
         "",
         "",
         kUsers,
         {"-l", "@key"},
         false,
         "Bad log file for -l: '@key' is the database key file @key",
         "",
         {}},
        {"-l the data-source file",
         "",
         "",
         kUsers,
         {"-l", "@dsn"},
         false,
         "Bad log file for -l: '@dsn' is the data-source file @dsn",
         "",
         {}},
        // Trace flags the trace would partly skip.
        {"LogFlags with a lower-case letter",
         "LogFlags = Q9x\n",
         "",
         kUsers,
         {},
         false,
         bad + "[config].LOGFLAGS='Q9x' in @cfg line 4 (trace flags are",
         "",
         {}},
        {"a data source's LogFlags with a lower-case letter",
         "",
         "LogFlags = D1x\n",
         kUsers,
         {},
         false,
         bad + "[SHOP].LOGFLAGS='D1x' in @dsn line 5 (trace flags are",
         "",
         {}},
        {"-d with a letter thrice",
         "",
         "",
         kUsers,
         {"-d", "ZZZ"},
         false,
         "Bad trace flags for -d: 'ZZZ'",
         "",
         {}},
        // Login delays the wrong way round, with either value defaulted.
        {"LoginDelayMax below the default LoginDelay",
         "LoginDelayMax = 100\n",
         "",
         kUsers,
         {},
         false,
         bad + "[config].LOGINDELAYMAX='100' in @cfg line 4 (below LoginDelay, 500 by default: refused)",
         "",
         {}},
        {"LoginDelay above the default LoginDelayMax",
         "LoginDelay = 20000\n",
         "",
         kUsers,
         {},
         false,
         bad + "[config].LOGINDELAY='20000' in @cfg line 4 (above LoginDelayMax, 15000 by default: refused)",
         "",
         {}},
        {"both written",
         "LoginDelayMax = 700\nLoginDelay = 800\n",
         "",
         kUsers,
         {},
         false,
         bad + "[config].LOGINDELAYMAX='700' in @cfg line 4 (below LoginDelay, 800 in @cfg line 5: refused)",
         "",
         {}},
        {"signed port",
         "Service = -1\n",
         "",
         kUsers,
         {},
         false,
         bad + "[config].SERVICE='-1' in @cfg line 4",
         "",
         {}},
        {"-s with a bad family suffix",
         "",
         "",
         kUsers,
         {"-s", "0/5"},
         false,
         "Bad service for -s: '0/5' (the suffix that chooses the address families is /4, /6 or /46)",
         "",
         {}},
        {"-s with text after the port",
         "",
         "",
         kUsers,
         {"-s", "8471x"},
         false,
         "Bad service for -s: '8471x' (neither a port number nor a service name the system knows)",
         "",
         {}},
        // Temporary data sources: on by default, with a warning; off without one.
        {"TmpDsn by default", "", "", kUsers, {}, true, tmp_dsn_on, "", {}},
        {"TmpDsn = local", "TmpDsn = local\n", "", kUsers, {}, true, "", "temporary data sources are on", {}},
        {"TmpDsn = no",
         "TmpDsn = no\n",
         "",
         kUsers,
         {},
         true,
         "",
         "temporary data sources are on",
         [&database](const std::string& address) {
             wire::Session session;
             ASSERT_TRUE(session.open(address, {})) << session.error();
             ASSERT_EQ(vrex_test::set_tmp_dsn(session, database.address()), wire::RC_SUCCESS);
             EXPECT_EQ(session.connect("~$", "", ""), wire::RC_ERROR);
         }},
    };
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.what);
        vrex_test::TempDir dir("guards");
        // A database key file and a passwords file of the data source's own, as real trees have.
        const std::string key = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\n";
        ASSERT_EQ(mkdir(dir.file("etc").c_str(), 0700), 0);
        chmod(dir.write("etc/db.key", key).c_str(), 0600);
        chmod(dir.write("etc/own.pswd", "").c_str(), 0600);
        chmod(dir.write("etc/shop.users", kUsers).c_str(), 0600);
        ASSERT_EQ(symlink(dir.file("etc/shop.users").c_str(), dir.file("etc/log.link").c_str()), 0);
        vrex_test::EnvGuard env;
        env.set("ZV_DBKEYFILE", dir.file("etc/db.key").c_str());
        vrex_test::VrexodbcdSetup setup;
        setup.binary = VREXODBCD_PATH;
        setup.config = with_files(kBaseConfig + c.config, dir);
        setup.dsn = with_files(dsn_base + c.dsn_extra, dir);
        setup.users = c.users;
        for (const std::string& arg : c.args)
            setup.args.push_back(with_files(arg, dir));
        vrex_test::ChildProcess process;
        int port = 0, http_port = 0;
        bool started = vrex_test::start_vrexodbcd(dir, setup, process, &port, &http_port);
        EXPECT_EQ(started, c.starts);
        if (started && c.holds)
            c.holds("127.0.0.1:" + std::to_string(port));
        if (started) {
            EXPECT_NE(process.stop(), -1);
        } else {
            int status = process.wait_exit();
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        }
        const std::string err = read_file(dir.file("stderr"));
        EXPECT_TRUE(has(err, with_files(c.message, dir))) << with_files(c.message, dir) << "\n" << err;
        if (!c.absent.empty()) {
            EXPECT_FALSE(has(err, c.absent)) << err;
        }
        // Whatever was wrong, the server's own files are as they were written.
        const std::pair<const char*, std::string> files[] = {
            {"etc/odbc.cfg", setup.config}, {"etc/odbc.dsn", setup.dsn}, {"etc/odbc.user", setup.users},
            {"etc/odbc.pswd", ""},          {"etc/db.key", key},         {"etc/own.pswd", ""},
            {"etc/shop.users", kUsers}};
        for (const auto& [name, text] : files)
            EXPECT_EQ(read_file(dir.file(name)), text) << name;
    }
}

} // namespace
