// Choosing user and password: caller's values, environment values, "file:" forms with every line
// end, the encrypted form read from files, and the length limits.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "dbclient/logon/cred_choose.h"
#include "passwd_testkey.h"
#include "support/temp_dir.h"
#include "support/trace_capture.h"

namespace {

// Runs the credential functions on texts that stand for what a caller, the environment or a file
// supplies. The fixture writes small files into a temporary directory, and expand() turns "@name"
// in a row into a "file:" path to one of them. The table test compares the return code first, then
// either the chosen texts or the untouched old ones. Later tests read the captured trace to tell
// apart failures that share the code -1, check the literal variant that resolves nothing, and
// check how a secret is wiped.
struct ChooseCase {
    const char* name;
    std::string user; // "@name" stands for "file:<dir>/name"
    std::string password;
    // An empty text here reaches the call as a null pointer, so a row cannot express a variable
    // that is set but empty.
    std::string env_user;
    std::string env_password;
    // On -1 the two wanted texts are not compared; the loop expects the old credentials instead.
    int rc;
    std::string want_user;
    std::string want_password;
};

class CredChoose : public testing::Test {
  protected:
    void SetUp() override {
        // The third line must have no effect: only the user line and the password line count.
        dir_.write("lf", "alice\nsecret\nignored\n");
        dir_.write("crlf", "alice\r\nsecret\r\n");
        dir_.write("cr", "alice\rsecret\r");
        // No line end and no second line: the user is "alice" and the password comes out empty,
        // even when the caller gave one.
        dir_.write("oneline", "alice");
        dir_.write("empty", "");
        dir_.write("emptyline", "\nsecret\n");
        dir_.write("pw", "pw-from-file\nsecond\n");
        dir_.write("pwcr", "pw-cr\rsecond");
        // The password line is itself a "file:" form, so the password has to be resolved again
        // after the user file was read. The path is known only at run time.
        dir_.write("chain", "bob\nfile:" + dir_.file("pw") + "\n");
        dir_.write("enc", "$b1|3cb33289aba42a3a13c28174b29dde10\n");     // "secret:"
        dir_.write("enc_opt", "$b1|3b5e34c0a0d7ed1438d3a1a12180de40\n"); // "secret:foo=1"
        // This file has no final newline, so the encrypted text also has to end correctly at the
        // end of the file.
        dir_.write(
            "enc_colons",
            "$b1|ab2ac7e167ff13adcb0b0eca78233474657ace8ae2f5365610e83525e5ce4e7e"); // "pa:ss:word:exp=1"
        dir_.write("enc_nocolon", "$b1|b5c7b46bd00c280fbcf54a3039fe72d5\n");         // "nocolon"
        dir_.write("enc_badpad", "$b1|f301b744d9bdddad7a4b3cdaf58eccf3\n");
        dir_.write("enc_badhex", "$b1|3cb33289aba42a3a13c28174b29dde1g\n");
        dir_.write(
            "enc_future",
            "$b1|f1a415f51074c1a3a988c7abe2904aede7cd06c7753076e6ae40ce1995c269a7\n"); // exp=99999999999
        dir_.write("enc_ino", "$b1|dd2077332f900cdd92e2f88c7ec41b5d\n");               // "secret:ino=5"
        // 255 characters is the longest password accepted; the next file, one character longer, is
        // refused.
        dir_.write("pw255", std::string(255, 'p') + "\n");
        dir_.write("pw256", std::string(256, 'p') + "\n");
        // The user line of 300 characters is over the limit while the password line is fine, so
        // the refusal can only come from the user.
        dir_.write("user256", std::string(300, 'u') + "\nsecret\n");
    }

    // Only a leading '@' is replaced, so "@lf" becomes "file:<dir>/lf" and other texts pass
    // unchanged. The test for empty comes first because many rows leave fields empty.
    std::string expand(const std::string& s) const {
        return !s.empty() && s[0] == '@' ? "file:" + dir_.file(s.substr(1)) : s;
    }

    vrex_test::TempDir dir_{"cred"};
    passwd_test::TestKey key_;
};

TEST_F(CredChoose, Table) {
    const std::string p255(255, 'p');
    // A user file supplies both values: in "user file LF" the caller's "given" gives way to
    // "secret". Without a file each value is filled separately, so "carol" from the caller goes
    // with "envpw" from the environment. The "$b1|" form is decoded only when it was read from a
    // file, and a file that is missing or empty leaves the "file:" text itself as the value.
    const ChooseCase cases[] = {
        {"caller values", "carol", "pw", "", "", 0, "carol", "pw"},
        {"environment fills empty values", "", "", "eve", "envpw", 0, "eve", "envpw"},
        {"caller beats environment", "carol", "", "eve", "envpw", 0, "carol", "envpw"},
        {"nothing anywhere", "", "", "", "", 0, "", ""},
        {"user file LF", "@lf", "given", "", "", 0, "alice", "secret"},
        {"user file CR LF", "@crlf", "", "", "", 0, "alice", "secret"},
        {"user file lone CR", "@cr", "", "", "", 0, "alice", "secret"},
        {"user file one line", "@oneline", "given", "", "", 0, "alice", ""},
        {"user file empty first line", "@emptyline", "", "", "", 0, "", "secret"},
        {"prefix in any case", "FiLe:" + dir_.file("lf"), "", "", "", 0, "alice", "secret"},
        {"user file from environment", "", "", "@lf", "", 0, "alice", "secret"},
        {"password file", "bob", "@pw", "", "", 0, "bob", "pw-from-file"},
        {"password file lone CR", "bob", "@pwcr", "", "", 0, "bob", "pw-cr"},
        {"password file named in a user file", "@chain", "", "", "", 0, "bob", "pw-from-file"},
        {"encrypted, no options", "bob", "@enc", "", "", 0, "bob", "secret"},
        {"encrypted, unknown option ignored", "bob", "@enc_opt", "", "", 0, "bob", "secret"},
        {"encrypted, split at the last colon", "bob", "@enc_colons", "", "", -1, "", ""},
        {"encrypted, expiry in the future", "bob", "@enc_future", "", "", 0, "bob", "secret"},
        {"encrypted, ino never passes", "bob", "@enc_ino", "", "", -1, "", ""},
        {"encrypted, no colon", "bob", "@enc_nocolon", "", "", -1, "", ""},
        {"encrypted, bad pad", "bob", "@enc_badpad", "", "", -1, "", ""},
        {"encrypted, non-hex digit", "bob", "@enc_badhex", "", "", -1, "", ""},
        {"encrypted form given directly is sent unchanged", "bob", "$b1|3cb33289aba42a3a13c28174b29dde10", "",
         "", 0, "bob", "$b1|3cb33289aba42a3a13c28174b29dde10"},
        {"missing user file keeps the text", "@missing", "pw", "", "", 0, "file:" + dir_.file("missing"),
         "pw"},
        {"empty user file keeps the text", "@empty", "pw", "", "", 0, "file:" + dir_.file("empty"), "pw"},
        {"missing password file keeps the text", "bob", "@missing", "", "", 0, "bob",
         "file:" + dir_.file("missing")},
        {"empty password file keeps the text", "bob", "@empty", "", "", 0, "bob",
         "file:" + dir_.file("empty")},
        {"password of 255", "bob", "@pw255", "", "", 0, "bob", p255},
        {"password of 256", "bob", "@pw256", "", "", -1, "", ""},
        {"direct password of 256", "bob", std::string(256, 'q'), "", "", -1, "", ""},
        {"user line too long", "@user256", "", "", "", -1, "", ""},
        // A file that never ends is read only as far as its lines' limits: the call returns.
        {"endless user file", "file:/dev/zero", "pw", "", "", -1, "", ""},
        {"endless password file", "bob", "file:/dev/zero", "", "", -1, "", ""},
    };
    for (const ChooseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The old values are put in first so that a failing row can show that neither of them was
        // overwritten.
        IdbCredentials out;
        out.user.assign("old-user");
        out.password.assign("old-pw");
        // Named strings keep the environment texts alive, since the call below takes pointers into
        // them.
        std::string env_user = expand(c.env_user);
        std::string env_pw = expand(c.env_password);
        int rc = idb__choose_credentials(expand(c.user).c_str(), expand(c.password).c_str(),
                                         env_user.empty() ? nullptr : env_user.c_str(),
                                         env_pw.empty() ? nullptr : env_pw.c_str(), &out);
        // ASSERT ends the whole table at the first wrong code, because the branch below depends on
        // it.
        ASSERT_EQ(rc, c.rc);
        if (rc == 0) {
            EXPECT_EQ(out.user.view(), c.want_user);
            EXPECT_EQ(out.password.view(), c.want_password);
        } else {
            EXPECT_EQ(out.user.view(), "old-user") << "a failure keeps the previous credentials";
            EXPECT_EQ(out.password.view(), "old-pw");
        }
    }
}

// The "@" texts expand to files that exist, so a lookup made by mistake would change the result
// and be noticed.
TEST_F(CredChoose, AsWrittenTakesEveryFormLiterally) {
    // No environment value, file or encrypted form stands in for what a remote peer wrote.
    const std::pair<std::string, std::string> cases[] = {
        {expand("@lf"), "given"},
        {"bob", expand("@pw")},
        {"FiLe:" + dir_.file("chain"), expand("@enc")},
        {"", ""},
        {"bob", "$b1|3cb33289aba42a3a13c28174b29dde10"},
        {"file:/dev/zero", "file:/dev/zero"},
    };
    for (const auto& [user, password] : cases) {
        SCOPED_TRACE(user + " / " + password);
        IdbCredentials out;
        ASSERT_EQ(idb__take_credentials_as_written(user.c_str(), password.c_str(), &out), 0);
        EXPECT_EQ(out.user.view(), user);
        EXPECT_EQ(out.password.view(), password);
    }
    // The length limit still holds for literal texts. "bob" alone would fit, but the password of
    // 256 must keep the user from being stored as well.
    IdbCredentials out;
    out.user.assign("old-user");
    EXPECT_EQ(idb__take_credentials_as_written("bob", std::string(256, 'q').c_str(), &out), -1);
    EXPECT_EQ(out.user.view(), "old-user");
}

TEST_F(CredChoose, TwoColonsSplitAtTheLast) {
    // "pa:ss:word:exp=1": the password is "pa:ss:word", the option exp=1 (1970) has expired.
    vrex_test::TraceCapture trace("P3I2");
    IdbCredentials out;
    EXPECT_EQ(idb__choose_credentials("bob", expand("@enc_colons").c_str(), nullptr, nullptr, &out), -1);
    // The code -1 alone would not show where the text was split; the expiry message proves that
    // exp=1 was taken as the option.
    EXPECT_TRUE(trace.contains("restricted password, expired")) << trace.text();
}

// These refusals return the same -1, so the traced text is what shows which check refused the
// password.
TEST_F(CredChoose, FailureTexts) {
    struct {
        const char* password;
        const char* text;
    } cases[] = {
        {"@enc_badpad", "Unable to decode password"},
        {"@enc_nocolon", "Unable to decode password"},
        {"@pw256", "user or password exceed max. length"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        vrex_test::TraceCapture trace("P2");
        IdbCredentials out;
        EXPECT_EQ(idb__choose_credentials("bob", expand(c.password).c_str(), nullptr, nullptr, &out), -1);
        EXPECT_TRUE(trace.contains(c.text)) << trace.text();
    }
}

TEST(SecretText, ClearWipesTheAreaWithFF) {
    SecretText t("hunter2");
    // The pointer is taken before clear() and read after it, so the test relies on clear() keeping
    // the same storage.
    const char* area = t.c_str();
    t.clear();
    EXPECT_EQ(t.size(), 0u);
    EXPECT_EQ(area[0], '\0');
    // "hunter2" and its terminator fill 8 bytes. Byte 0 becomes the new terminator, and bytes 1 to
    // 7, the old terminator included, must be 0xFF. The cast is needed because a signed char would
    // compare as -1, not 255.
    for (int i = 1; i < 8; ++i)
        EXPECT_EQ(static_cast<unsigned char>(area[i]), 0xFF) << i;
}

} // namespace
