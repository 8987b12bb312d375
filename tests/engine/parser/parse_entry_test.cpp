// The parse entry points: two runs over one text, the prepare and execute-direct entries with the
// transaction statements over in-memory databases, and repository files.
#include <gtest/gtest.h>

#include <optional>

#include <fstream>
#include <string>
#include <vector>

#include "engine/mgmt/mgmt.h"
#include "engine/mgmt/sql_stmt.h"
#include "engine/parser/parse_entry.h"
#include "engine/parser/recording_actions.h"
#include "engine/support/engine_fixture.h"
#include "engine/trace_capture.h"
#include "engine/util/qstatus.h"
#include "engine/vrex.h"

namespace engine_test {
namespace {

using parser_test::ScopedRecorder;
using Kinds = std::vector<std::string>;

struct TwoRunCase {
    const char* text;
    const char* built; // kind of the statement returned, "" for none
    Kinds deleted;     // statements built and deleted on the way
    int status;
    const char* info;
};

TEST(ParseStatement, TwoRunsOverOneText) {
    const TwoRunCase cases[] = {
        {"SELECT a FROM t", "Select", {}, 0, ""},
        {"SELECT a FROM t;", "Select", {}, 0, ""},
        {"SELECT a FROM t;;", "Select", {}, 0, ""},
        {"BEGIN", "BeginWork", {}, 0, ""},
        {"ROLLBACK WORK;", "RollbackWork", {}, 0, ""},
        // A further complete statement replaces the first; only the last one is kept.
        {"UPDATE t SET a = 1; DROP VIEW v", "DropView", {"Update"}, 0, ""},
        {"SELECT a FROM t; DELETE FROM t", "Delete", {"Select"}, 0, ""},
        {"BEGIN; COMMIT", "CommitWork", {"BeginWork"}, 0, ""},
        {"SELECT a FROM t; SELECT b FROM u; garbage", "Select", {"Select"}, 0, ""},
        // A statement complete without its ';' accepts before reading on: the ';' behind it ends
        // the text for the second run.
        {"BEGIN WORK; COMMIT WORK", "BeginWork", {}, 0, ""},
        {"; SELECT a FROM t", "Select", {}, 0, ""},
        // Anything else after a ';' is a syntax error, and the first statement is deleted.
        {"SELECT a FROM t; garbage", "", {}, Q_INVSTMT, "syntax error near \"garbage\""},
        {"BEGIN WORK WORK", "", {}, Q_INVSTMT, "syntax error near \"WORK\""},
        {"BEGIN; DROP TABLE t", "", {"BeginWork"}, Q_SORRY, "Statement not supported"},
        {"DROP TABLE t; BEGIN", "", {}, Q_SORRY, "Statement not supported"},
        {"BEGIN COMMIT", "", {}, Q_INVSTMT, "syntax error near \"COMMIT\""},
        // Nothing but semicolons fails like an empty text.
        {"", "", {}, Q_INVSTMT, "empty statement"},
        {";", "", {}, Q_INVSTMT, "empty statement"},
        {" ; ; ", "", {}, Q_INVSTMT, "empty statement"},
        {"SELECT COUNT(2) FROM t", "", {}, Q_INVSTMT, ""},
    };
    for (const TwoRunCase& c : cases) {
        ScopedRecorder r;
        const int before = mgmt().StmtCount();
        std::unique_ptr<SQLStmt> stmt = parse_statement(c.text);
        EXPECT_EQ(q_status, c.status) << c.text;
        EXPECT_STREQ(q_info, c.info) << c.text;
        EXPECT_EQ(stmt != nullptr ? r->taken : "", c.built) << c.text;
        EXPECT_EQ(stmt != nullptr, c.built[0] != '\0') << c.text;
        EXPECT_EQ(r->deleted, c.deleted) << c.text;
        // Deleted statements are unregistered at once; only the one returned holds a handle.
        EXPECT_EQ(mgmt().StmtCount(), before + (stmt != nullptr ? 1 : 0)) << c.text;
    }
}

class ParseEntry : public EngineTest {
  protected:
    // The engine's start installs the real parser; the recorder goes over it afterwards.
    void SetUp() override {
        EngineTest::SetUp();
        recorder_.emplace();
    }
    void TearDown() override {
        recorder_.reset();
        EngineTest::TearDown();
    }
    std::optional<ScopedRecorder> recorder_;
};

TEST_F(ParseEntry, PrepareGivesAHandleTheParameterCountAndTheKind) {
    int hdl = 0, params = -1;
    ASSERT_EQ(vrex_prepare("SELECT a FROM t WHERE a = ? AND b IN (?, ?)", &hdl, &params), 0) << q_info;
    EXPECT_GT(hdl, 0);
    EXPECT_EQ(params, 3);
    EXPECT_EQ(q_status, 0); // the kind of a query
    EXPECT_NE(mgmt().FindStmt(hdl), nullptr);
    ASSERT_EQ(vrex_prepare("BEGIN WORK", &hdl, &params), 0) << q_info;
    EXPECT_EQ(params, 0);
    EXPECT_EQ(q_status, -100);

    params = 7;
    EXPECT_EQ(vrex_prepare("BEGIN COMMIT", &hdl, &params), -1);
    EXPECT_EQ(hdl, -1);
    EXPECT_EQ(params, 7); // left alone on failure
    EXPECT_EQ(q_status, Q_INVSTMT);
    EXPECT_STREQ(q_info, "syntax error near \"COMMIT\"");
}

TEST_F(ParseEntry, WorkStatementsEndToEnd) {
    OpenBoth();
    vrex_tx_autocommit(0);
    int begin = 0, commit = 0, params = 0;
    ASSERT_EQ(vrex_prepare("BEGIN WORK;", &begin, &params), 0) << q_info;
    ASSERT_EQ(vrex_prepare("commit", &commit, &params), 0) << q_info;
    EXPECT_EQ(vrex_execute(begin, nullptr), 0) << q_info;
    EXPECT_EQ(vrex_execute(begin, nullptr), 0) << q_info;
    EXPECT_EQ(vrex_tx_active(), 2);
    EXPECT_EQ(vrex_execute(commit, nullptr), 0) << q_info;
    EXPECT_EQ(vrex_tx_active(), 1);

    int hdl = 0;
    ParamList empty;
    ASSERT_EQ(vrex_exec_direct("ROLLBACK WORK", &empty, &hdl), 0) << q_info;
    EXPECT_GT(hdl, commit);
    EXPECT_EQ(q_status, -100);
    EXPECT_EQ(vrex_tx_active(), 0);
    ASSERT_EQ(vrex_exec_direct("BEGIN", nullptr, &hdl), 0) << q_info; // a null list: no parameters
    EXPECT_EQ(vrex_tx_active(), 1);
    EXPECT_NE(mgmt().FindStmt(hdl), nullptr);
}

TEST_F(ParseEntry, AFailedExecDirectLeavesNoHandle) {
    // No database is open: the transaction statement fails when it runs.
    const int before = mgmt().StmtCount();
    int hdl = 0;
    EXPECT_EQ(vrex_exec_direct("BEGIN WORK", nullptr, &hdl), -1);
    EXPECT_EQ(hdl, -1);
    EXPECT_EQ(q_status, Q_DBNOTOPEN);
    EXPECT_STREQ(q_info, "No database open");
    EXPECT_EQ(mgmt().StmtCount(), before);
    // A text that does not parse: the same, with the parser's status.
    EXPECT_EQ(vrex_exec_direct("BEGIN; x", nullptr, &hdl), -1);
    EXPECT_EQ(q_status, Q_INVSTMT);
    EXPECT_EQ(mgmt().StmtCount(), before);
}

TEST_F(ParseEntry, EntriesTraceTheirTextAndResult) {
    TraceCapture trace("K2");
    int prepared = 0, hdl = 0, params = 0;
    ASSERT_EQ(vrex_prepare("SELECT ? FROM t", &prepared, &params), 0);
    ASSERT_EQ(vrex_exec_direct("x", nullptr, &hdl), -1);
    const std::string text = trace.text();
    EXPECT_NE(text.find("vrex_prepare: 15 bytes"), std::string::npos) << text;
    EXPECT_NE(text.find("vrex_prepare(), hdl=" + std::to_string(prepared) + ", num_params=1"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("num_params=0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("vrex_exec_direct(), hdl=-1"), std::string::npos) << text;
}

// Repository files, written into a scratch folder.
class Repository : public ParseEntry {
  protected:
    std::string Write(const std::string& content) {
        std::string path = dir_.path() + "/repo" + std::to_string(++files_) + ".sql";
        std::ofstream(path) << content;
        return path;
    }
    ScratchDir dir_;
    int files_ = 0;
};

TEST_F(Repository, StatementsOverLinesWithCommentsAndBlanks) {
    OpenBoth();
    vrex_tx_autocommit(0);
    std::string path = Write("# opening\n"
                             "\n"
                             "   BEGIN\n"
                             "# a comment inside the statement\n"
                             "\tWORK ;  \r\n"
                             "BEGIN WORK;\n"
                             "BEGIN WORK; COMMIT WORK;\n"
                             "ROLLBACK\n"
                             "WORK;\n");
    EXPECT_EQ(vrex_repository(path.c_str()), 0) << q_info;
    // Three levels opened (the third line's COMMIT WORK is ignored behind its BEGIN WORK), one
    // rolled back.
    EXPECT_EQ(vrex_tx_active(), 2);
}

TEST_F(Repository, LastStatementWithoutSemicolonOrNewline) {
    OpenBoth();
    vrex_tx_autocommit(0);
    EXPECT_EQ(vrex_repository(Write("BEGIN WORK;\nBEGIN WORK\n").c_str()), 0) << q_info;
    EXPECT_EQ(vrex_tx_active(), 1); // the statement without ';' is not run
    EXPECT_EQ(vrex_repository(Write("BEGIN WORK;").c_str()), 0) << q_info;
    EXPECT_EQ(vrex_tx_active(), 2); // a last line without newline is a whole line
    EXPECT_EQ(vrex_repository(Write("").c_str()), 0);
}

TEST_F(Repository, AFailureEndsTheFileAndKeepsEarlierEffects) {
    OpenBoth();
    vrex_tx_autocommit(0);
    EXPECT_EQ(vrex_repository(Write("BEGIN WORK;\nBEGIN WORK;\nSELECT FROM t;\nBEGIN WORK;\n").c_str()), -1);
    EXPECT_EQ(q_status, Q_FILERR);
    EXPECT_STREQ(q_info, "syntax error near \"FROM\"");
    EXPECT_EQ(vrex_tx_active(), 2);

    EXPECT_EQ(vrex_repository(Write("COMMIT WORK;\n;\nCOMMIT WORK;\n").c_str()), -1);
    EXPECT_EQ(q_status, Q_FILERR);
    EXPECT_STREQ(q_info, "empty statement");
    EXPECT_EQ(vrex_tx_active(), 1);
}

TEST_F(Repository, AnExecutionFailureEndsTheFile) {
    // No database open: BEGIN WORK parses and fails to run.
    EXPECT_EQ(vrex_repository(Write("BEGIN WORK;\n").c_str()), -1);
    EXPECT_EQ(q_status, Q_FILERR);
    EXPECT_STREQ(q_info, "No database open");
    EXPECT_EQ(mgmt().StmtCount(), 0);
}

TEST_F(Repository, FileAndBufferFailures) {
    EXPECT_EQ(vrex_repository((dir_.path() + "/missing.sql").c_str()), -1);
    EXPECT_EQ(q_status, Q_FILERR);
    EXPECT_STREQ(q_info, "Unable to open repository");
    EXPECT_EQ(vrex_repository(nullptr), -1);
    EXPECT_EQ(q_status, Q_FILERR);

    const std::string long_line = "SELECT a FROM t WHERE a = '" + std::string(8200, 'x') + "';\n";
    std::string many_lines;
    for (int i = 0; i < 1000; ++i)
        many_lines += "SELECT a\n";
    const std::string long_comment = "#" + std::string(9000, 'c') + "\nDROP TABLE t;\n";
    for (const std::string& content : {long_line, many_lines, long_comment}) {
        EXPECT_EQ(vrex_repository(Write(content).c_str()), -1);
        EXPECT_EQ(q_status, Q_FILERR);
        EXPECT_STREQ(q_info, "Statement buffer overflow");
    }
}

} // namespace
} // namespace engine_test
