// zvdbsrv's logon and audit requests in-process: the secret spans left out of captures, checks
// against the user list with vectors from Python's hashlib and OpenSSL's DES, and a bounded fuzz
// loop over malformed request bodies.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "dbproto/secrets.h"
#include "zvdbsrv/logon.h"
#include "zvdbsrv/session.h"
#include "zvdbsrv/state.h"

namespace {

const char* kUserList = "alice password secret\n"
                        "carol pbkdf2 0102030405060708 1000 4bedfd8acf389e1479e15d99a0af7a501f5532e3\n";

TEST(LogonServer, SecretSpans) {
    struct {
        std::vector<uint8_t> body;
        uint32_t order;
        bool secret;
        std::size_t from, to;
    } cases[] = {
        // 3/14 and 3/31: everything after the header.
        {{1, 0, 3, 0, 14, 0, 2, 0, 'a', 0, 3, 0, 'x', 'y', 0}, 1234, true, 6, 15},
        {{0, 1, 0, 3, 0, 31, 0, 2, 'a', 0}, 4321, true, 6, 10},
        // 3/1: the password string after the name "db".
        {{1, 0, 3, 0, 1, 0, 3, 0, 'd', 'b', 0, 3, 0, 'p', 'w', 0, 1}, 1234, true, 11, 16},
        // 3/1 cut short inside the password: up to the end.
        {{1, 0, 3, 0, 1, 0, 3, 0, 'd', 'b', 0, 9, 0, 'p'}, 1234, true, 11, 14},
        // 3/1 with a name count beyond the body.
        {{1, 0, 3, 0, 1, 0, 0xff, 0x7f, 'd'}, 1234, true, 9, 9},
        // Other requests, class 10, short bodies.
        {{1, 0, 3, 0, 30, 0, 2, 0, 'a', 0}, 1234, false, 0, 0},
        {{1, 0, 10, 0, 14, 0}, 1234, false, 0, 0},
        {{1, 0, 3, 0, 14}, 1234, false, 0, 0},
    };
    for (const auto& c : cases) {
        std::size_t from = 99, to = 99;
        bool secret = idb_request_secret_span(c.body.data(), c.body.size(), c.order, from, to);
        EXPECT_EQ(secret, c.secret);
        if (c.secret) {
            EXPECT_EQ(from, c.from);
            EXPECT_EQ(to, c.to);
        }
    }
}

TEST(LogonServer, Checks) {
    ZvUserList users;
    std::string err;
    ASSERT_TRUE(zv_parse_users(kUserList, users, err)) << err;
    // OpenSSL DES-ECB of "secret" under the string-to-key of "abc123".
    EXPECT_EQ(zv_check_legacy(users, "alice", "abc123", "5644ef28ea3016b3"), 0);
    EXPECT_EQ(zv_check_legacy(users, "alice", "abc123", "5644ef28ea3016b4"), IDB_LOGON_BAD_PASSWORD);
    EXPECT_EQ(zv_check_legacy(users, "alice", "abc123", "5644ef28ea3016b"), IDB_LOGON_BAD_PASSWORD);
    EXPECT_EQ(zv_check_legacy(users, "alice", "abc124", "5644ef28ea3016b3"), IDB_LOGON_BAD_PASSWORD);
    EXPECT_EQ(zv_check_legacy(users, "carol", "abc123", "5644ef28ea3016b3"), IDB_LOGON_BAD_PASSWORD);
    EXPECT_EQ(zv_check_legacy(users, "bob", "abc123", "5644ef28ea3016b3"), IDB_LOGON_UNKNOWN_USER);
    // hashlib: md5(md5("secret") + "abc123") and md5(pbkdf2(...) + "abc123").
    const uint8_t md5_response[] = {0xcc, 0xfd, 0x72, 0x57, 0x42, 0xff, 0x64, 0xeb,
                                    0xba, 0x77, 0x00, 0x7a, 0x7f, 0x44, 0xd9, 0x07};
    const uint8_t pbkdf2_response[] = {0xb1, 0x2b, 0xdf, 0x44, 0xbc, 0x4d, 0xe0, 0xf3,
                                       0x4e, 0x79, 0x6f, 0xf2, 0x67, 0xc5, 0xc7, 0x32};
    EXPECT_EQ(zv_check_salted(users, "alice", "abc123", md5_response, 16), 0);
    EXPECT_EQ(zv_check_salted(users, "carol", "abc123", pbkdf2_response, 16), 0);
    EXPECT_EQ(zv_check_salted(users, "carol", "abc123", md5_response, 16), IDB_LOGON_BAD_PASSWORD);
    EXPECT_EQ(zv_check_salted(users, "alice", "abc123", md5_response, 15), IDB_LOGON_BAD_PASSWORD);
    EXPECT_EQ(zv_check_salted(users, "nobody", "abc123", md5_response, 16), IDB_LOGON_UNKNOWN_USER);
    EXPECT_STREQ(zv_logon_refusal_text(IDB_LOGON_UNKNOWN_USER), "User name not recognized");
    EXPECT_STREQ(zv_logon_refusal_text(IDB_LOGON_BAD_PASSWORD), "Password does not match");
}

// With the logon capability, database and scan requests wait for a logon; the logon and audit
// requests and control requests do not.
TEST(LogonServer, LogonGatesTheDatabase) {
    ZvShared shared;
    std::string err;
    ASSERT_TRUE(zv_parse_users("dave open\n", shared.users, err)) << err;
    shared.codec.reset(Buffer_New());
    ASSERT_TRUE(shared.codec);
    struct {
        uint32_t caps;
        bool logged_on;
        uint16_t cls, code;
        bool allowed;
    } cases[] = {
        {0x18, false, 3, 1, false}, {0x18, false, 5, 3, false}, {0x18, false, 3, 14, true},
        {0x18, false, 3, 20, true}, {0x18, false, 3, 30, true}, {0x18, false, 3, 31, true},
        {0x18, false, 10, 3, true}, {0x18, true, 3, 1, true},   {0x10, false, 3, 1, true},
    };
    for (const auto& c : cases) {
        shared.options.capabilities = c.caps;
        ZvConn conn;
        conn.logon.logged_on = c.logged_on;
        EXPECT_EQ(zv_logon_allows(shared, conn, c.cls, c.code), c.allowed) << c.cls << "/" << c.code;
    }
    // On the wire: an open before the logon is refused and the connection closed; after the
    // logon of "dave" (empty form) the same request is no longer refused for want of a logon.
    shared.options.capabilities = 0x18;
    const std::vector<uint8_t> open = {1, 0, 3, 0, 1, 0, 3, 0, 'd', 'b', 0, 1, 0, 0, 1};
    ZvConn conn;
    conn.handshaken = true;
    zv_handle_frame(shared, conn, open.data(), static_cast<uint32_t>(open.size()));
    EXPECT_TRUE(conn.closing);
    ASSERT_GE(conn.out.size(), 8u);
    EXPECT_EQ(conn.out[6] | conn.out[7] << 8, 2) << "status 2 refusal";
    ZvConn fresh;
    fresh.handshaken = true;
    const std::vector<uint8_t> step1 = {1, 0, 3, 0, 30, 0, 5, 0, 'd', 'a', 'v', 'e', 0};
    zv_handle_frame(shared, fresh, step1.data(), static_cast<uint32_t>(step1.size()));
    EXPECT_TRUE(fresh.logon.logged_on);
    EXPECT_TRUE(zv_logon_allows(shared, fresh, 3, 1));
}

// Bounded fuzz: random bodies of the logon and audit requests get a reply (a condition or a
// refusal) and never crash the server or grow its records without bound.
TEST(LogonServer, FuzzMalformedBodies) {
    ZvShared shared;
    std::string err;
    ASSERT_TRUE(zv_parse_users(kUserList, shared.users, err)) << err;
    shared.codec.reset(Buffer_New());
    ASSERT_TRUE(shared.codec);
    std::mt19937 rng(99);
    const uint8_t codes[] = {14, 20, 30, 31};
    for (int round = 0; round < 3000; ++round) {
        ZvConn conn;
        conn.handshaken = true;
        std::vector<uint8_t> body = {1, 0, 3, 0, codes[rng() % 4], 0};
        std::size_t extra = rng() % 40;
        for (std::size_t i = 0; i < extra; ++i)
            body.push_back(static_cast<uint8_t>(rng() % 4 ? rng() % 8 : rng()));
        zv_handle_frame(shared, conn, body.data(), static_cast<uint32_t>(body.size()));
        ASSERT_FALSE(conn.out.empty()) << "every request gets a reply";
        ASSERT_LE(conn.audit.size(), 1u);
    }
}

} // namespace
