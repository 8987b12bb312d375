// The engine's statement routines without a database: SET statements and their failures, the
// separator characters, ECHO and its devices, CALL/RUN/RETURN/EXIT with arguments, the OPEN
// DATABASE commit without databases and the old CREATE VIEW text.

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "err_items.h"
#include "report/format/outdev.h"
#include "report/mgmt/act_engine.h"
#include "report/mgmt/engine.h"
#include "report/mgmt/engine_state.h"
#include "report/mgmt/scansrc.h"
#include "report/odbc/session.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

// Drives the report engine without a database, either by running script text or by calling the
// installed action routines directly, and then inspects what they leave behind. That state is
// global: the session with its settings and error items, the output devices, the last statement
// kind and the status. The fixture therefore starts the engine before each of its tests and shuts
// it down afterwards. Script text goes through exec_string and then exec_run, whose result is the
// status; direct calls skip the parser, so a test that makes several failing ones resets the
// status and error items itself. Output is checked by reading back files in a temporary directory.
class RptActions : public ::testing::Test {
  protected:
    void SetUp() override {
        env_.set("VREX_OPTIONS", nullptr);
        env_.set("VREX_PATH", nullptr);
        // The environment is settled before the engine starts. No user or password is given, as
        // nothing here logs in to a database.
        ASSERT_EQ(rpt::engine_init(nullptr, nullptr), 0);
    }
    void TearDown() override { rpt::engine_exit(); }

    // Runs statements through the installed routines; returns the status.
    int run(const std::string& text) {
        rpt::exec_string(text.data(), static_cast<int>(text.size()));
        return rpt::exec_run();
    }
    std::string items() const { return rpt_test::items_of(*rpt::qsession); }
    rpt::EngineActions& act() { return rpt::engine_actions(); }

    // Members are destroyed after TearDown, so the environment and the directory with its output
    // files outlast engine_exit.
    vrex_test::EnvGuard env_;
    vrex_test::TempDir dir_{"rptact"};
};

TEST(RptSepChar, FirstCharacterOrEscape) {
    struct Case {
        const char* text;
        int expected;
    };
    // A backslash before f, n or r gives the control character, and before digits a number:
    // decimal for \9 and \12z (12, stopping at z), octal for \011 (9), hexadecimal for \0x1f (31).
    // Other letters stand for themselves, so \t is the letter t and \x41 is x. The byte 0xe9 must
    // come back as 233, not as a negative char.
    const Case cases[] = {
        {"", 0},        {"|", '|'},     {"ab", 'a'},    {"\\", '\\'},  {"\\f", '\f'},
        {"\\n", '\n'},  {"\\r", '\r'},  {"\\t", 't'},   {"\\9", 9},    {"\\011", 9},
        {"\\0x1f", 31}, {"\\x41", 'x'}, {"\\\\", '\\'}, {"\\12z", 12}, {"\xe9", 0xe9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rpt::sep_char(c.text), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(rpt::sep_char(nullptr), 0);
}

TEST_F(RptActions, SetStatementsChangeTheSession) {
    // C++ halves the backslashes, so the script holds \9, which is how a tab is written here,
    // since \t would give the letter t. Both = and TO are accepted before a value.
    ASSERT_EQ(run("SET COLSEP = '\\9'; SET ROWSEP = '='; SET PAGESEP = '\\n'; SET LENGTH = 40;"
                  "SET WIDTH TO 100; SET ROWLIMIT = 5; SET NULL = 'n/a'; SET OVERFLOW = '#';"
                  "SET DATE = '%Y'; SET ECHO ON; SET SYNTAX = 'lr'; SET CHARSET = 'roman8';"),
              0)
        << items();
    // A reference to the live session, so the checks after the second run see its changes through
    // the same name.
    const rpt::DbSession& s = *rpt::qsession;
    EXPECT_EQ(s.col_sep, '\t');
    EXPECT_EQ(s.row_sep, '=');
    EXPECT_EQ(s.page_sep, '\n');
    EXPECT_EQ(s.length, 40);
    EXPECT_EQ(s.width, 100);
    EXPECT_EQ(s.row_limit, 5);
    EXPECT_STREQ(s.NullText(), "n/a");
    EXPECT_STREQ(s.OverflowText(), "#");
    EXPECT_STREQ(s.DateFmt(), "%Y");
    EXPECT_EQ(rpt::echo_level, 1);
    // The two small letters each clear one bit of 0x7F: without 0x02 and 0x40, 0x3D is left.
    EXPECT_EQ(rpt::syntax_flags, 0x7F & ~0x02 & ~0x40);
    EXPECT_STREQ(rpt::charset_name, "HPROMAN8");

    ASSERT_EQ(run("SET COLSEP = '\\t'; SET ECHO = 0; SET SYNTAX = '1'; SET AUTOCOMMIT = OFF;"), 0);
    EXPECT_EQ(s.col_sep, 't');
    EXPECT_EQ(rpt::echo_level, 0);
    // A digit replaces the whole set instead of editing it: starting from 0x3D, bits 0x02 and 0x40
    // are on again while 0x04 and 0x10 are off.
    EXPECT_EQ(rpt::syntax_flags, 0x6B);
    EXPECT_EQ(rpt::autocommit_mode, 0) << "kept for the next connection";
}

TEST_F(RptActions, SetFailures) {
    struct Case {
        const char* name;
        std::function<int()> call;
        int status;
        const char* items;
    };
    // The statuses fall into groups: 54 for a bad argument, 97 for a missing connection and 12 for
    // a file that cannot be used. Locale areas are case-sensitive: numeric=C is refused here,
    // while LocaleAreas has NUMERIC=C accepted.
    const Case cases[] = {
        {"length", [&] { return act().set_length(-1); }, 54, "- Invalid page length\n"},
        {"width", [&] { return act().set_width(-2); }, 54, "- Invalid page width\n"},
        {"width beyond the layout", [&] { return act().set_width(rpt::kMaxPageWidth + 1); }, 54,
         "- Invalid page width\n"},
        {"report width beyond the layout", [&] { return act().rep_width(INT_MAX); }, 54,
         "- Invalid page width\n"},
        {"rowlimit", [&] { return act().set_rowlimit(-1); }, 54, "- Invalid row limit\n"},
        {"report length", [&] { return act().rep_length(-1); }, 54, "- Invalid page length\n"},
        {"report width", [&] { return act().rep_width(-1); }, 54, "- Invalid page width\n"},
        {"locale no =", [&] { return act().set_locale("C"); }, 54,
         "- Bad locale specification, '=' expected\n"},
        {"locale area case", [&] { return act().set_locale("numeric=C"); }, 54,
         "- Bad locale specification, invalid area\n"},
        {"locale area", [&] { return act().set_locale("MESSAGES=C"); }, 54,
         "- Bad locale specification, invalid area\n"},
        {"syntax", [&] { return act().set_syntax("AX"); }, 54,
         "- Bad syntax flags specified.\n- Valid syntax: 0-2 or a combination of ALCFTV\n"},
        {"commit alone", [&] { return act().open_database_commit(); }, 97,
         "08001 connection argument is incomplete\n"},
        {"using", [&] { return act().rep_using_form("no-such.frm"); }, 12,
         "- Form file does not exist or is not accessible:\n- no-such.frm\n"},
    };
    for (const Case& c : cases) {
        // Direct calls add to whatever status and items the session already has, so both are reset
        // to make each comparison cover one failure only.
        rpt::q_status = 0;
        rpt::qsession->Err().Clear();
        EXPECT_EQ(c.call(), c.status) << c.name;
        EXPECT_EQ(items(), c.items) << c.name;
    }
    // The failures change nothing.
    EXPECT_EQ(rpt::qsession->length, 25);
    // These are the values of a freshly started engine, since no case before this point sets one
    // successfully.
    EXPECT_EQ(rpt::qsession->width, 79);
    EXPECT_EQ(rpt::qsession->row_limit, 0);
    EXPECT_EQ(rpt::syntax_flags, 0x7F) << "A was set before X failed, and was set already";
    // Called directly, the routine reports an unknown character set as -1; the same name in a
    // script ends as status 1 with a syntax error.
    EXPECT_EQ(act().set_charset_stmt("EBCDIC"), -1);
    EXPECT_EQ(run("SET CHARSET = 'EBCDIC';"), 1);
    EXPECT_EQ(items(), "- Syntax error\n");
}

// A CONNECT TO name or option that would add items to the driver's connection string is refused
// before anything is sent (no connection is even attempted: without a server that would be 97).
TEST_F(RptActions, ConnectToRefusesArgumentsThatChangeTheString) {
    struct Case {
        const char* name;
        std::vector<const char*> options;
    };
    // In an ODBC connection string a semicolon separates items and braces quote a value, so
    // DSN=a;Server=evil would read as two items. The last two cases put the bad option last and
    // first, so checking only one end of the list would not be enough.
    const Case cases[] = {
        {"a;Server=evil", {}},
        {"a{b", {}},
        {"a}b", {}},
        {"orders", {"UID=fred;Server=evil"}},
        {"orders", {"UID=fred", "PWD=x;y"}},
        {"orders", {"PWD={x;y", "UID=fred"}},
    };
    for (const Case& c : cases) {
        rpt::q_status = 0;
        rpt::qsession->Err().Clear();
        // The results of the begin and add steps are not looked at: the refusal has to come from
        // connect_exec, once the name and options are all in.
        act().connect_begin(c.name);
        for (const char* option : c.options)
            act().connect_add_option(option);
        EXPECT_EQ(act().connect_exec(), 54) << c.name;
        EXPECT_EQ(items(), "- Invalid character in connection argument\n") << c.name;
    }
    // Through the script as well.
    rpt::q_status = 0;
    rpt::qsession->Err().Clear();
    EXPECT_EQ(run("CONNECT TO 'orders', 'UID=fred;Server=evil';"), 54);
}

TEST_F(RptActions, LocaleAreas) {
    rpt::q_status = 0;
    EXPECT_EQ(act().set_locale("NUMERIC=C"), 0) << items();
    EXPECT_EQ(act().set_locale("ALL=C"), 0) << items();
    EXPECT_EQ(act().set_locale("TIME=xx_NOWHERE.bad"), 54);
    const std::string text = items();
    // rfind with position 0 tests for a prefix. Only the fixed first line and the start of the
    // second are compared, because the rest is the system's own wording.
    EXPECT_EQ(text.rfind("- Unable to set locale\n- ", 0), 0u) << text;
    EXPECT_EQ(rpt::qsession->Err().ItemCount(), 2) << "the system's text is the second line";
}

TEST_F(RptActions, EchoIntoDevices) {
    const std::string one = dir_.file("one.txt");
    const std::string out = dir_.file("out.txt");
    ASSERT_EQ(run("ECHO 'first' INTO FILE '" + one + "'; ECHO 'hidden' INTO NULL;"), 0) << items();
    EXPECT_EQ(vrex_test::read_file(one), "first\n");
    ASSERT_EQ(run("ECHO 'again' INTO ASCII FILE '" + one + "';"), 0) << items();
    EXPECT_EQ(vrex_test::read_file(one), "again\n") << "a file of INTO is written anew";

    // SET OUTPUT's file is shared by every statement until the output changes.
    ASSERT_EQ(run("SET OUTPUT = FILE '" + out +
                  "'; ECHO 'a'; ECHO 'b'; SET OUTPUT = NULL; ECHO 'c';"
                  "SET OUTPUT TO TERMINAL;"),
              0)
        << items();
    // Read only after the output has moved off this file. The c is absent because it was echoed
    // while the output was NULL.
    EXPECT_EQ(vrex_test::read_file(out), "a\nb\n");
    EXPECT_EQ(rpt::qdev_out->Kind(), rpt::DEV_TERMINAL);

    EXPECT_NE(run("ECHO 'x' INTO FILE '" + dir_.file("no/such/dir") + "';"), 0);
    // Linux lets /dev/full be opened but fails writes to it with "no space left", so this reaches
    // the write error, whereas the missing folder above already fails at opening.
    EXPECT_EQ(run("ECHO 'x' INTO FILE '/dev/full';"), 12);
    const std::string text = items();
    EXPECT_EQ(text.rfind("- failed to write output file\n- ", 0), 0u) << text;
}

TEST_F(RptActions, PrinterFollowsSetPrinter) {
    const std::string p1 = dir_.file("p1.txt");
    const std::string p2 = dir_.file("p2.txt");
    ASSERT_EQ(run("SET PRINTER = '" + p1 + "'; SET OUTPUT = PRINTER; ECHO 'one';"), 0) << items();
    // The printer counts as a pipe device even though its name is a plain file here.
    EXPECT_EQ(rpt::qdev_out->Kind(), rpt::DEV_PIPE);
    // The output is still PRINTER, so changing the printer must move it to the new file without
    // another SET OUTPUT.
    ASSERT_EQ(run("SET PRINTER = '" + p2 + "'; ECHO 'two';"), 0) << items();
    EXPECT_EQ(rpt::qdev_out->Kind(), rpt::DEV_PIPE) << "the new printer is the printer again";
    EXPECT_EQ(vrex_test::read_file(p1), "one\n");
    EXPECT_EQ(vrex_test::read_file(p2), "two\n");
    // INTO PRINTER opens the printer's name anew: a file is written from its start.
    ASSERT_EQ(run("ECHO 'three' INTO PRINTER;"), 0) << items();
    EXPECT_EQ(vrex_test::read_file(p2), "three\n");
}

TEST_F(RptActions, ScriptsWithArgumentsReturnAndExit) {
    const std::string out = dir_.file("calls.txt");
    // $1 and $2 stand for the arguments of the script they appear in, so outer still sees its own
    // $1 after inner was called with others. RETURN leaves only inner, while EXIT in leave.rep
    // also ends the outer script that ran it.
    dir_.write("inner", "ECHO 'inner $1 $2';\nRETURN;\nECHO 'not after RETURN';\n");
    dir_.write("outer.rep", "ECHO 'outer $1';\nCALL inner ('x', 'y');\nECHO 'outer again $1';\n"
                            "RUN 'leave.rep' ('z');\nECHO 'not after EXIT';\n");
    dir_.write("leave.rep", "ECHO 'leave $1';\nEXIT 3;\nECHO 'not after EXIT';\n");
    // Set after the engine has started, so the path has to be looked up when a script is opened
    // and not just once at the start.
    env_.set("VREX_PATH", dir_.path().c_str());
    ASSERT_EQ(run("SET OUTPUT = FILE '" + out + "';"), 0) << items();
    // The argument array is a temporary that is gone before exec_run, so exec_file must take over
    // what it needs from it.
    ASSERT_EQ(rpt::exec_file("outer.rep", 1, std::vector<const char*>{"o"}.data()), 0) << items();
    ASSERT_EQ(rpt::exec_run(), 0) << items();
    // EXIT 3 does not show in the status, which is 0 above; a caller recognises the exit by the
    // statement kind.
    EXPECT_EQ(rpt::stmt_kind, rpt::STMT_EXIT);
    ASSERT_EQ(run("SET OUTPUT = TERMINAL;"), 0);
    EXPECT_EQ(vrex_test::read_file(out), "outer o\ninner x y\nouter again o\nleave z\n");
    // No script source may be left open after EXIT, or the next run would continue in it.
    EXPECT_EQ(rpt::scan_top(), nullptr);

    // The unquoted name is reported in upper case, although CALL inner above finds a file with a
    // lower-case name.
    EXPECT_EQ(run("CALL missing;"), 12);
    EXPECT_EQ(items(), "- File does not exist or is not accessible:\n- MISSING\n");
}

TEST(RptCviewSql, PathToOuterJoins) {
    rpt::Cview view;
    view.name = "V";
    // The path entries become a chain of outer joins inside ODBC's {oj ...} escape, with the
    // conditions gathered in one ON at the end. T2's column is qualified by its alias B; T3 has no
    // alias, so its condition uses the table name, and its owner Q goes before the table.
    view.path.push_back({"T1", "", "A", "", "", false, true, false});
    view.path.push_back({"T2", "", "B", "K", "a.K", false, true, true});
    view.path.push_back({"T3", "Q", "", "N", "B.N + 1", true, false, true});
    std::string sql;
    ASSERT_TRUE(rpt::cview_build_sql(view, sql));
    EXPECT_EQ(sql, "CREATE VIEW V AS SELECT * FROM {oj |T1| A LEFT OUTER JOIN |T2| B LEFT OUTER JOIN Q.|T3| "
                   "ON (B.K = a.K) AND (T3.N = B.N + 1)};");

    // 1,023 characters fit, 1,024 do not.
    view.path.resize(1);
    // The text around an empty view name, with only T1 left in the path and thus no condition in
    // the ON. It is 48 characters long, so a name of 975 makes exactly 1,023.
    const std::size_t frame = std::string("CREATE VIEW  AS SELECT * FROM {oj |T1| A ON ()};").size();
    view.name.assign(1023 - frame, 'N');
    ASSERT_TRUE(rpt::cview_build_sql(view, sql));
    EXPECT_EQ(sql.size(), 1023u);
    view.name += 'N';
    EXPECT_FALSE(rpt::cview_build_sql(view, sql));
}

TEST_F(RptActions, TooLongViewIsNotExecuted) {
    // Without a connection an executed view would fail with the connection's status: 54 shows it
    // was never tried.
    std::string text = "CREATE VIEW v PATH a = T1 TO b = T2 WHERE K = '" + std::string(1000, 'k') + "';";
    // The 1,000 characters of the constant plus the fixed text around them go past the 1,023 that
    // fit.
    EXPECT_EQ(run(text), 54);
    EXPECT_EQ(items(), "- View definition too long\n");
}

} // namespace

namespace {

// INTO copies the format type and form of the device it replaces, then a file type sets the
// format; USING sets the form whatever came before; ECHO's INTO copies nothing. A file or the
// printer of REPORT's INTO opens when the statement runs (open_into), a USING read before then
// still deciding last.
TEST_F(RptActions, IntoAndUsingFormatTypes) {
    env_.set("VREX_PATH", dir_.path().c_str());
    const std::string form = dir_.write("inv.frm", "form\n");
    const std::string f1 = dir_.file("f1.txt");
    // The first argument is the file type: d gives DIF, a raw, e export, and 0 leaves the format
    // to what was in force. The call only notes the request; open_into creates the device.
    ASSERT_EQ(act().rep_into_file('d', f1.c_str(), false), 0) << items();
    EXPECT_EQ(rpt::qdev_into, nullptr) << "not opened before the statement runs";
    ASSERT_EQ(act().open_into(), 0) << items();
    EXPECT_EQ(rpt::qdev_into->FormatType(), rpt::FMT_DIF);
    EXPECT_EQ(rpt::qdev_into->Kind(), rpt::DEV_FILE);
    ASSERT_EQ(act().rep_using_form("inv.frm"), 0) << items();
    EXPECT_EQ(rpt::qdev_into->FormatType(), rpt::FMT_FORM);
    // USING was given the bare name and found the form through VREX_PATH, so the device holds the
    // full path.
    EXPECT_STREQ(rpt::qdev_into->FormName(), form.c_str());
    ASSERT_EQ(act().rep_into_file(0, f1.c_str(), false), 0) << items();
    ASSERT_EQ(act().open_into(), 0) << items();
    EXPECT_EQ(rpt::qdev_into->FormatType(), rpt::FMT_FORM) << "the form stays in force";
    EXPECT_STREQ(rpt::qdev_into->FormName(), form.c_str());
    // A file type after USING sets the format; USING after the file type sets the form.
    ASSERT_EQ(act().rep_into_file('a', f1.c_str(), false), 0);
    ASSERT_EQ(act().open_into(), 0) << items();
    EXPECT_EQ(rpt::qdev_into->FormatType(), rpt::FMT_RAW);
    // Same calls as before, but with USING between the request and open_into: the form must win
    // over the file type although the device is opened later.
    ASSERT_EQ(act().rep_into_file('a', f1.c_str(), false), 0);
    ASSERT_EQ(act().rep_using_form("inv.frm"), 0) << items();
    ASSERT_EQ(act().open_into(), 0) << items();
    EXPECT_EQ(rpt::qdev_into->FormatType(), rpt::FMT_FORM);
    EXPECT_STREQ(rpt::qdev_into->FormName(), form.c_str());
    // The terminal and NULL need no open_into: the device is replaced at once. The terminal takes
    // over the form format, while NULL sets its own.
    ASSERT_EQ(act().rep_into_terminal(), 0);
    EXPECT_EQ(rpt::qdev_into->FormatType(), rpt::FMT_FORM);
    EXPECT_EQ(rpt::qdev_into->Kind(), rpt::DEV_TERMINAL);
    ASSERT_EQ(act().rep_into_file('e', f1.c_str(), false), 0);
    ASSERT_EQ(act().open_into(), 0) << items();
    EXPECT_EQ(rpt::qdev_into->FormatType(), rpt::FMT_EXPORT);
    ASSERT_EQ(act().rep_into_null(), 0);
    EXPECT_EQ(rpt::qdev_into->FormatType(), rpt::FMT_API);
    EXPECT_EQ(rpt::qdev_into->Kind(), rpt::DEV_API);

    ASSERT_EQ(act().rep_using_form("inv.frm"), 0);
    // ECHO's file is opened by the call itself, and the form just set must not carry over to it.
    ASSERT_EQ(act().echo_into_file(0, f1.c_str(), false), 0);
    EXPECT_EQ(rpt::qdev_into->FormatType(), rpt::FMT_FIELD);
    EXPECT_EQ(rpt::qdev_into->FormName(), nullptr);
    ASSERT_EQ(act().echo_into_file('a', f1.c_str(), false), 0);
    EXPECT_EQ(rpt::qdev_into->FormatType(), rpt::FMT_RAW);

    // SET OUTPUT's file type likewise; without one the device is the columnar report.
    ASSERT_EQ(act().set_output_file('d', f1.c_str(), false), 0);
    EXPECT_EQ(rpt::qdev_out->FormatType(), rpt::FMT_DIF);
    ASSERT_EQ(act().set_output_file(0, f1.c_str(), false), 0);
    EXPECT_EQ(rpt::qdev_out->FormatType(), rpt::FMT_FIELD);
    EXPECT_EQ(rpt::qdev_out->Kind(), rpt::DEV_FILE);
}

// A name made by an expansion is a file even when it starts with "|".
TEST_F(RptActions, ExpandedNamesOpenAsFiles) {
    // Here the bar starts only the last part of a full path; the second half of the test uses a
    // name whose very first character is the bar.
    const std::string piped = dir_.file("|cat");
    ASSERT_EQ(act().echo_into_file(0, piped.c_str(), true), 0) << items();
    EXPECT_EQ(rpt::qdev_into->Kind(), rpt::DEV_FILE);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // A relative name is needed for the bar to come first, so the test moves into its own
    // directory for the file to land there.
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    ASSERT_EQ(act().set_output_file(0, "|expanded", true), 0) << items();
    EXPECT_EQ(rpt::qdev_out->Kind(), rpt::DEV_FILE);
    ASSERT_EQ(act().set_output_terminal(), 0);
    EXPECT_EQ(access(dir_.file("|expanded").c_str(), F_OK), 0) << "made as a file, not run";
    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow.
    ASSERT_EQ(chdir(cwd), 0);
}

} // namespace
