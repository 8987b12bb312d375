// The client library's logons against a real zvdbsrv: both salted forms and the legacy logon,
// refusals -3 and -4, forms the client does not support, an over-long legacy challenge, re-logon
// on the same connection, and credentials from files and from the encrypted form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbclient/conn/server.h"
#include "dbclient/control/client.h"
#include "dbclient/logon/logon.h"
#include "dbproto/logon_response.h"
#include "support/temp_dir.h"
#include "support/zvdbsrv_process.h"

namespace {

const std::string kUsers = std::string(VREX_SOURCE_DIR) + "/tests/fixtures/users/logon.users";

struct LogonServer {
    vrex_test::ZvdbsrvProcess server;
    bool start(int revision, const std::string& challenge = "abc123") {
        return server.start(ZVDBSRV_PATH, {"--users", kUsers, "--capabilities", "0x18", "--revision",
                                           std::to_string(revision), "--challenge", challenge});
    }
    // Opens (or finds) the client's connection; status[0] holds the logon's condition.
    idb_server* open(int32_t* status) {
        return idb__open_connection("127.0.0.1", server.port_text().c_str(), status);
    }
    std::string stopped_log() {
        server.stop();
        return server.log();
    }
};

struct LogonCase {
    const char* name;
    int revision;
    const char* user;
    const char* password;
    int32_t condition;
    const char* server_says; // in the server's trace; null when the server is not asked
};

const LogonCase kCases[] = {
    {"MD5 form", 21, "alice", "secret", 0, "logged on as \"alice\""},
    {"MD5 form, stored key", 21, "bob", "secret", 0, "logged on as \"bob\""},
    {"MD5 form, wrong password", 21, "alice", "Secret", -4, "refused: Password does not match"},
    {"PBKDF2 form", 21, "carol", "secret", 0, "logged on as \"carol\""},
    {"PBKDF2 form, wrong password", 21, "carol", "secreT", -4, "refused: Password does not match"},
    {"empty form", 21, "dave", "whatever", 0, "logged on as \"dave\""},
    {"unknown user", 21, "mallory", "secret", -3, "refused: User name not recognized"},
    {"unsupported one-byte form", 21, "erin", "secret", -4, nullptr},
    {"unsupported long form", 21, "frank", "secret", -4, nullptr},
    {"legacy", 20, "alice", "secret", 0, "logged on as \"alice\""},
    {"legacy, wrong password", 20, "alice", "secrets", -4, "refused: Password does not match"},
    {"legacy, unknown user", 20, "mallory", "secret", -3, "refused: User name not recognized"},
    {"legacy, no plain password on the server", 20, "bob", "secret", -4, "refused: Password does not match"},
};

TEST(LogonClient, FormsAndRefusals) {
    for (const LogonCase& c : kCases) {
        SCOPED_TRACE(c.name);
        LogonServer s;
        ASSERT_TRUE(s.start(c.revision));
        ASSERT_EQ(idb_logon(c.user, c.password), 0);
        int32_t status[10] = {};
        idb_server* conn = s.open(status);
        EXPECT_EQ(status[0], c.condition);
        EXPECT_EQ(status[5], IDB_LOGON_INTRINSIC);
        EXPECT_EQ(conn != nullptr, c.condition == 0);
        if (conn != nullptr)
            idb__server_release(conn);
        std::string log = s.stopped_log();
        if (c.server_says != nullptr) {
            EXPECT_NE(log.find(c.server_says), std::string::npos) << log;
        } else {
            // Step 2 is never sent for a form the client does not support.
            EXPECT_EQ(log.find("3/31"), std::string::npos) << log;
        }
    }
}

TEST(LogonClient, SaltedRequestsOnTheWire) {
    LogonServer s;
    ASSERT_TRUE(s.start(21));
    ASSERT_EQ(idb_logon("alice", "secret"), 0);
    int32_t status[10] = {};
    idb_server* conn = s.open(status);
    ASSERT_NE(conn, nullptr);
    idb__server_release(conn);
    s.server.stop();
    std::vector<std::string> frames = s.server.captured();
    ASSERT_GE(frames.size(), 3u);
    // 3/30, id 1: str "alice"
    EXPECT_EQ(frames[1], "00 00 00 0e 01 00 03 00 1e 00 06 00 61 6c 69 63 65 00");
    // 3/31, id 2: the fields (user and response, 28 bytes) never reach the capture.
    std::string hidden;
    for (int i = 0; i < 28; ++i)
        hidden += " **";
    EXPECT_EQ(frames[2], "00 00 00 22 02 00 03 00 1f 00" + hidden);
}

TEST(LogonClient, LegacyChallengeTooLong) {
    LogonServer s;
    ASSERT_TRUE(s.start(20, std::string(65, 'c')));
    ASSERT_EQ(idb_logon("alice", "secret"), 0);
    int32_t status[10] = {};
    EXPECT_EQ(s.open(status), nullptr);
    EXPECT_EQ(status[0], S_SYSTEM);
    EXPECT_EQ(status[9], 12);
}

// The request that carried the legacy password text is overwritten once the exchange is done: the
// shared message area holds no trace of it (a long password makes the frame outlast the reply that
// follows it in the same area).
TEST(LogonClient, PasswordTextDoesNotStayInTheMessageArea) {
    LogonServer s;
    ASSERT_TRUE(s.start(20));
    const std::string password(200, 'w');
    std::unique_ptr<char[]> text;
    ASSERT_EQ(idb__legacy_cipher("abc123", password.c_str(), &text), 0);
    ASSERT_EQ(idb_logon("alice", password.c_str()), 0);
    int32_t status[10] = {};
    EXPECT_EQ(s.open(status), nullptr);
    EXPECT_EQ(status[0], -4);
    const idb_client* c = idb__get_client(false);
    ASSERT_NE(c, nullptr);
    const std::string area(reinterpret_cast<const char*>(c->shared_area.get()), IDB_SHARED_AREA_SIZE);
    EXPECT_EQ(area.find(std::string(text.get()).substr(100, 32)), std::string::npos);
}

// After idb_logon the same connection logs on again with the new credentials, at either
// revision (the legacy key is made from the challenge again, so the challenge must survive).
TEST(LogonClient, ReLogonOnTheSameConnection) {
    for (int revision : {20, 21}) {
        SCOPED_TRACE(revision);
        LogonServer s;
        ASSERT_TRUE(s.start(revision));
        ASSERT_EQ(idb_logon("alice", "secret"), 0);
        int32_t status[10] = {};
        idb_server* first = s.open(status);
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(idb_logon("alice", "wrong"), 0);
        EXPECT_EQ(s.open(status), nullptr) << "a failed re-logon fails the open";
        EXPECT_EQ(status[0], -4);
        ASSERT_EQ(idb_logon("alice", "secret"), 0);
        idb_server* second = s.open(status);
        EXPECT_EQ(second, first) << "the connection is shared, not made anew";
        EXPECT_EQ(status[0], 0);
        if (second != nullptr)
            idb__server_release(second);
        idb__server_release(first);
        std::string log = s.stopped_log();
        EXPECT_EQ(log.find("conn 2"), std::string::npos) << "one connection only\n" << log;
        std::size_t a = log.find("logged on as \"alice\"");
        std::size_t b = log.find("refused: Password does not match");
        std::size_t c = log.rfind("logged on as \"alice\"");
        EXPECT_TRUE(a < b && b < c && c != std::string::npos) << log;
    }
}

TEST(LogonClient, CredentialsFromFilesAndTheEncryptedForm) {
    vrex_test::TempDir dir("logon");
    // The key file holds the test key 00 01 ... 1f; the form is "secret:" under it, made with
    // openssl enc -aes-256-cbc -nosalt -iv 0.
    std::string key = dir.write("key", "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f\n");
    std::string creds = dir.write("creds", "carol\r\nsecret\r\n");
    std::string enc = dir.write("enc", "$b1|3cb33289aba42a3a13c28174b29dde10\n");
    std::string bad = dir.write("bad", "$b1|f301b744d9bdddad7a4b3cdaf58eccf3\n"); // pad byte 0
    setenv("ZV_DBKEYFILE", key.c_str(), 1);
    LogonServer s;
    ASSERT_TRUE(s.start(21));
    struct {
        std::string user, password;
        int rc;
        const char* server_says;
    } cases[] = {
        {"file:" + creds, "", 0, "logged on as \"carol\""},
        {"alice", "file:" + enc, 0, "logged on as \"alice\""},
        {"alice", "file:" + bad, -1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user + " " + c.password);
        ASSERT_EQ(idb_logon(c.user.c_str(), c.password.c_str()), c.rc);
        if (c.rc != 0)
            continue;
        int32_t status[10] = {};
        idb_server* conn = s.open(status);
        ASSERT_NE(conn, nullptr);
        EXPECT_EQ(status[0], 0);
        idb__server_release(conn);
    }
    unsetenv("ZV_DBKEYFILE");
    std::string log = s.stopped_log();
    for (const auto& c : cases) {
        if (c.server_says != nullptr) {
            EXPECT_NE(log.find(c.server_says), std::string::npos) << log;
        }
    }
}

} // namespace
