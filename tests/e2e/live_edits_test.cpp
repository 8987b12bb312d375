// vrexodbcd as a real process whose files are written while it serves: a file its writer still
// holds open is never served, however long the writer pauses, and no connection waits for it; a
// file newly named while still being written is told once; an edit that turns temporary data
// sources on counts only at SIGHUP, and an edit taken says what changed and what a start warns
// about; a key file or a settle time that cannot be used is refused without holding anything up;
// a file over the size limit is refused unread.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "e2e/odbc_server.h"
#include "e2e/running_edit_helpers.h"
#include "e2e/session_helpers.h"
#include "platform/ini.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

using vrex_test::fred_login;
using vrex_test::hang_up;
using vrex_test::has;
using vrex_test::HeldWriter;
using vrex_test::let_in;
using vrex_test::lines_with;
using vrex_test::login_as;
using vrex_test::OdbcServer;

using Served = std::function<bool(const OdbcServer&)>;

struct HeldEdit {
    const char* what;
    std::string file;                                      // edited in place
    std::string start_main, start_dsn;                     // the start's main lines and data sources
    std::function<std::string(const OdbcServer&)> written; // the edit, whole
    std::string cut;                                       // the edit stops before this, held open
    Served old_kept;                                       // served as the files before the edit
    Served new_kept;                                       // served as the edit says
};

// A writer that stops half-way (before the line that shuts a client out) and pauses: no settle
// time at all, so a pause of any length (3 s, 10 s, ...) outlasts it. Neither the peer the edit
// denies nor the user the edit leaves out is ever served on the part; the files before the edit
// hold until the writer closes the file, and then the edit counts at once.
TEST(LiveEdits, AFileItsWriterHoldsOpenIsNeverServed) {
    vrex_test::EnvGuard env;
    env.set("VREXODBCD_SETTLE_MS", "0");
    const std::vector<HeldEdit> cases = {
        {"main file cut before Deny", "etc/odbc.cfg", "[Access]\nAllow = ALL\nDeny = 127.0.0.9\n", "",
         [](const OdbcServer& s) {
             return s.base_config() + "[Access]\nAllow = ALL\nDeny = 127.0.0.9\nDeny = 127.0.0.8\n";
         },
         "Deny = 127.0.0.9",
         [](const OdbcServer& s) { return !let_in(s, "127.0.0.9") && let_in(s, "127.0.0.8"); },
         [](const OdbcServer& s) { return !let_in(s, "127.0.0.9") && !let_in(s, "127.0.0.8"); }},
        {"data source cut before UserList", "etc/odbc.dsn", "", "UserList = fred\n",
         [](const OdbcServer& s) {
             std::string dsn = vrex_test::read_file(s.file("etc/odbc.dsn"));
             return dsn.replace(dsn.find("UserList = fred"), 15, "UserList = anne");
         },
         "UserList = anne",
         [](const OdbcServer& s) { return fred_login(s) == 0 && login_as(s, "anne", "annepw") == -1; },
         [](const OdbcServer& s) { return fred_login(s) == -1 && login_as(s, "anne", "annepw") == 0; }},
    };
    for (const HeldEdit& c : cases) {
        SCOPED_TRACE(c.what);
        OdbcServer server;
        ASSERT_TRUE(server.start(c.start_main, {}, c.start_dsn));
        ASSERT_TRUE(c.old_kept(server)) << server.log();
        const std::string text = c.written(server);
        const size_t cut = text.find(c.cut);
        ASSERT_NE(cut, std::string::npos);
        HeldWriter writer(server.file(c.file), O_TRUNC);
        ASSERT_TRUE(writer.Write(text.substr(0, cut)));
        for (int round = 0; round < 3; ++round)
            EXPECT_TRUE(c.old_kept(server)) << round << "\n" << server.log();
        // Said once, naming the file, however many connections came.
        EXPECT_EQ(
            lines_with(server.log(), "The configuration file '" + server.file(c.file) + "' is being written")
                .size(),
            1u)
            << server.log();
        ASSERT_TRUE(writer.Write(text.substr(cut)));
        EXPECT_TRUE(c.old_kept(server)) << server.log();
        writer.Close();
        EXPECT_TRUE(c.new_kept(server)) << vrex_test::read_file(server.file(c.file)) << server.log();
    }
}

// A file that an edit newly names while it is still being written: said once that it is being
// written, never a failure to open it at each connection; served once its writer has closed it.
TEST(LiveEdits, ANewlyNamedFileStillBeingWrittenIsToldOnce) {
    OdbcServer server;
    ASSERT_TRUE(server.start());
    const std::string users = server.file("etc/orders.user");
    HeldWriter writer(users, O_CREAT | O_EXCL);
    ASSERT_TRUE(writer.Write("[olga]\n"));
    server.rewrite("etc/odbc.dsn", vrex_test::read_file(server.file("etc/odbc.dsn")) +
                                       "[Orders]\nDatabase = " + server.database().address() +
                                       "/SHOP\nLogin = dbuser\nPassword = dbpass\nUserFile = orders.user\n");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(fred_login(server), 0);
    EXPECT_EQ(login_as(server, "olga", "olgapw", "Orders"), -1);
    EXPECT_TRUE(lines_with(server.log(), "Failed to open configuration file '" + users).empty())
        << server.log();
    EXPECT_EQ(lines_with(server.log(), "The configuration file '" + users + "' is being written").size(), 1u)
        << server.log();
    ASSERT_TRUE(writer.Write("Password = olgapw\n"));
    writer.Close();
    EXPECT_EQ(login_as(server, "olga", "olgapw", "Orders"), 0) << server.log();
}

// TmpDsn = no is a guard as [Access] is: an edit that drops it refuses every connection until
// SIGHUP takes the files as they are. An edit taken names the files it changed and warns as a
// start does.
TEST(LiveEdits, TemporaryDataSourcesTurnedOnByAnEditCountOnlyAtSighup) {
    const std::string warning = "Warning: temporary data sources are on";
    OdbcServer server;
    ASSERT_TRUE(server.start("TmpDsn = no\n"));
    ASSERT_EQ(fred_login(server), 0);
    server.rewrite("etc/odbc.cfg", server.base_config());
    EXPECT_EQ(fred_login(server), -1);
    EXPECT_TRUE(has(server.log(), "TmpDsn = no in force since the start (or the last SIGHUP) is gone from " +
                                      server.file("etc/odbc.cfg")))
        << server.log();
    EXPECT_TRUE(lines_with(server.log(), warning).empty()) << server.log();

    ASSERT_TRUE(hang_up(server)) << server.log();
    EXPECT_EQ(fred_login(server), 0);
    EXPECT_EQ(lines_with(server.log(), warning).size(), 1u) << server.log();

    server.rewrite("etc/odbc.user", OdbcServer::fixture_users() + "[zed]\nName = Zed\n");
    EXPECT_EQ(fred_login(server), 0);
    EXPECT_TRUE(
        has(server.log(), "The configuration files were edited (" + server.file("etc/odbc.user") + ")"))
        << server.log();
    EXPECT_EQ(lines_with(server.log(), warning).size(), 2u) << server.log();
}

// The database key file opened as the other files are: a FIFO in its place stops the start with
// the reason, and after SIGHUP is refused while the listener goes on answering; a key file put
// right counts as an edit.
TEST(LiveEdits, AKeyFileThatIsNoRegularFileHoldsNothingUp) {
    vrex_test::TempDir keys("keys");
    const std::string key = keys.file("db.key");
    const std::string keyed = "[Keyed]\nDatabase = @DB@/SHOP\nLogin = dbuser\nPassKey = shop_pw\n";
    vrex_test::EnvGuard env;
    env.set("ZV_DBKEYFILE", key.c_str());
    const std::string refusal = "Failed to open configuration file '" + key + "': not a regular file";
    {
        ASSERT_EQ(mkfifo(key.c_str(), 0600), 0);
        OdbcServer server;
        EXPECT_FALSE(server.start("", {}, keyed));
        EXPECT_TRUE(has(server.error_output(), refusal)) << server.error_output();
        ASSERT_EQ(unlink(key.c_str()), 0);
    }
    chmod(keys.write("db.key", std::string(64, 'a') + "\n").c_str(), 0600);
    OdbcServer server;
    ASSERT_TRUE(server.start("", {}, keyed));
    ASSERT_EQ(fred_login(server), 0);
    ASSERT_EQ(unlink(key.c_str()), 0);
    ASSERT_EQ(mkfifo(key.c_str(), 0600), 0);
    ASSERT_TRUE(hang_up(server)) << server.log();
    EXPECT_TRUE(has(server.log(), refusal)) << server.log();
    EXPECT_TRUE(vrex_test::refused_from("127.0.0.1", server.port()));
    ASSERT_EQ(unlink(key.c_str()), 0);
    chmod(keys.write("db.key", std::string(64, 'b') + "\n").c_str(), 0600);
    EXPECT_EQ(fred_login(server), 0) << server.log();
}

// Six connections that come together while a file keeps changing (written by a writer that holds
// it, then touched), with a settle time of a minute: each is answered on the files checked
// before, none waits behind the file or behind another's wait.
TEST(LiveEdits, ConnectionsNeverWaitForAChangingFile) {
    vrex_test::EnvGuard env;
    env.set("VREXODBCD_SETTLE_MS", "60000");
    OdbcServer server;
    ASSERT_TRUE(server.start());
    const std::string users = server.file("etc/odbc.user");
    std::vector<int> sockets;
    {
        HeldWriter writer(users, O_APPEND);
        for (int i = 0; i < 6; ++i) {
            ASSERT_TRUE(writer.Write("[zed" + std::to_string(i) + "]\nPassword = zedpw\n"));
            ASSERT_EQ(utimensat(AT_FDCWD, users.c_str(), nullptr, 0), 0);
            sockets.push_back(vrex_test::connect_from("127.0.0.1", server.port()));
        }
        // A listener held up by the file answers none of them within the bound.
        for (int socket : sockets) {
            timeval bound{5, 0};
            setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
            wire::Session session;
            EXPECT_TRUE(session.open_socket(socket, {})) << server.log();
        }
    }
    // Closed, the edit counts at once: the settle time is only for files no lease can tell of.
    EXPECT_EQ(fred_login(server), 0);
    EXPECT_TRUE(has(server.log(), "The configuration files were edited (" + users + ")")) << server.log();
}

// Bytes the process has read through read calls (/proc/pid/io rchar).
long long bytes_read(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long long value = -1;
    while (in >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

// A file over the size limit, renamed into place: refused by its size, and not read.
TEST(LiveEdits, AFileOverTheLimitIsRefusedUnread) {
    OdbcServer server;
    ASSERT_TRUE(server.start());
    const std::string big = server.file("etc/big.user");
    int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, Ini::MAX_FILE + 1), 0);
    ::close(fd);
    ASSERT_EQ(rename(big.c_str(), server.file("etc/odbc.user").c_str()), 0);
    const long long before = bytes_read(server.process().pid());
    ASSERT_GE(before, 0);
    EXPECT_EQ(fred_login(server), -1);
    EXPECT_LT(bytes_read(server.process().pid()) - before, 1024 * 1024);
    EXPECT_TRUE(has(server.log(), "Failed to open configuration file '" + server.file("etc/odbc.user") +
                                      "': larger than 64 MB, not read (refused)"))
        << server.log();
}

// A settle time that is no number of 0 to 60000 ms stops the start, naming it.
TEST(LiveEdits, ABadSettleTimeStopsTheStart) {
    for (const char* value : {"60001", "-1", "abc"}) {
        SCOPED_TRACE(value);
        vrex_test::EnvGuard env;
        env.set("VREXODBCD_SETTLE_MS", value);
        OdbcServer server;
        EXPECT_FALSE(server.start());
        EXPECT_TRUE(has(server.error_output(),
                        "Bad VREXODBCD_SETTLE_MS in the environment: '" + std::string(value) + "'"))
            << server.error_output();
    }
}

} // namespace
