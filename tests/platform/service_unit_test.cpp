// Unit files in a test folder and status datagrams to a socket of the test's own.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/service_unit.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

// Writes service unit files into a temporary folder and sends status messages to a local datagram
// socket. The functions find their target through VREX_SYSTEMD_DIR and NOTIFY_SOCKET, so each
// variable must be set before the call it steers. One test follows a unit from creation through
// replacement to removal, one feeds input that must be refused without leaving a unit, and one
// sends with the socket variable unset, valid, relative and pointing at nothing.
TEST(PlatformServiceUnit, WriteReplaceRemove) {
    vrex_test::TempDir dir("units");
    vrex_test::EnvGuard env;
    env.set("VREX_SYSTEMD_DIR", dir.path().c_str());
    EXPECT_EQ(platform_unit_dir(), dir.path());

    // Holds the characters that need care in ExecStart. The quote and the backslash get a
    // backslash in front, '%' and '$' are doubled, and the surrounding quotes keep the path with
    // its blank in one piece.
    const char* program = "/opt/my dir/a\"b\\c%d$e/vrexodbcd";
    ASSERT_EQ(platform_unit_write("my_svc", "Vrex Server", program, "VREXODBCD_SERVICE", "vrex"), 0);
    std::string text = vrex_test::read_file(dir.file("my_svc.service"));
    EXPECT_EQ(text,
              "[Unit]\nDescription=Vrex Server\nAfter=network-online.target\n"
              "Wants=network-online.target\n\n[Service]\nType=notify\n"
              "ExecStart=\"/opt/my dir/a\\\"b\\\\c%%d$$e/vrexodbcd\"\n"
              "Environment=\"VREXODBCD_SERVICE=my_svc\"\nUser=vrex\nRestart=on-failure\nKillMode=mixed\n\n"
              "[Install]\nWantedBy=multi-user.target\n");
    struct stat st = {};
    ASSERT_EQ(stat(dir.file("my_svc.service").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    // Returns 1 because the unit already existed; the first write returned 0. The user name also
    // shows that dashes and dots are accepted after the first character.
    EXPECT_EQ(
        platform_unit_write("my_svc", "Vrex Server", "/usr/bin/vrexodbcd", "VREXODBCD_SERVICE", "db-svc.1"),
        1);
    EXPECT_NE(vrex_test::read_file(dir.file("my_svc.service")).find("ExecStart=\"/usr/bin/vrexodbcd\""),
              std::string::npos);
    EXPECT_EQ(access(dir.file("my_svc.service.tmp").c_str(), F_OK), -1);

    EXPECT_EQ(platform_unit_remove("my_svc"), 0);
    EXPECT_EQ(access(dir.file("my_svc.service").c_str(), F_OK), -1);
    EXPECT_EQ(platform_unit_remove("my_svc"), 1);
}

TEST(PlatformServiceUnit, NamesAndTextsThatCannotBeUnits) {
    vrex_test::TempDir dir("units");
    vrex_test::EnvGuard env;
    env.set("VREX_SYSTEMD_DIR", dir.path().c_str());
    // One over the limit; the name of 79 letters below is still valid.
    std::string long_name(80, 'a');
    const char* bad[] = {"", ".hidden", "a/b", "../up", "with blank", long_name.c_str(), nullptr};
    for (const char* name : bad) {
        EXPECT_FALSE(platform_unit_name_valid(name)) << (name ? name : "(null)");
        // The other arguments are valid, so the refusal is due to the name alone.
        EXPECT_EQ(platform_unit_write(name, "d", "/p", "E", "u"), -1);
        EXPECT_EQ(errno, EINVAL);
        EXPECT_EQ(platform_unit_remove(name), -1);
    }
    EXPECT_TRUE(platform_unit_name_valid("VREXODBC"));
    EXPECT_TRUE(platform_unit_name_valid(std::string(79, 'x').c_str()));
    // A newline in the description or the program would start a new line in the unit, in the next
    // case even a new section.
    EXPECT_EQ(platform_unit_write("ok", "two\nlines", "/p", "E", "u"), -1);
    EXPECT_EQ(platform_unit_write("ok", "d", "/p\n[Service]", "E", "u"), -1);
    // A user line that could carry another setting, or no user at all, is refused too.
    std::string long_user(33, 'u');
    const char* bad_users[] = {"", "-opt", "a b", "root\nExecStartPre=/x", "a=b", long_user.c_str(), nullptr};
    for (const char* user : bad_users) {
        EXPECT_FALSE(platform_unit_user_valid(user)) << (user ? user : "(null)");
        EXPECT_EQ(platform_unit_write("ok", "d", "/p", "E", user), -1);
        EXPECT_EQ(errno, EINVAL);
    }
    EXPECT_TRUE(platform_unit_user_valid(std::string(32, 'u').c_str()));
    // Checked while the variable still names this folder: none of the refused writes created the
    // file.
    EXPECT_EQ(access(dir.file("ok.service").c_str(), F_OK), -1);
    // A folder that does not exist.
    env.set("VREX_SYSTEMD_DIR", dir.file("none").c_str());
    // The arguments are valid here, so the error comes from the folder, which the write does not
    // create.
    EXPECT_EQ(platform_unit_write("ok", "d", "/p", "E", "u"), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(PlatformServiceUnit, StatusDatagrams) {
    vrex_test::TempDir dir("notify");
    vrex_test::EnvGuard env;
    env.set("NOTIFY_SOCKET", nullptr);
    // Without the variable nobody is waiting for a status, which gives 1 and not the error value
    // -1.
    EXPECT_EQ(platform_notify("READY=1"), 1);

    int sock = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(sock, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::string path = dir.file("notify");
    // The path must be shorter than the field, because the copy below leaves out the terminator
    // and relies on the zeroed bytes after it.
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    ASSERT_EQ(bind(sock, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr), 0);
    env.set("NOTIFY_SOCKET", path.c_str());
    ASSERT_EQ(platform_notify("READY=1\nSTATUS=running"), 0);
    char buf[64] = {};
    // A local datagram is already queued when the send succeeds, so there is no need to wait, and
    // a lost one fails the test instead of hanging it.
    ssize_t n = recv(sock, buf, sizeof buf - 1, MSG_DONTWAIT);
    // A failed recv gives -1, which must not be turned into a huge unsigned length.
    EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "READY=1\nSTATUS=running");
    close(sock);

    env.set("NOTIFY_SOCKET", "relative/name");
    EXPECT_EQ(platform_notify("READY=1"), -1);
    // An absolute path without a socket behind it is an error, unlike the unset variable.
    env.set("NOTIFY_SOCKET", dir.file("nobody").c_str());
    EXPECT_EQ(platform_notify("READY=1"), -1);
}

} // namespace
