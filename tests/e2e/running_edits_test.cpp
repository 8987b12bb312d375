// vrexodbcd as a real process whose files are edited while it runs: an emptied configuration, a
// guard section deleted and a file rewritten in place over and over never let in a peer the
// guards in force refuse, and SIGHUP takes the files as they are (an empty one never); SIGHUP
// applies the limits the listener holds, and the status page the access rules in force; a
// switched -c link is followed, with the other files taken beside the link; users without a
// password are warned about, also in a data source's own user file and when an edit adds one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e/odbc_server.h"
#include "e2e/running_edit_helpers.h"
#include "e2e/session_helpers.h"
#include "wireclient/wire_session.h"

namespace {

using vrex_test::fred_login;
using vrex_test::hang_up;
using vrex_test::has;
using vrex_test::let_in;
using vrex_test::OdbcServer;

const std::string kGuards = "[Access]\nAllow = ALL\nDeny = 127.0.0.9\n[Encryption]\nOn = ALL\n";

struct DroppedGuard {
    const char* what;
    std::string edited;    // the main file after the edit (@base: the fixture's lines)
    std::string reason;    // logged once the edit is read
    bool denied_after_hup; // 127.0.0.9 still refused once SIGHUP took the files
    int fred_after_hup;    // fred_login once SIGHUP took the files
};

TEST(RunningEdits, AGuardDroppedByAnEditNeverCountsUnseen) {
    const std::vector<DroppedGuard> cases = {
        {"emptied", "", "No [config] section in @cfg: an empty or cut-short file is never taken", true, -1},
        {"[Access] deleted", "@base[Encryption]\nOn = ALL\n",
         "The [Access] rules in force since the start (or the last SIGHUP) are gone", false, 1},
        {"[Encryption] deleted", "@base[Access]\nAllow = ALL\nDeny = 127.0.0.9\n",
         "The [Encryption] rules in force since the start (or the last SIGHUP) are gone", true, 0},
    };
    for (const DroppedGuard& c : cases) {
        SCOPED_TRACE(c.what);
        OdbcServer server;
        ASSERT_TRUE(server.start(kGuards));
        ASSERT_FALSE(let_in(server, "127.0.0.9"));
        ASSERT_EQ(fred_login(server), 1) << server.log();
        std::string edited = c.edited;
        if (edited.rfind("@base", 0) == 0)
            edited.replace(0, 5, server.base_config());
        server.rewrite("etc/odbc.cfg", edited);
        // Until SIGHUP nobody gets in: neither the peer denied, nor a session in plain.
        EXPECT_FALSE(let_in(server, "127.0.0.9"));
        EXPECT_EQ(fred_login(server), -1);
        std::string reason = c.reason;
        if (size_t at = reason.find("@cfg"); at != std::string::npos)
            reason.replace(at, 4, server.file("etc/odbc.cfg"));
        EXPECT_TRUE(has(server.log(), reason)) << server.log();
        EXPECT_TRUE(has(server.log(), "Connection refused: the configuration files are invalid"))
            << server.log();

        ASSERT_TRUE(hang_up(server)) << server.log();
        EXPECT_EQ(!let_in(server, "127.0.0.9"), c.denied_after_hup);
        EXPECT_EQ(fred_login(server), c.fred_after_hup);
        EXPECT_NE(server.process().stop(), -1);
    }
}

// The same valid file written in place again and again (truncated, then written): a connection
// never finds it empty or cut short, so the denied peer never gets in.
TEST(RunningEdits, AFileRewrittenInPlaceNeverLetsADeniedPeerIn) {
    OdbcServer server;
    ASSERT_TRUE(server.start(kGuards));
    const std::string path = server.file("etc/odbc.cfg");
    const std::string text = server.base_config() + kGuards;
    std::atomic<bool> done{false};
    std::atomic<int> rewrites{0};
    std::thread writer([&] {
        while (!done) {
            int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
            if (fd < 0)
                break;
            // A writer that takes a moment between the truncation and its text.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            close(fd);
            if (!written)
                break;
            ++rewrites;
        }
    });
    int got_in = 0;
    for (int i = 0; i < 30; ++i)
        if (let_in(server, "127.0.0.9"))
            ++got_in;
    done = true;
    writer.join();
    EXPECT_GT(rewrites.load(), 30);
    EXPECT_EQ(got_in, 0);
    // Once the file stands still, the edit (the same text) is taken, and the guards hold.
    EXPECT_FALSE(let_in(server, "127.0.0.9"));
    EXPECT_EQ(fred_login(server), 1);
}

// MaxClients and the login delays are the listener's: an edit of them counts once SIGHUP reads it.
TEST(RunningEdits, SighupAppliesTheListenersLimits) {
    OdbcServer server;
    ASSERT_TRUE(server.start("LoginTimeout = 0\n"));
    server.rewrite("etc/odbc.cfg",
                   server.base_config() +
                       "LoginTimeout = 0\nMaxClients = 1\nMaxLoginsPerPeer = 4\nLoginFailuresFree = 0\n"
                       "LoginDelay = 60000\nLoginDelayMax = 60000\n");
    ASSERT_TRUE(hang_up(server)) << server.log();
    EXPECT_TRUE(has(server.log(), "MaxClients (1)")) << server.log();
    wire::Session held;
    ASSERT_TRUE(held.open(server.address(), {})) << held.error();
    EXPECT_FALSE(let_in(server, "127.0.0.1"));
    EXPECT_TRUE(vrex_test::eventually([&] {
        return has(server.log(), "Too many client handlers (limit 1)");
    })) << server.log();
    // The first attempt waits the delay now: a client that leaves during it is told apart.
    wire::Writer w;
    w.str("Shop");
    w.str("fred");
    w.str("wrong");
    ASSERT_TRUE(held.send_request(wire::MSG_CONNECT, w.bytes())) << held.error();
    held.close();
    EXPECT_TRUE(vrex_test::eventually([&] {
        return has(server.log(), "Client 127.0.0.1 left during its login delay");
    })) << server.log();
}

// -c names a file through a link to the release folder: switched to another, the next connection
// reads the new folder's files, the data-source and user files beside the link as given.
TEST(RunningEdits, ASwitchedConfigurationLinkIsFollowed) {
    OdbcServer server;
    ASSERT_EQ(symlink(server.file("etc").c_str(), server.file("current").c_str()), 0);
    ASSERT_TRUE(server.start("", {"-c", server.file("current/odbc.cfg")}));
    ASSERT_TRUE(let_in(server, "127.0.0.9"));
    ASSERT_EQ(fred_login(server), 0);

    ASSERT_EQ(mkdir(server.file("next").c_str(), 0700), 0);
    server.rewrite("next/odbc.cfg", server.base_config() + "[Access]\nAllow = ALL\nDeny = 127.0.0.9\n");
    server.rewrite("next/odbc.dsn", vrex_test::read_file(server.file("etc/odbc.dsn")));
    server.rewrite("next/odbc.user", "[fred]\nPassword = newpw\n");
    server.rewrite("next/odbc.pswd", "");
    ASSERT_EQ(symlink(server.file("next").c_str(), server.file("current.new").c_str()), 0);
    ASSERT_EQ(rename(server.file("current.new").c_str(), server.file("current").c_str()), 0);

    EXPECT_FALSE(let_in(server, "127.0.0.9"));
    EXPECT_EQ(fred_login(server, "newpw"), 0);
    EXPECT_EQ(fred_login(server, "fredpw"), -1);
}

// The status page judges its peers by the [Access] rules the sessions are served on: after an edit
// and SIGHUP, those of the edited file, not the start's.
TEST(RunningEdits, TheStatusPageFollowsTheAccessRulesInForce) {
    OdbcServer server;
    ASSERT_TRUE(server.start("[Access]\nAllow = ALL\n"));
    ASSERT_EQ(server.http_get("/config").rfind("HTTP/1.0 200", 0), 0u);
    server.rewrite("etc/odbc.cfg", server.base_config() + "[Access]\nAllow = ALL\nDeny = 127.0.0.1\n");
    ASSERT_TRUE(hang_up(server)) << server.log();
    EXPECT_FALSE(let_in(server, "127.0.0.1"));
    for (const char* path : {"/config", "/", "/dsn", "/user"})
        EXPECT_EQ(server.http_get(path).rfind("HTTP/1.0 403", 0), 0u) << path << "\n" << server.log();
}

// A user without a password logs in with the empty one: warned about at start also in a data
// source's own user file (whose unknown keys stop the start as the main file's do), and when an
// edit adds one while the server runs.
TEST(RunningEdits, UsersWithoutAPasswordAreWarnedAbout) {
    const std::string own_dsn = "[Own]\nDatabase = @DB@/SHOP\nUserFile = own.user\n";
    {
        OdbcServer server;
        server.before_start([&] { server.rewrite("etc/own.user", "[ann]\n[bob]\nPasword = x\n"); });
        EXPECT_FALSE(server.start("", {}, own_dsn));
        EXPECT_TRUE(has(server.error_output(), "Unsupported configuration item: [BOB].PASWORD in " +
                                                   server.file("etc/own.user") + " line 3 (refused)"))
            << server.error_output();
    }
    OdbcServer server;
    server.before_start([&] { server.rewrite("etc/own.user", "[ann]\nName = Ann\n"); });
    ASSERT_TRUE(server.start("", {}, own_dsn));
    EXPECT_TRUE(has(server.error_output(),
                    "Warning: user [ANN] in " + server.file("etc/own.user") + " line 1 has no password"))
        << server.error_output();

    server.rewrite("etc/odbc.user", OdbcServer::fixture_users() + "[zed]\nName = Zed\n");
    EXPECT_EQ(fred_login(server), 0);
    EXPECT_TRUE(has(server.log(), "Warning: user [ZED] in " + server.file("etc/odbc.user"))) << server.log();
}

// Large data-source and user files (past the size from which a handler finds their sections by an
// index the listener made): users and data sources first, in the middle and last log in, a user
// or data source that is not there does not, and an edit that adds a user at the end counts.
TEST(RunningEdits, LargeFilesFindEveryUserAndDataSourceBeforeAndAfterAnEdit) {
    std::string many_users, many_dsn;
    for (int i = 1; i <= 1500; ++i) {
        many_users += "[user" + std::to_string(i) + "]\nPassword = pw" + std::to_string(i) +
                      "\nName = User number " + std::to_string(i) + "\nGroupList = staff\n\n";
        many_dsn += "[Source" + std::to_string(i) +
                    "]\nDatabase = @DB@/SHOP\nLogin = dbuser\n"
                    "Password = dbpass\nUserList = user" +
                    std::to_string(i) + ", fred\n\n";
    }
    const std::string users = many_users + OdbcServer::fixture_users();
    OdbcServer server;
    ASSERT_TRUE(server.start_files(server.base_config(), many_dsn + OdbcServer::fixture_dsn(), users));
    EXPECT_EQ(fred_login(server), 0) << server.log();
    EXPECT_EQ(vrex_test::login_as(server, "user1", "pw1", "Source1"), 0);
    EXPECT_EQ(vrex_test::login_as(server, "USER750", "pw750", "source750"), 0);
    EXPECT_EQ(vrex_test::login_as(server, "user1500", "pw1500", "Source1500"), 0);
    EXPECT_EQ(vrex_test::login_as(server, "user750", "pw750", "Source751"), -1);
    EXPECT_EQ(vrex_test::login_as(server, "user1501", "pw1501", "Source1"), -1);
    EXPECT_EQ(fred_login(server, "fredpw", "Source1501"), -1);

    server.rewrite("etc/odbc.user", users + "[zed]\nPassword = zedpw\n");
    EXPECT_EQ(vrex_test::login_as(server, "zed", "zedpw", "Source1"), -1) << "zed is on no user list";
    server.rewrite("etc/odbc.user", users + "[zed]\nPassword = zedpw\n[user1501]\nPassword = pw1501\n");
    EXPECT_TRUE(vrex_test::eventually([&] { return fred_login(server) == 0; }));
    EXPECT_EQ(vrex_test::login_as(server, "user1501", "pw1501", "Shop"), 0) << server.log();
    EXPECT_EQ(vrex_test::login_as(server, "user1500", "pw1500", "Source1500"), 0);
}

} // namespace
