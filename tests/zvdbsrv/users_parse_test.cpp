// zvdbsrv's user list: every form, the faults it reports by line, and a bounded fuzz loop.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "zvdbsrv/logon.h"
#include "zvdbsrv/users.h"

namespace {

// Feeds user-list texts to zv_parse_users and checks what comes out, both the entries and the
// state left by a failure. The first test parses one user of each form and examines them through
// zv_find_user and zv_logon_form. Malformed texts then have to fail with the right message, as
// does a load from a missing path. The last test drives the parser with random lines and looks up
// each user it accepts. Each test builds its own list and error string, so they can run in any
// order.
TEST(UsersParse, Forms) {
    ZvUserList users;
    std::string err;
    // The text mixes CRLF and LF ends, leading blanks, a tab as separator, upper and lower case
    // hex and a last line without a newline; five users must still come out of it.
    ASSERT_TRUE(zv_parse_users("# comment\r\n\n"
                               "alice password secret\r\n"
                               "  bob\tmd5 5EBE2294ecd0e0f08eab7690d2a6ee69\n"
                               "carol pbkdf2 0102030405060708 1000 4bedfd8acf389e1479e15d99a0af7a501f5532e3\n"
                               "dave open\n"
                               "erin form 07",
                               users, err))
        << err;
    ASSERT_EQ(users.size(), 5u);
    const ZvUser* a = zv_find_user(users, "alice");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->form, ZvUserForm::kPassword);
    EXPECT_EQ(a->password, "secret");
    EXPECT_EQ(zv_find_user(users, "Alice"), nullptr) << "names are exact";
    // The logon forms the 3/30 reply carries.
    EXPECT_EQ(zv_logon_form(*a), std::vector<uint8_t>{0});
    EXPECT_EQ(zv_logon_form(*zv_find_user(users, "bob")), std::vector<uint8_t>{0});
    // The bytes 1 to 8 are carol's first hex field, and the last four are her count, high byte
    // first: 0x03e8 is 1000.
    EXPECT_EQ(zv_logon_form(*zv_find_user(users, "carol")),
              (std::vector<uint8_t>{1, 20, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0x03, 0xe8}));
    // An open user gives no bytes at all, unlike the single zero byte of the password and md5
    // users.
    EXPECT_TRUE(zv_logon_form(*zv_find_user(users, "dave")).empty());
    EXPECT_EQ(zv_logon_form(*zv_find_user(users, "erin")), std::vector<uint8_t>{7});
    // The plain password's key is its MD5 digest, as for bob's stored key.
    EXPECT_EQ(std::vector<uint8_t>(a->key, a->key + a->key_len),
              std::vector<uint8_t>(zv_find_user(users, "bob")->key, zv_find_user(users, "bob")->key + 16));
}

TEST(UsersParse, FaultsNameTheirLine) {
    // Many rows miss a valid line by one detail: 14 hex digits instead of 16, a "g" as the last
    // digit, a count of 0 or -5, a one-digit form.
    struct {
        const char* text;
        const char* err;
    } cases[] = {
        {"alice", "line 1: expected: NAME FORM"},
        {"\nalice password", "line 2: expected: NAME password TEXT"},
        {"alice password a b", "line 1: expected: NAME password TEXT"},
        {"bob md5 5ebe", "line 1: expected: NAME md5 HEX32"},
        {"bob md5 5ebe2294ecd0e0f08eab7690d2a6ee6g", "line 1: expected: NAME md5 HEX32"},
        {"c pbkdf2 01020304050607 1000 4bedfd8acf389e1479e15d99a0af7a501f5532e3",
         "line 1: expected: NAME pbkdf2"},
        {"c pbkdf2 0102030405060708 0 4bedfd8acf389e1479e15d99a0af7a501f5532e3",
         "line 1: expected: NAME pbkdf2"},
        {"c pbkdf2 0102030405060708 -5 4bedfd8acf389e1479e15d99a0af7a501f5532e3",
         "line 1: expected: NAME pbkdf2"},
        {"c pbkdf2 0102030405060708 1000 4bedfd", "line 1: expected: NAME pbkdf2"},
        {"d open x", "line 1: expected: NAME open"},
        {"e form 0", "line 1: expected: NAME form HEX"},
        {"e sha256 00", "line 1: unknown form"},
        {"a open\na open", "line 2: user listed twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ZvUserList users;
        // The list starts with one entry so that a failed parse shows: clearing the list, or
        // appending the good first line of the duplicate case, would change its size.
        users.emplace_back();
        users.back().name = "kept";
        std::string err;
        EXPECT_FALSE(zv_parse_users(c.text, users, err));
        // Searching from position 0 makes this a prefix test, so a row may leave out the end of a
        // message.
        EXPECT_EQ(err.rfind(c.err, 0), 0u) << err;
        ASSERT_EQ(users.size(), 1u) << "a failed parse leaves the list unchanged";
    }
}

TEST(UsersParse, LoadReportsTheFile) {
    ZvUserList users;
    std::string err;
    EXPECT_FALSE(zv_load_users("/nonexistent/users", users, err));
    EXPECT_NE(err.find("/nonexistent/users"), std::string::npos) << err;
}

// Bounded fuzz: random lines of plausible words never crash the parser; whatever parses can be
// looked up by name.
TEST(UsersParse, Fuzz) {
    const char* words[] = {"alice",
                           "password",
                           "md5",
                           "pbkdf2",
                           "open",
                           "form",
                           "0102030405060708",
                           "1000",
                           "5ebe2294ecd0e0f08eab7690d2a6ee69",
                           "4bedfd8acf389e1479e15d99a0af7a501f5532e3",
                           "#",
                           "\t",
                           "\r",
                           "zz",
                           "07",
                           ""};
    // The fixed seed makes the engine give the same numbers on every run, so a failure can be
    // repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        int lines = 1 + static_cast<int>(rng() % 4);
        for (int l = 0; l < lines; ++l) {
            int n = static_cast<int>(rng() % 7);
            // The modulus 16 must match the size of words. About one word in five gets no space
            // after it and fuses with the next, as in "openform".
            for (int w = 0; w < n; ++w)
                text += std::string(words[rng() % 16]) + (rng() % 5 ? " " : "");
            text += '\n';
        }
        ZvUserList users;
        std::string err;
        if (zv_parse_users(text, users, err)) {
            // Comparing addresses demands this very entry, so a name accepted twice would fail at
            // its second entry.
            for (const ZvUser& u : users)
                ASSERT_EQ(zv_find_user(users, u.name), &u);
        } else {
            ASSERT_EQ(err.rfind("line ", 0), 0u) << err;
        }
    }
}

} // namespace
