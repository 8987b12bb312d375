// The passwords file: ids, comments, duplicates, malformed values, decryption against OpenSSL's
// encryption, another key through ZV_DBKEYFILE, and the configuration's lookups.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "server/config/config.h"
#include "server/config/password_file.h"
#include "server/crypto/vrex_enc.h"
#include "server/login/login_fixture.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "support/trace_capture.h"

namespace {

using vrex_test::TraceCapture;

// Checks how a passwords file is read, first through PasswordFile and then through the
// configuration's lookups. A typical test encrypts a value with encrypt_b1, writes it into the
// temporary tree, opens the file and calls Find; value, IsEncrypted, Decrypt and Matches then work
// on the entry Find selected. The fixture initialises the crypto layer before each test and
// releases it afterwards, because that state is global to the process. Key changes go through the
// environment, which both the encrypting and the decrypting side read.
class Passwords : public vrex_test::LoginFiles {
  protected:
    void SetUp() override {
        LoginFiles::SetUp();
        ASSERT_EQ(vrex_enc__init(nullptr), 0);
    }
    void TearDown() override { vrex_enc__cleanup(); }
};

// Ids compare without regard to case and the first entry wins: Find("prod_db") must give the value
// of "Prod_DB", not the later "second". Blanks and tabs around the id, the colon and the value are
// dropped.
TEST_F(Passwords, FindIdsCommentsAndDuplicates) {
    std::string v1 = vrex_test::encrypt_b1("first");
    std::string path =
        dir_.write("p", "# Prod_DB: commented\n\nno colon here\n   Prod_DB :   " + v1 +
                            "   \nprod_db: " + vrex_test::encrypt_b1("second") + "\n  other\t:\tplain\n");
    PasswordFile pf;
    ASSERT_EQ(pf.Open(path.c_str()), 0);
    ASSERT_EQ(pf.Find("prod_db"), 0);
    // Counted from zero, comments and blank lines included: the entry is the fourth line, so 3.
    // The NUL error text further down counts from one.
    EXPECT_EQ(pf.line(), 3);
    EXPECT_EQ(pf.value(), v1); // ends with the last digit
    EXPECT_EQ(pf.IsEncrypted(), 1);
    auto plain = pf.Decrypt();
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, "first");
    // The whole password must be equal; neither a shorter prefix nor a trailing blank is accepted.
    EXPECT_EQ(pf.Matches("first"), 1);
    EXPECT_EQ(pf.Matches("firs"), 0);
    EXPECT_EQ(pf.Matches("first "), 0);
    ASSERT_EQ(pf.Find("OTHER"), 0);
    EXPECT_EQ(pf.value(), "plain");
    EXPECT_EQ(pf.IsEncrypted(), 0);
    EXPECT_FALSE(pf.Decrypt());
    // An unencrypted value is found but never matches, even when the same text is offered.
    EXPECT_EQ(pf.Matches("plain"), 0);
    EXPECT_EQ(pf.Find("Prod_DB: commented"), 1);
    EXPECT_EQ(pf.error(), "password id 'Prod_DB: commented' not found");
    EXPECT_EQ(pf.Find("no colon here"), 1);
}

TEST_F(Passwords, MalformedValuesAreNoPassword) {
    std::string good = vrex_test::encrypt_b1("pw"); // "$b1|" and 32 digits
    std::string digits = good.substr(4);
    const std::string values[] = {
        "$b1|" + digits.substr(1),              // 31 digits
        "$b1|" + digits.substr(0, 31) + "g",    // a non-hex digit
        digits,                                 // no prefix
        "$b2|" + digits,                        // another prefix
        "$b1|",                                 // no digits
        "$b1|" + digits + digits.substr(0, 16), // 48 digits
        "$b1|" + std::string(32, '0'),          // well formed, bad padding after decryption
    };
    // Iterates by reference because the address comparison below singles out the last element.
    for (const std::string& v : values) {
        SCOPED_TRACE(v);
        std::string path = dir_.write("p", "id: " + v + "\n");
        PasswordFile pf;
        ASSERT_EQ(pf.Open(path.c_str()), 0);
        ASSERT_EQ(pf.Find("id"), 0);
        // IsEncrypted judges the form alone. 48 digits fail it, being 24 bytes and so no whole
        // number of 16-byte blocks; only the last value passes and then fails in decryption.
        EXPECT_EQ(pf.IsEncrypted(), &v == &values[6] ? 1 : 0);
        EXPECT_FALSE(pf.Decrypt());
        // A failed decryption must not count as an empty password, or an empty login would match a
        // broken entry.
        EXPECT_EQ(pf.Matches(""), 0);
    }
    // Lower-case digits decode as well as upper-case ones.
    std::string lower = good;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    lower.replace(0, 4, "$b1|");
    PasswordFile pf;
    ASSERT_EQ(pf.Open(dir_.write("p", "id:" + lower).c_str()), 0);
    ASSERT_EQ(pf.Find("id"), 0);
    EXPECT_EQ(pf.Matches("pw"), 1);
}

// An editor's byte-order mark at the head of the file belongs to no id; elsewhere it is text.
TEST_F(Passwords, ByteOrderMarkAtTheHeadIsSkipped) {
    std::string v = vrex_test::encrypt_b1("pw");
    PasswordFile pf;
    // The literal is split after \xBF because a hexadecimal escape takes every hex digit that
    // follows, and the "f" of "first" is one.
    ASSERT_EQ(pf.Open(dir_.write("p", "\xEF\xBB\xBF"
                                      "first: " +
                                          v +
                                          "\n\xEF\xBB\xBF"
                                          "second: " +
                                          v + "\n")
                          .c_str()),
              0);
    ASSERT_EQ(pf.Find("first"), 0);
    EXPECT_EQ(pf.Matches("pw"), 1);
    // The mark on the second line stays part of that id, so the bare name is not found.
    EXPECT_EQ(pf.Find("second"), 1);
}

TEST_F(Passwords, PlaintextEndsAtFirstNul) {
    // The explicit length keeps the NUL and "cd" in the encrypted data; decryption then yields two
    // characters out of five.
    std::string v = vrex_test::encrypt_b1(std::string("ab\0cd", 5));
    PasswordFile pf;
    ASSERT_EQ(pf.Open(dir_.write("p", "id: " + v + "\n").c_str()), 0);
    ASSERT_EQ(pf.Find("id"), 0);
    auto plain = pf.Decrypt();
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, "ab");
}

TEST_F(Passwords, AnotherKeyThroughZvDbKeyFile) {
    vrex_test::EnvGuard env;
    // Blanks before the digits and the newline after them must not spoil the key.
    std::string key_file = dir_.write("key", "  " + std::string(64, 'a') + "\n");
    env.set("ZV_DBKEYFILE", key_file.c_str());
    // Must follow the setting of the variable, since the key is fetched during this call.
    std::string v = vrex_test::encrypt_b1("other-key");
    std::string path = dir_.write("p", "id: " + v + "\n");
    {
        PasswordFile pf;
        ASSERT_EQ(pf.Open(path.c_str()), 0);
        ASSERT_EQ(pf.Find("id"), 0);
        EXPECT_EQ(pf.Matches("other-key"), 1);
    }
    env.set("ZV_DBKEYFILE", nullptr); // the built-in key does not decrypt it
    PasswordFile pf;
    ASSERT_EQ(pf.Open(path.c_str()), 0);
    ASSERT_EQ(pf.Find("id"), 0);
    EXPECT_EQ(pf.Matches("other-key"), 0);
    // The initial vector is fixed, so a different result for the same password can only come from
    // a different key.
    EXPECT_NE(vrex_test::encrypt_b1("other-key"), v);
}

TEST_F(Passwords, WithoutCryptoLibrary) {
    // SetUp has already initialised the layer, so it is released before being started again with
    // "none". encrypt_b1 still works because it calls OpenSSL directly.
    vrex_enc__cleanup();
    ASSERT_EQ(vrex_enc__init("none"), 0);
    PasswordFile pf;
    ASSERT_EQ(pf.Open(dir_.write("p", "id: " + vrex_test::encrypt_b1("x") + "\n").c_str()), 0);
    // Finding an entry needs no cryptography; only Decrypt fails, with its own error text.
    ASSERT_EQ(pf.Find("id"), 0);
    EXPECT_FALSE(pf.Decrypt());
    EXPECT_EQ(pf.error(), "required crypto subsystem not available");
}

TEST_F(Passwords, LookupTracesOnceAndQuietly) {
    Load("", "", "id: " + vrex_test::encrypt_b1("pw") + "\n");
    {
        TraceCapture trace("C9");
        EXPECT_EQ(cfg_->LookupPassword("id", false), 0);
        EXPECT_TRUE(cfg_->PasswordIdValid("ID"));
        // The second argument asks for silence. The silent calls come first, so one check for an
        // empty trace covers them together.
        EXPECT_EQ(cfg_->LookupPassword("nope", true), -1);
        EXPECT_FALSE(cfg_->PasswordIdValid("nope"));
        EXPECT_EQ(trace.text(), "");
        EXPECT_EQ(cfg_->LookupPassword("nope", false), -1);
        EXPECT_EQ(trace.lines(), (std::vector<std::string>{"C1: password id 'nope' not found"}));
    }
    // A file that cannot be opened: traced once, later lookups fail silently until the reader is
    // released.
    cfg_->ReleaseDsn();
    std::string pswd = dir_.file("etc/odbc.pswd");
    ASSERT_EQ(rename(pswd.c_str(), dir_.file("moved").c_str()), 0);
    TraceCapture trace("C9");
    EXPECT_EQ(cfg_->LookupPassword("id", false), -1);
    EXPECT_EQ(cfg_->LookupPassword("id", false), -1);
    EXPECT_FALSE(cfg_->PasswordIdValid("id"));
    // One line for three lookups: the first failure marks the file as unusable and the others stop
    // at the mark.
    EXPECT_EQ(trace.lines(), (std::vector<std::string>{"C0: unable to open passwords file '" + pswd +
                                                       "': [2] No such file or directory"}));
    ASSERT_EQ(rename(dir_.file("moved").c_str(), pswd.c_str()), 0);
    EXPECT_EQ(cfg_->LookupPassword("id", false), -1); // still marked
    cfg_->ReleaseDsn();
    EXPECT_EQ(cfg_->LookupPassword("id", false), 0);
}

TEST_F(Passwords, ANulByteRefusesTheFileWithItsLine) {
    std::string v = vrex_test::encrypt_b1("pw");
    // At the head of a line (which a C string would read as blank), in an id, in a comment, after
    // the id's line.
    const std::pair<std::string, int> cases[] = {
        {"id: " + v + "\n" + std::string("x\0\n", 3), 2},
        {std::string("ok: ") + v + "\n" + std::string("\0id: ", 5) + v + "\n", 2},
        {std::string("i\0d: ", 5) + v + "\nid: " + v + "\n", 1},
        {"ok: " + v + "\n\n" + std::string("# c\0\n", 5) + "id: " + v + "\n", 3},
    };
    for (const auto& [text, line] : cases) {
        SCOPED_TRACE(line);
        std::string path = dir_.write("p", text);
        PasswordFile pf;
        // Open still succeeds; the content is judged in Find, which returns -1 for a refused file
        // and 1 for an id that is merely absent.
        ASSERT_EQ(pf.Open(path.c_str()), 0);
        EXPECT_EQ(pf.Find("id"), -1);
        EXPECT_EQ(pf.error(), "NUL byte in the passwords file " + path + " line " + std::to_string(line) +
                                  ": a passwords file is text (refused)");
        // No entry stays selected after a refusal, so a caller that ignores the result gets no
        // value.
        EXPECT_EQ(pf.line(), -1);
        EXPECT_EQ(pf.value(), "");
    }
}

// A folder, a FIFO (which would hold the login) or a device (/dev/zero never ends) is refused at
// once, as the other files are.
TEST_F(Passwords, NoRegularFileIsRefused) {
    const std::string fifo = dir_.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {dir_.path(), fifo, std::string("/dev/zero")}) {
        PasswordFile pf;
        EXPECT_EQ(pf.Open(path.c_str()), -1) << path;
        EXPECT_EQ(pf.error(), "unable to open passwords file '" + path + "': not a regular file");
        // After a failed Open, Find reports the id as not found rather than failing with -1.
        EXPECT_EQ(pf.Find("id"), 1);
    }
}

// Unlike ids, secrets compare with case. Unequal lengths differ even when one is a prefix of the
// other or empty.
TEST(SecretEqual, Cases) {
    EXPECT_TRUE(secret_equal("", ""));
    EXPECT_TRUE(secret_equal("abc", "abc"));
    EXPECT_FALSE(secret_equal("abc", "abd"));
    EXPECT_FALSE(secret_equal("abc", "ab"));
    EXPECT_FALSE(secret_equal("", "a"));
    EXPECT_FALSE(secret_equal("Abc", "abc"));
}

} // namespace
