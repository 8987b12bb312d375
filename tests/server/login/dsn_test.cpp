// Data-source file: sections in any case, database keys, lists, flag keys, passwords-file
// passwords, the listing, and the access rules of ValidateDsn.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "server/config/config.h"
#include "server/crypto/vrex_enc.h"
#include "server/login/login_fixture.h"
#include "support/trace_capture.h"

namespace {

using vrex_test::TraceCapture;

// Loads small data-source and passwords files into cfg_ and checks what the lookup by name, the
// listing and the access check make of them. A lookup has a fixed order: GetDsn reads a section
// and makes it the current record, CurrentDsn and ValidateDsn work on that record, and ReleaseDsn
// has to come before the next GetDsn. The listing with FirstDsn and NextDsn stands apart from this
// and hands out records of its own. Bad lines are checked through the captured trace, which names
// the file and line, so the line positions in the test texts matter.
class Dsn : public vrex_test::LoginFiles {};

TEST_F(Dsn, SectionAnyCaseDatabaseKeysAndLists) {
    // Login, Password and Alias belong to the Database line above them. The two values "early"
    // stand before the first Database line and are lost; u1 goes to db1 and u2 to db2.
    Load("[Sales]\nLogin = early\nAlias = early\nDatabase = db1\nLogin = u1\nPassword = p1\nAlias = first\n"
         "Database = srv:8102/db2\nLogin = u2\nRepository = views.sql\nRepository = more.sql\n"
         "GroupReadList = a, b\nGroupReadList = c\nUserList = fred\nReadList = anne\n"
         "Options = O3DT\nQualifier = Q1\nRowidName = rid\n"
         "[Empty]\nOptions = x\n");
    ASSERT_EQ(cfg_->GetDsn("SALES"), 0);
    int result = -1;
    DsnEntry* d = cfg_->CurrentDsn(&result);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(d->name, "SALES");
    ASSERT_EQ(d->databases.size(), 2u);
    EXPECT_EQ(d->databases[0].database, "db1");
    EXPECT_EQ(d->databases[0].login, "u1");
    EXPECT_EQ(d->databases[0].password, "p1");
    // Aliases are stored in capitals, as is the rowid name below.
    EXPECT_EQ(d->databases[0].alias, "FIRST");
    EXPECT_EQ(d->databases[1].database, "srv:8102/db2");
    EXPECT_EQ(d->databases[1].login, "u2");
    EXPECT_EQ(d->databases[1].alias, "");
    EXPECT_EQ(d->repositories, (std::vector<std::string>{"views.sql", "more.sql"}));
    // A repeated list key adds to the list: "a, b" and "c" give "a, b, c". ReadList and UserList
    // feed the same list, hence "fred, anne" on the next line.
    EXPECT_EQ(d->group_read_list, "a, b, c");
    EXPECT_EQ(d->user_list, "fred, anne");
    EXPECT_EQ(d->options, "O3DT");
    EXPECT_EQ(d->qualifier, "Q1");
    EXPECT_EQ(d->rowid_name, "RID");
    EXPECT_EQ(d->flags, DSN_DEFAULT_FLAGS);
    EXPECT_EQ(d->escape_char, '\\');
    // A current record blocks another lookup until it is released.
    EXPECT_EQ(cfg_->GetDsn("Sales"), 2);
    cfg_->ReleaseDsn();
    EXPECT_EQ(cfg_->CurrentDsn(&result), nullptr);
    EXPECT_EQ(result, 2);

    // No Database line, or no section: 2 with a record holding only the name.
    for (const char* name : {"Empty", "Missing"}) {
        // A failed lookup leaves a current record as well. Without the release at the end of the
        // loop the second name would also give 2, but only because a record was still held.
        EXPECT_EQ(cfg_->GetDsn(name), 2) << name;
        d = cfg_->CurrentDsn(&result);
        ASSERT_NE(d, nullptr);
        // The name stays as it was asked for, whereas the listing gives section names in capitals.
        EXPECT_EQ(d->name, name);
        EXPECT_TRUE(d->databases.empty());
        cfg_->ReleaseDsn();
    }
}

TEST_F(Dsn, FlagKeysGoodEmptyAndBad) {
    struct Case {
        const char* lines;
        // The 8 is there unless UseDouble = 0 clears it. A write list adds 1, EnableWrite = full
        // 2, PrimaryKeys = no 4, UseLocks 0x10 or 0x20, and Encryption = yes 0x40. With full
        // access a group write list adds nothing, so that case expects 8 | 2.
        unsigned flags;
        // An empty EscapeChar means no escape character at all. For the other keys here an empty
        // value leaves the default in place.
        char escape;
        const char* bad; // expected bad-value line, or ""
    };
    const Case cases[] = {
        {"EnableWrite = Full", 8 | 2, '\\', ""},
        {"EnableWrite =", 8, '\\', ""},
        {"EnableWrite = all", 8, '\\', "[D].ENABLEWRITE='all'"},
        {"PrimaryKeys = no", 8 | 4, '\\', ""},
        {"PrimaryKeys = ON", 8, '\\', ""},
        {"PrimaryKeys = maybe", 8, '\\', "[D].PRIMARYKEYS='maybe'"},
        {"UseDouble = 0", 0, '\\', ""},
        {"UseDouble =", 8, '\\', ""},
        {"UseLocks = SET", 8 | 0x10, '\\', ""},
        {"UseLocks = yes", 8 | 0x10, '\\', ""},
        {"UseLocks = db", 8 | 0x20, '\\', ""},
        {"UseLocks = no", 8, '\\', ""},
        {"UseLocks = table", 8, '\\', "[D].USELOCKS='table'"},
        {"UseLocks =", 8, '\\', ""},
        {"PrimaryKeys =", 8, '\\', ""},
        {"Encryption =", 8, '\\', ""},
        {"Encryption = yes", 8 | 0x40, '\\', ""},

        {"EscapeChar = !", 8, '!', ""},
        {"EscapeChar =", 8, '\0', ""},
        {"EscapeChar = !!", 8, '\\', "[D].ESCAPECHAR='!!'"},
        {"WriteList = fred", 8 | 1, '\\', ""},
        {"EnableWrite = full\nGroupWriteList = g", 8 | 2, '\\', ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        Load(std::string("[D]\nDatabase = db\n") + c.lines + "\n");
        TraceCapture trace("C0");
        // The lookup itself gives 1 as soon as either write flag, 1 or 2, is set, and 0 otherwise;
        // no user is involved yet.
        EXPECT_EQ(cfg_->GetDsn("D"), (c.flags & 3) != 0 ? 1 : 0);
        DsnEntry* d = cfg_->CurrentDsn(nullptr);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->flags, c.flags);
        EXPECT_EQ(d->escape_char, c.escape);
        if (c.bad[0] != '\0')
            EXPECT_TRUE(trace.has_line(
                std::string("C0: Bad configuration value: ") + c.bad + " in " + dsn_file() + " line 3" +
                (c.flags & 0x40 ? " (a setting that guards access: refused)" : " (ignored)")))
                << trace.text();
        else
            EXPECT_EQ(trace.text(), "");
        cfg_->ReleaseDsn();
    }
}

// A list that names nobody (nobody, or everyone?) guards access as a bad value would: Setup is
// refused, the line named once.
TEST_F(Dsn, AListThatNamesNobodyIsRefusedOnceWithItsPlace) {
    // The value is reported without its surrounding blanks, so " , " appears as ','.
    const std::pair<const char*, const char*> cases[] = {{"GroupWriteList =", "[D].GROUPWRITELIST=''"},
                                                         {"UserList = , ", "[D].USERLIST=','"}};
    for (const auto& [line, bad] : cases) {
        SCOPED_TRACE(line);
        // The capture starts before Load because the bad line is reported while loading.
        TraceCapture trace("C0");
        Load(std::string("[D]\nDatabase = db\n") + line + "\n", "", "", "", 1);
        EXPECT_EQ(trace.lines(),
                  (std::vector<std::string>{std::string("C0: Bad configuration value: ") + bad + " in " +
                                            dsn_file() + " line 3 (a setting that guards access: refused)"}));
    }
}

// A requirement that cannot be read, a key not understood or a list that names nobody, in a
// section edited after the start: the data source gives no connection.
TEST_F(Dsn, ASectionEditedAfterTheStartThatCannotBeReadGivesNoConnection) {
    for (const char* line : {"Encryption = 2", "Encrypton = yes", "ReadList =", "LogFlags = Q9x"}) {
        SCOPED_TRACE(line);
        Load("[D]\nDatabase = db\n");
        // The first Load was good, so the bad line can only be found if GetDsn reads the section
        // from the file again.
        dir_.write("etc/odbc.dsn", std::string("[D]\nDatabase = db\n") + line + "\n");
        TraceCapture trace("C0");
        EXPECT_EQ(cfg_->GetDsn("D"), 2);
        EXPECT_TRUE(trace.contains("in " + dsn_file() + " line 3")) << trace.text();
        EXPECT_TRUE(trace.has_line("C0: Config::GetDsn(D): the data source's configuration is invalid"))
            << trace.text();
        // Needed although the lookup gave 2, since the next round starts with a new lookup.
        cfg_->ReleaseDsn();
    }
}

TEST_F(Dsn, SecondGroupKeysApplyAndUnknownKeysAreRefused) {
    // A misspelt Password line is refused without its value in the trace.
    Load("[D]\nDatabase = db\nArraySep = ::\nColour = blue\nPassword = hidden\nPasword = hidden2\n", "", "",
         "", 1);
    TraceCapture trace("C3");
    EXPECT_EQ(cfg_->GetDsn("D"), 2);
    // The separator is a setting of the whole configuration, not of the record, and it is taken
    // over from the section even though this lookup ends with 2.
    EXPECT_EQ(cfg_->array_sep(), "::");
    EXPECT_TRUE(trace.has_line("C0: Unsupported configuration item: [D].COLOUR in " + dsn_file() +
                               " line 4 (refused)"))
        << trace.text();
    EXPECT_TRUE(trace.has_line("C3: Config::GetDsn(D): item='ARRAYSEP', value='::'"));
    EXPECT_TRUE(trace.has_line("C0: Unsupported configuration item: [D].PASWORD in " + dsn_file() +
                               " line 6 (refused)"))
        << trace.text();
    // One search covers both values, since "hidden" is also the start of "hidden2". The trace is
    // at level C3, where the items of a section are written out with their values.
    EXPECT_FALSE(trace.contains("hidden")) << trace.text();
    cfg_->ReleaseDsn();
}

TEST_F(Dsn, ListingAcceptsSecondGroupKeysSilently) {
    Load("[One]\nDatabase = a\nArraySep = ::\n[Two]\nDatabase = b\nDatabase = c\nColour = red\n", "", "", "",
         1);
    // Starts after Load, so the single line expected below comes from the listing alone.
    TraceCapture trace("C0");
    std::vector<std::string> names;
    std::vector<std::size_t> counts;
    for (auto d = cfg_->FirstDsn(); d; d = cfg_->NextDsn()) {
        names.push_back(d->name);
        // Each Database line counts, so the section with two of them is one entry with two
        // databases.
        counts.push_back(d->databases.size());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"ONE", "TWO"}));
    EXPECT_EQ(counts, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(cfg_->array_sep(), "__"); // listing applies nothing
    EXPECT_EQ(trace.lines(),
              (std::vector<std::string>{"C0: Unsupported configuration item: [TWO].COLOUR in " + dsn_file() +
                                        " line 7 (refused)"}));
    // A second listing starts again at the top.
    auto first = cfg_->FirstDsn();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, "ONE");
}

// What a connection would refuse later is refused by the start's listing, with its place: a log
// into the server's own files, trace flags the trace would partly skip. Others pass silently.
TEST_F(Dsn, ListingRefusesALogIntoTheServersFilesAndBadTraceFlags) {
    // In Q9x the Q with its level 9 is well formed, and the small x is what breaks the rule. The
    // third section has a log file of its own and good flags, so it must add no trace line.
    Load("[One]\nDatabase = a\nLogFlags = Q9x\n[Two]\nDatabase = b\nLogFile = " + dsn_file() +
         "\n[Three]\nDatabase = c\nLogFile = " + dir_.file("three.log") + "\nLogFlags = D1\n");
    TraceCapture trace("C0");
    // The counter belongs to the configuration and may already have moved during Load, so only its
    // growth over the listing is compared.
    const int refused = cfg_->refusals();
    std::size_t listed = 0;
    for (auto d = cfg_->FirstDsn(); d; d = cfg_->NextDsn())
        ++listed;
    // A refused section is still handed out: all three are listed while two are refused.
    EXPECT_EQ(listed, 3u);
    EXPECT_EQ(cfg_->refusals() - refused, 2);
    EXPECT_EQ(
        trace.lines(),
        (std::vector<std::string>{
            "C0: Bad configuration value: [ONE].LOGFLAGS='Q9x' in " + dsn_file() +
                " line 3 (trace flags are '*' or the letters A-Z, each once with an optional level: refused)",
            "C0: Bad configuration value: [TWO].LOGFILE='" + dsn_file() + "' in " + dsn_file() +
                " line 6 (it is the data-source file " + dsn_file() + ": refused)"}));
}

TEST_F(Dsn, PassKeyPasswordsComeFromThePasswordsFile) {
    ASSERT_EQ(vrex_enc__init(nullptr), 0);
    Load("[D]\nDatabase = db1\nPassword = clear\nPassKey = prod\nDatabase = db2\nPassKey = missing\n"
         "Database = db3\nPassword = plain\n",
         "", "prod: " + vrex_test::encrypt_b1("s3cret") + "\n");
    // Every trace letter at level 9, so that the checks for the two passwords below run against a
    // very detailed trace.
    TraceCapture trace("*9");
    EXPECT_EQ(cfg_->GetDsn("D"), 0);
    DsnEntry* d = cfg_->CurrentDsn(nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->databases[0].password, "s3cret"); // PassKey wins over Password
    // An id that is not in the passwords file does not fail the lookup, which gave 0 above. The
    // password is left empty and only a C1 line tells of it.
    EXPECT_EQ(d->databases[1].password, "");
    EXPECT_EQ(d->databases[2].password, "plain");
    EXPECT_TRUE(trace.has_line("C1: password id 'missing' not found"));
    EXPECT_FALSE(trace.contains("s3cret"));
    EXPECT_FALSE(trace.contains("plain"));
    cfg_->ReleaseDsn();
    vrex_enc__cleanup();
}

TEST_F(Dsn, ValidateDsnRules) {
    struct Case {
        const char* lines;
        const char* user;
        const char* groups;
        // 0 lets the user read, 1 also write, and 3 refuses the user. 2, tested after the loop,
        // means that there is no usable record.
        int expected;
    };
    // Names match whole and in any case: FRED is found in "fred", but "fredd" does not admit fred,
    // nor "adm" the group admin. A user found in both a read list and a write list gets 0, so the
    // read list decides. Being in neither gives 3, once there is a list.
    const Case cases[] = {
        {"WriteList = fred", "fred", "", 1},
        {"WriteList = fred", "anne", "", 3},
        {"UserList = fred\nWriteList = fred", "FRED", "", 0},
        {"EnableWrite = readonly", "anyone", "", 0},
        {"EnableWrite = full", "anyone", "", 1},
        {"GroupWriteList =  admin , ops", "x", "Sales, Admin", 1},
        {"GroupReadList = sales\nGroupWriteList = admin", "x", "sales", 0},
        {"GroupReadList = sales\nWriteList = x", "x", "other", 1},
        {"GroupReadList = sales", "x", "", 3},
        {"UserList = fredd", "fred", "", 3},
        {"UserList = fred, anne", "anne", "", 0},
        {"GroupWriteList = adm", "x", "admin", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        Load(std::string("[D]\nDatabase = db\n") + c.lines + "\n");
        // ValidateDsn takes no data source name and judges the current record, so the lookup must
        // come first. Its own result varies with the write flags and is not checked here.
        cfg_->GetDsn("D");
        EXPECT_EQ(cfg_->ValidateDsn(c.user, c.groups), c.expected);
        cfg_->ReleaseDsn();
    }
    // No current record, or one without databases: 2.
    EXPECT_EQ(cfg_->ValidateDsn("fred", ""), 2);
    cfg_->GetDsn("nothing");
    EXPECT_EQ(cfg_->ValidateDsn("fred", ""), 2);
    cfg_->ReleaseDsn();
    // Security db: every list is the database's business.
    Load("[D]\nDatabase = db\nUserList = anne\n", "", "", "Security = db\n");
    // The user list names only anne, yet fred gets 1. Under the default security a list without
    // him gives 3, as in the cases above.
    EXPECT_EQ(cfg_->GetDsn("D"), 1);
    EXPECT_EQ(cfg_->ValidateDsn("fred", ""), 1);
    cfg_->ReleaseDsn();
}

TEST(CfgLists, Matching) {
    EXPECT_TRUE(cfg_list_has(" a ,B,  c", "b"));
    EXPECT_FALSE(cfg_list_has("ab, c", "a"));
    // An empty name matches nothing, not even the empty entry between two commas. A user without
    // groups is passed as an empty string, and must not get in through a stray comma.
    EXPECT_FALSE(cfg_list_has("a,,b", ""));
    EXPECT_TRUE(cfg_lists_share("x, Sales", "sales ,y"));
    EXPECT_FALSE(cfg_lists_share("x", ""));
}

} // namespace
