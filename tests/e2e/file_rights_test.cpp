// vrexodbcd's files that others may write (or whose folder, or the target folder of any link the
// system follows, every user may write), or that are no regular file: each stops the start,
// naming the file and its mode; one made writable while the server runs refuses the next
// connection with the reason in the log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "e2e/odbc_server.h"
#include "e2e/session_helpers.h"
#include "wireclient/wire_session.h"

namespace {

using vrex_test::has;
using vrex_test::OdbcServer;

// One row of the table: prepare changes the files of a server that has not started yet, and
// message is the text its error output must then hold.
struct RightsCase {
    const char* what;
    std::function<bool(const OdbcServer&)> prepare; // false: the case could not be set up
    std::string message;                            // @etc stands for the etc folder
};

// Sets the mode with chmod, which the umask does not touch, so the file ends up with exactly the
// bits the expected message quotes. The name may also be a folder, as "etc" is below.
bool mode_of(const OdbcServer& server, const char* name, mode_t mode) {
    return chmod(server.file(name).c_str(), mode) == 0;
}

// The old file has to go first, since mkfifo and symlink both fail with EEXIST on a path that
// exists. make follows the system call convention: 0 is success.
bool replaced_by(const OdbcServer& server, const char* name, const std::function<int(const char*)>& make) {
    const std::string path = server.file(name);
    return unlink(path.c_str()) == 0 && make(path.c_str()) == 0;
}

// Each case gets a server and files of its own, so the rights changed for one cannot be what stops
// the next.
TEST(FileRights, AFileOthersMayWriteOrNoRegularFileStopsTheStart) {
    const std::vector<RightsCase> cases = {
        {"odbc.cfg for every user", [](const OdbcServer& s) { return mode_of(s, "etc/odbc.cfg", 0666); },
         "'@etc/odbc.cfg' may be written by every user (mode 0666)"},
        {"odbc.dsn for its group", [](const OdbcServer& s) { return mode_of(s, "etc/odbc.dsn", 0620); },
         "'@etc/odbc.dsn' may be written by its group (mode 0620)"},
        {"odbc.user for every user", [](const OdbcServer& s) { return mode_of(s, "etc/odbc.user", 0602); },
         "'@etc/odbc.user' may be written by every user (mode 0602)"},
        {"odbc.pswd for every user", [](const OdbcServer& s) { return mode_of(s, "etc/odbc.pswd", 0666); },
         "'@etc/odbc.pswd' may be written by every user (mode 0666)"},
        {"the folder for every user", [](const OdbcServer& s) { return mode_of(s, "etc", 0777); },
         "The folder @etc of '@etc/odbc.cfg' may be written by every user (mode 0777, no sticky bit)"},
        {"odbc.dsn a link into a folder for every user",
         [](const OdbcServer& s) {
             const std::string open = s.file("open");
             // mkdir's mode is cut by the umask (0777 under 022 gives 0755), so chmod sets the
             // open bits afterwards. The file itself is moved with its mode unchanged and etc
             // stays as it was, which leaves the link target's folder as the only thing to object
             // to.
             return mkdir(open.c_str(), 0700) == 0 && chmod(open.c_str(), 0777) == 0 &&
                    rename(s.file("etc/odbc.dsn").c_str(), s.file("open/odbc.dsn").c_str()) == 0 &&
                    symlink(s.file("open/odbc.dsn").c_str(), s.file("etc/odbc.dsn").c_str()) == 0;
         },
         "The folder @open of '@open/odbc.dsn' (where the link '@etc/odbc.dsn' leads) may be written by "
         "every "
         "user (mode 0777, no sticky bit)"},
        // As many links as the system follows (40): the folder the last one leads into counts too.
        {"odbc.dsn 40 links from a folder for every user",
         [](const OdbcServer& s) {
             const std::string open = s.file("open");
             if (mkdir(open.c_str(), 0700) != 0 || chmod(open.c_str(), 0777) != 0 ||
                 rename(s.file("etc/odbc.dsn").c_str(), s.file("open/odbc.dsn").c_str()) != 0)
                 return false;
             std::string target = s.file("open/odbc.dsn");
             // Built from the far end: link39 points to open/odbc.dsn, link38 to link39, and so on
             // down to link1. With etc/odbc.dsn pointing to link1 that makes 39 + 1 = 40 links;
             // one more and the system would give up with ELOOP instead of reaching the file.
             for (int link = 39; link >= 1; --link) {
                 const std::string at = s.file("etc/link" + std::to_string(link));
                 if (symlink(target.c_str(), at.c_str()) != 0)
                     return false;
                 target = at;
             }
             return symlink(target.c_str(), s.file("etc/odbc.dsn").c_str()) == 0;
         },
         "The folder @open of '@open/odbc.dsn' (where the link '@etc/odbc.dsn' leads) may be written by "
         "every user (mode 0777, no sticky bit)"},
        {"a FIFO as odbc.pswd",
         [](const OdbcServer& s) {
             // Mode 0600 gives no cause for a complaint about rights, so the kind of file must be
             // the reason. A plain blocking open for reading would wait here until some process
             // opened the FIFO for writing.
             return replaced_by(s, "etc/odbc.pswd", [](const char* p) { return mkfifo(p, 0600); });
         },
         "Failed to open configuration file '@etc/odbc.pswd': not a regular file"},
        {"/dev/zero as odbc.pswd",
         [](const OdbcServer& s) {
             // A device reached through a link: reading it to its end would never finish, so it
             // has to be refused by its kind.
             return replaced_by(s, "etc/odbc.pswd", [](const char* p) { return symlink("/dev/zero", p); });
         },
         "Failed to open configuration file '@etc/odbc.pswd': not a regular file"},
    };
    for (const RightsCase& c : cases) {
        SCOPED_TRACE(c.what);
        OdbcServer server;
        bool prepared = false;
        // The preparation runs inside start(), so its result is kept in a variable and looked at
        // afterwards. It stays false if the hook never ran, and a start that failed for lack of a
        // set-up does not pass as a refusal.
        server.before_start([&] { prepared = c.prepare(server); });
        EXPECT_FALSE(server.start());
        ASSERT_TRUE(prepared);
        // The server must end by itself with status 1; death by a signal fails the check too.
        const int status = server.process().wait_exit();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        std::string message = c.message;
        // Puts the real paths in for each @etc and @open, however often they occur; the + 1 covers
        // the @ sign. The search starts again from the front each time, so it ends only if the
        // path put in does not itself contain the token.
        for (const char* folder : {"etc", "open"})
            for (size_t at; (at = message.find(std::string("@") + folder)) != std::string::npos;)
                message.replace(at, std::strlen(folder) + 1, server.file(folder));
        EXPECT_TRUE(has(server.error_output(), message)) << message << "\n" << server.error_output();
        EXPECT_TRUE(has(server.error_output(), "Invalid configuration - terminating"))
            << server.error_output();
    }
}

TEST(FileRights, AFileMadeWritableWhileRunningRefusesTheNextConnection) {
    OdbcServer server;
    ASSERT_TRUE(server.start());
    {
        // Shows that the login works on the untouched files, so the later refusal can only come
        // from the changed mode. The session closes with this block.
        wire::Session session;
        ASSERT_TRUE(session.open(server.address(), {})) << session.error();
        ASSERT_EQ(session.connect("Shop", "fred", "fredpw"), wire::RC_SUCCESS);
    }
    // Only the mode changes here, not a byte of the content.
    ASSERT_EQ(chmod(server.file("etc/odbc.user").c_str(), 0666), 0);
    wire::Session session;
    // The refusal may show at either step, in the opening or in the login, so the test asks only
    // that the two do not both succeed.
    EXPECT_FALSE(session.open(server.address(), {}) &&
                 session.connect("Shop", "fred", "fredpw") == wire::RC_SUCCESS);
    const std::string reason =
        "'" + server.file("etc/odbc.user") + "' may be written by every user (mode 0666)";
    // The log is written by another process and may lag behind what the client sees, hence the
    // repeated look.
    EXPECT_TRUE(vrex_test::eventually([&] { return has(server.log(), reason); })) << server.log();
    EXPECT_TRUE(has(server.log(), "Connection refused: the configuration files are invalid")) << server.log();
}

} // namespace
