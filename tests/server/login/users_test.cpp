// User file logins in each security mode, the user listing, and the temporary data source.
#include <gtest/gtest.h>

#include "server/config/config.h"
#include "server/config/tmp_dsn.h"
#include "server/crypto/vrex_enc.h"
#include "server/login/login_fixture.h"
#include "support/trace_capture.h"

namespace {

using vrex_test::TraceCapture;

// Adds nothing to LoginFiles; the derived name only gives these tests a suite of their own.
class Users : public vrex_test::LoginFiles {};

TEST_F(Users, OdbcSecurity) {
    ASSERT_EQ(vrex_enc__init(nullptr), 0);
    // One user for each way a password can be given: fred none, anne Password, bob Password and
    // PassKey together, carl a PassKey whose entry is not encrypted, dora a PassKey with no entry
    // in the key file.
    Load("",
         "[Fred]\nName = Fred F\nGroupList = sales\nGroupList = admin\n"
         "[anne]\nPassword = Secret\nName =\n"
         "[bob]\nPassword = clear\nPassKey = bobkey\n"
         "[carl]\nPassKey = carlkey\n[dora]\nPassKey = nokey\n",
         "bobkey: " + vrex_test::encrypt_b1("fromfile") + "\ncarlkey: plain-text\n");
    struct Case {
        const char* user;
        const char* password;
        int expected;
        const char* groups;
    };
    // Expected is 0 for accepted, 1 for an unknown user and 2 for a wrong password. PassKey wins
    // over Password, so bob gets in with "fromfile" and not with "clear". carl and dora are
    // refused even with an empty password: a key that cannot be used must not count as no
    // password. "Secret2" and "fromfil" would pass a comparison that stops at the shorter text.
    const Case cases[] = {
        {"fred", "", 0, "sales, admin"},
        {"FRED", "x", 2, "sales, admin"},
        {"anne", "Secret", 0, ""},
        {"anne", "secret", 2, ""},
        {"anne", "Secret2", 2, ""},
        {"anne", "", 2, ""},
        {"bob", "fromfile", 0, ""},
        {"bob", "clear", 2, ""},
        {"bob", "fromfil", 2, ""},
        {"carl", "plain-text", 2, ""},
        {"carl", "", 2, ""},
        {"dora", "", 2, ""},
        {"nobody", "", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password);
        TraceCapture trace("*9");
        // GetUser must overwrite this value even when the user is unknown; fred's groups are
        // filled in although his password is wrong.
        std::string groups = "stale";
        EXPECT_EQ(cfg_->GetUser(c.user, c.password, &groups), c.expected);
        EXPECT_EQ(groups, c.groups);
        const char* line = c.expected == 1   ? ": Invalid user"
                           : c.expected == 2 ? ": Wrong password"
                                             : nullptr;
        if (line != nullptr) {
            EXPECT_TRUE(trace.has_line(std::string("S1: ") + c.user + line));
        }
        for (const char* secret : {"Secret", "fromfile", "clear", "plain-text"})
            EXPECT_FALSE(trace.contains(secret)) << secret;
    }
    vrex_enc__cleanup();
}

// A key not understood (a misspelt Password line, say) would let the user in with the empty
// password: Setup, which reads the user file through, is refused and names it once; brought in by
// an edit after Setup, it refuses the user's login unchecked.
TEST_F(Users, AKeyNotUnderstoodStopsTheSetupOnceAndLaterRefusesTheLogin) {
    {
        TraceCapture trace("C0");
        Load("", "[fred]\nGroupList = g\nPasword = fredpw\n", "", "", 1);
        EXPECT_EQ(trace.lines(),
                  (std::vector<std::string>{"C0: Unsupported configuration item: [FRED].PASWORD in " +
                                            user_file() + " line 3 (refused)"}));
    }
    Load("", "[fred]\nPassword = fredpw\n");
    // Overwrites the file behind the loaded configuration without another Setup, so the refusal
    // below depends on GetUser reading the file again.
    dir_.write("etc/odbc.user", "[fred]\nGroupList = g\nPasword = fredpw\n");
    TraceCapture trace("*9");
    std::string groups = "stale";
    // Were the key merely ignored, fred would have no password and the empty one would give 0, as
    // in OdbcSecurity. The 3 is distinct from an unknown user (1) and a wrong password (2).
    EXPECT_EQ(cfg_->GetUser("fred", "", &groups), 3);
    EXPECT_EQ(groups, "");
    EXPECT_TRUE(trace.has_line("C0: Unsupported configuration item: [fred].PASWORD in " + user_file() +
                               " line 3 (refused)"))
        << trace.text();
    EXPECT_TRUE(trace.has_line("S0: fred: the user's section in " + user_file() +
                               " holds a key that is not understood - login refused"))
        << trace.text();
    EXPECT_FALSE(trace.contains("fredpw")) << trace.text();
}

TEST_F(Users, DbSecurityLeavesTheLoginToTheDatabase) {
    Load("", "", "", "Security = db\n");
    std::string groups;
    EXPECT_EQ(cfg_->GetUser("nobody", "x", &groups), 0);
    EXPECT_EQ(groups, "");
}

TEST_F(Users, LdapSecurityWithoutUri) {
    // With no URI set, the two results show the order of the checks: an empty password is turned
    // away with 1 before the missing URI can give 3.
    Load("", "", "", "Security = ldap\n");
    EXPECT_EQ(cfg_->GetUser("fred", "pw", nullptr), 3); // configuration problem: not checked
    EXPECT_EQ(cfg_->GetUser("fred", "", nullptr), 1);   // empty password
}

TEST_F(Users, Listing) {
    Load("", "[a]\nName = A\n[B]\nGroupList = g\n");
    std::vector<std::string> ids;
    // The position of the walk is kept in the configuration, and an empty result ends it. Ids come
    // back in upper case, [a] as "A", and a key missing from the section gives an empty field.
    for (auto u = cfg_->FirstUser(); u; u = cfg_->NextUser())
        ids.push_back(u->id + "/" + u->name + "/" + u->group_list);
    EXPECT_EQ(ids, (std::vector<std::string>{"A/A/", "B//g"}));
}

TEST_F(Users, TmpDsnHostStripping) {
    struct Case {
        const char* tmp_dsn; // [config] TmpDsn value
        std::vector<std::pair<const char*, int>> adds;
        std::vector<std::string> databases;
    };
    // The first database sets the host, which is then cut from names that carry it in either case:
    // "srv:8102/db1" keeps its port as ":8102/db1" and "SRV/db2" becomes "db2", while "other/db3"
    // stays whole. With Local, another host is refused with -1 and leaves no entry.
    const Case cases[] = {
        {"",
         {{"srv:8102/db1", 0}, {"SRV/db2", 0}, {"other/db3", 0}, {"db4", 0}, {"/abs/db5", 0}},
         {":8102/db1", "db2", "other/db3", "db4", "/abs/db5"}},
        {"TmpDsn = Local\n",
         {{"srv:8102/db1", 0}, {"other/db3", -1}, {":8102/db6", 0}},
         {":8102/db1", ":8102/db6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tmp_dsn);
        Load("", "", "", c.tmp_dsn);
        TraceCapture trace("C3");
        for (auto [db, rc] : c.adds)
            EXPECT_EQ(cfg_->AddTmpDsnDb(db, "user", "pw-secret", nullptr), rc) << db;
        std::vector<std::string> got;
        for (const DsnDatabase& d : cfg_->tmp_dsn_databases())
            got.push_back(d.database);
        EXPECT_EQ(got, c.databases);
        EXPECT_TRUE(trace.has_line("C3: Creating temporary data source"));
        EXPECT_TRUE(trace.has_line("C3: Appending to temporary data source"));
        EXPECT_FALSE(trace.contains("pw-secret"));
        // The remembered host has to go with the list, because it decides what is cut from names
        // added later.
        cfg_->ClearTmpDsn();
        EXPECT_TRUE(cfg_->tmp_dsn_databases().empty());
        EXPECT_EQ(cfg_->tmp_dsn_host(), "");
    }
}

TEST_F(Users, TmpDsnSettingAndName) {
    for (auto [text, value] : {std::pair{"yes", CFG_TMPDSN_YES}, std::pair{"LOCAL", CFG_TMPDSN_LOCAL},
                               std::pair{"No", CFG_TMPDSN_NO}}) {
        Load("", "", "", std::string("TmpDsn = ") + text + "\n");
        EXPECT_EQ(cfg_->tmp_dsn(), value);
    }
    // A value it cannot take guards access: the configuration is refused, not run as "yes".
    TraceCapture trace("C0");
    // A Config of its own, so the refused Setup does not touch the fixture's configuration.
    Config refused;
    EXPECT_EQ(refused.Setup(main_file("[config]\nTmpDsn = never\n").c_str()), 1);
    EXPECT_TRUE(trace.contains("C0: Bad configuration value: [config].TMPDSN='never' in ")) << trace.text();
    EXPECT_TRUE(trace.contains(" line 2 (a setting that guards access: refused)")) << trace.text();
    // The loop above ended with TmpDsn = No, so a setting that allows the temporary data source is
    // loaded before NewTmpDsn is called.
    Load("", "", "", "TmpDsn = yes\n");
    EXPECT_TRUE(IsTmpDsnName("~$"));
    for (const char* other : {"~", "~$ ", "$~", "", "~$$"})
        EXPECT_FALSE(IsTmpDsnName(other)) << other;
    EXPECT_FALSE(IsTmpDsnName(nullptr));
    // A nameless current record; refused while another is current.
    ASSERT_EQ(cfg_->NewTmpDsn(), 0);
    int result = 0;
    ASSERT_NE(cfg_->CurrentDsn(&result), nullptr);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(cfg_->NewTmpDsn(), -1);
    cfg_->ReleaseDsn();
}

} // namespace
