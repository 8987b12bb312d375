// What a real vrexodbcd logs about its data-source and key files: each problem once at start and
// once in each connection it touches, where every connection reads the files afresh: a database
// key file that cannot be used (for a data source's PassKey and for a user's), a data source's bad
// value, unknown key and missing Database line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e/odbc_server.h"
#include "e2e/session_helpers.h"
#include "support/env_guard.h"

namespace {

using vrex_test::eventually;
using vrex_test::OdbcServer;

// The number of lines of text that contain part.
size_t count_lines_with(const std::string& text, const std::string& part) {
    return vrex_test::lines_with(text, part).size();
}

// What the log gained while one session tried to log in to dsn and ended: up to its handler's
// last line (the level D1 the test sets writes one when the connection is done).
std::string one_connection(OdbcServer& server, const std::string& dsn, const std::string& user,
                           const std::string& password) {
    const size_t before = server.log().size();
    {
        wire::Session session;
        EXPECT_TRUE(session.open(server.address(), {})) << session.error();
        EXPECT_NE(session.connect(dsn, user, password), wire::RC_SUCCESS) << dsn << " " << user;
    }
    std::string gained;
    EXPECT_TRUE(eventually([&] {
        gained = server.log().substr(before);
        return gained.find("D1: Completed 127.0.0.1:") != std::string::npos;
    })) << gained;
    return gained;
}

TEST(ConnectionMessages, EachDataSourceAndKeyFileProblemIsLoggedOncePerConnection) {
    vrex_test::TempDir dir("messages");
    const std::string missing = dir.file("no-such-key");
    const std::string garbled = dir.write("garbled.key", "not a key\n");
    // Private, as a key file is: one every user may read gets a note of its own at start.
    chmod(garbled.c_str(), 0600);
    // Values well formed for the passwords file, which only a usable key could decrypt.
    const std::string pswd =
        "shop_pw: $b1|" + std::string(32, '0') + "\nkate_pw: $b1|" + std::string(32, '1') + "\n";
    const std::string dsn =
        "[Keyed]\nDatabase = @DB@/SHOP\nLogin = dbuser\nPassKey = shop_pw\n"
        "[Odd]\nDatabase = @DB@/SHOP\nLogin = dbuser\nPassword = nopw\nUseDouble = maybe\n"
        "[Nodb]\nLogin = dbuser\n";
    struct Key {
        const std::string* file;
        std::string problem; // what the log says is wrong with it, the file named
    };
    const Key keys[] = {
        {&missing, "unable to open " + missing + ": No such file or directory"},
        {&garbled, garbled + " does not hold a key of 64 hexadecimal digits"},
    };
    struct Connection {
        std::string dsn;
        std::string user;
        std::string password;
        std::vector<std::string> once; // each on one line of the connection's part of the log
    };
    for (const Key& key : keys) {
        SCOPED_TRACE(*key.file);
        vrex_test::EnvGuard env;
        env.set("ZV_DBKEYFILE", key.file->c_str());
        OdbcServer server;
        ASSERT_TRUE(server.start("LogFlags = D1\n", {}, dsn));
        // The start names the key file once, with what is wrong with it.
        EXPECT_EQ(count_lines_with(server.log(), *key.file), 1u) << server.log();
        EXPECT_EQ(count_lines_with(server.log(), key.problem), 1u) << server.log();
        server.rewrite("etc/odbc.pswd", pswd);
        server.rewrite("etc/odbc.user",
                       vrex_test::read_file(VREX_SOURCE_DIR "/tests/fixtures/e2e/odbc.user") +
                           "[kate]\nPassKey = kate_pw\nGroupList = shop\n");
        // The edit is taken at the next connection, which logs what a start warns about: the
        // connections counted come after it.
        one_connection(server, "Nodb", "fred", "fredpw");
        const Connection connections[] = {
            {"Keyed", "fred", "fredpw", {key.problem}},
            {"Shop", "kate", "katepw", {key.problem}},
            {"Odd", "fred", "fredpw", {"Bad configuration value: [Odd].USEDOUBLE='maybe'"}},
            {"Nodb", "fred", "fredpw", {"no Database line in the data-source file"}},
        };
        // A later connection reads the files afresh and hears of each problem again.
        for (int round = 0; round < 2; ++round) {
            for (const Connection& c : connections) {
                const std::string gained = one_connection(server, c.dsn, c.user, c.password);
                for (const std::string& message : c.once)
                    EXPECT_EQ(count_lines_with(gained, message), 1u)
                        << c.dsn << " " << c.user << ": " << message << "\n"
                        << gained;
                // The key file is named on one line only, that of the failed login.
                if (c.once.front() == key.problem) {
                    EXPECT_EQ(count_lines_with(gained, *key.file), 1u) << gained;
                }
            }
        }
    }
}

} // namespace
