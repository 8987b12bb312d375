// Statement after statement from the source stack: the rest of a text stays for the next parse,
// called scripts run where they are called, and a failure anywhere drops every source.

#include <gtest/gtest.h>
#include <string>

#include "report/mgmt/engine.h"
#include "report/mgmt/engine_state.h"
#include "report/mgmt/scansrc.h"
#include "report/parse_fixture.h"
#include "support/temp_dir.h"

namespace {

// Recording routines whose CALL really pushes the script and whose EXIT really ends the run.
class ScriptActions : public rpt_test::RecordingActions {
  public:
    // The call is recorded first, so it appears in the list ahead of the statements of the script
    // it pushes. The result of exec_file is passed on, which lets a script that cannot be opened
    // fail the run.
    int batch_call(const char* name) override {
        RecordingActions::batch_call(name);
        return rpt::exec_file(name, 0, nullptr);
    }
    int exit_stmt(int n) override {
        RecordingActions::exit_stmt(n);
        // Dropping every source is what ends the run: exec_run finds nothing more to read, neither
        // in the current script nor in its callers.
        rpt::scan_pop_all();
        return 0;
    }
};

class RptExecRun : public rpt_test::ParseFixture {
  protected:
    void SetUp() override {
        ParseFixture::SetUp();
        // Done after the base set-up so that these routines, not the plain recording ones, are in
        // force when a test starts.
        rpt::report_set_actions(&scripts_);
    }

    // Runs the text; returns the status, the calls and the run's own lines on standard error.
    int run(const std::string& text, std::string& processing) {
        scripts_.calls.clear();
        rpt::exec_string(text.data(), static_cast<int>(text.size()));
        ::testing::internal::CaptureStderr();
        int rc = rpt::exec_run();
        std::string err = ::testing::internal::GetCapturedStderr();
        processing.clear();
        for (std::size_t start = 0; start < err.size();) {
            std::size_t end = err.find('\n', start);
            // If the last line has no newline, end is npos and substr simply takes the rest.
            std::string line = err.substr(start, end - start);
            if (line.rfind("Processing", 0) == 0 || line.rfind("q_status", 0) == 0)
                processing += line + "\n";
            start = end == std::string::npos ? err.size() : end + 1;
        }
        return rc;
    }

    std::string script_calls() const {
        std::string out;
        for (const std::string& call : scripts_.calls)
            out += (out.empty() ? "" : "; ") + call;
        return out;
    }

    ScriptActions scripts_;
    vrex_test::TempDir dir_;
};

// One parse takes one statement, up to its semicolon, and leaves the source on the stack. The
// plain recording routines are put back because calls() reads their list.
TEST_F(RptExecRun, AcceptanceLeavesTheRestInTheSource) {
    rpt::report_set_actions(&actions_);
    ASSERT_EQ(parse("SET ECHO = 1; SET NULL = 'x';\nSET ROWLIMIT = 3;"), 0);
    EXPECT_EQ(calls(), "set_echo(1)");
    ASSERT_NE(rpt::scan_top(), nullptr);
    actions_.calls.clear();
    ASSERT_EQ(rpt::parse_statement(), 0);
    EXPECT_EQ(calls(), "set_null(\"x\")");
    actions_.calls.clear();
    ASSERT_EQ(rpt::parse_statement(), 0);
    EXPECT_EQ(calls(), "set_rowlimit(3)");
}

TEST_F(RptExecRun, CalledScriptsRunInPlace) {
    // The path of the second script is written here before that file exists; it only has to be
    // there when the CALL runs.
    std::string sub1 =
        dir_.write("sub1.rpt", "SET NULL = 'a';\nCALL '" + dir_.file("sub2.rpt") + "';\nSET NULL = 'b';\n");
    std::string sub2 = dir_.write("sub2.rpt", "SET ROWLIMIT = 1;\nSET ROWLIMIT = 2;\n");
    rpt::echo_level = 2;
    std::string processing;
    ASSERT_EQ(run("CALL '" + sub1 + "'; SET ECHO = 2;", processing), 0);
    EXPECT_EQ(script_calls(), "batch_args_clear(); batch_call(\"" + sub1 +
                                  "\"); set_null(\"a\"); batch_args_clear(); batch_call(\"" + sub2 +
                                  "\"); set_rowlimit(1); set_rowlimit(2); set_null(\"b\"); set_echo(2)");
    EXPECT_EQ(processing, "Processing file \"" + sub1 + "\"\nProcessing file \"" + sub2 +
                              "\"\nProcessing file \"" + sub1 + "\", line 3\n");
    EXPECT_EQ(rpt::scan_top(), nullptr);
}

TEST_F(RptExecRun, FailureInACalledScriptEmptiesTheStack) {
    std::string sub1 =
        dir_.write("sub1.rpt", "SET NULL = 'a';\nCALL '" + dir_.file("sub2.rpt") + "';\nSET NULL = 'b';\n");
    std::string sub2 = dir_.write("sub2.rpt", "SET ROWLIMIT = 1;\nSET WIDTH = 5;\nSET ROWLIMIT = 2;\n");
    // Makes the width statement return 54. It is still recorded, so set_width(5) is the last call
    // expected; the rest of both scripts and of the outer text must not run.
    scripts_.fail["set_width"] = 54;
    rpt::echo_level = 2;
    std::string processing;
    EXPECT_EQ(run("CALL '" + sub1 + "'; SET ECHO = 2;", processing), 54);
    EXPECT_EQ(script_calls(), "batch_args_clear(); batch_call(\"" + sub1 +
                                  "\"); set_null(\"a\"); batch_args_clear(); batch_call(\"" + sub2 +
                                  "\"); set_rowlimit(1); set_width(5)");
    EXPECT_EQ(processing, "Processing file \"" + sub1 + "\"\nProcessing file \"" + sub2 +
                              "\"\nq_status = 54 ... dropping stack\n");
    EXPECT_EQ(rpt::scan_top(), nullptr);

    // The next text starts from a clean stack.
    scripts_.fail.clear();
    rpt::echo_level = 0;
    EXPECT_EQ(run("SET ECHO = 0;", processing), 0);
    EXPECT_EQ(script_calls(), "set_echo(0)");
    EXPECT_EQ(processing, "");
}

TEST_F(RptExecRun, ExitEndsTheRun) {
    std::string sub = dir_.write("sub.rpt", "EXIT 2;\nSET NULL = 'never';\n");
    std::string processing;
    // The 2 given to EXIT reaches exit_stmt but is not the status of the run, which is 0. Neither
    // the rest of the script nor the caller's SET ECHO is run.
    EXPECT_EQ(run("CALL '" + sub + "'; SET ECHO = 1;", processing), 0);
    EXPECT_EQ(script_calls(), "batch_args_clear(); batch_call(\"" + sub + "\"); exit_stmt(2)");
    EXPECT_EQ(rpt::stmt_kind, rpt::STMT_EXIT);
    EXPECT_EQ(rpt::scan_top(), nullptr);
}

// An empty stack, an empty text and lone semicolons all succeed without calling any routine, and
// the statement kind stays STMT_NONE.
TEST_F(RptExecRun, EmptyStackAndEmptyText) {
    std::string processing;
    EXPECT_EQ(rpt::exec_run(), 0);
    EXPECT_EQ(run("", processing), 0);
    EXPECT_EQ(run(" ; ;", processing), 0);
    EXPECT_EQ(script_calls(), "");
    EXPECT_EQ(rpt::stmt_kind, rpt::STMT_NONE);
}

TEST_F(RptExecRun, TheStackHoldsSixteenHundredEntries) {
    // Each open parenthesis stays on the parser's stack until its partner arrives, so the depth
    // directly sets how many entries are in use. 1500 fit; with 1600 the other parts of the
    // statement no longer find room, and the parse returns 1.
    auto nested = [](int depth) {
        return "SELECT " + std::string(static_cast<std::size_t>(depth), '(') + "1" +
               std::string(static_cast<std::size_t>(depth), ')') + ";";
    };
    EXPECT_EQ(parse(nested(1500), 0), 0) << messages();
    EXPECT_EQ(parse(nested(1600), 0), 1);
    EXPECT_EQ(messages(), "yacc stack overflow near \"(\"");
    EXPECT_EQ(calls(), "");
}

TEST_F(RptExecRun, LongListsDoNotFillTheStack) {
    // Builds 2000 numbered items with separators between them, more than the stack has entries.
    // This parses only if the grammar reduces the list as each item arrives instead of holding all
    // of them until the end. In the UPDATE case the separator carries the " = 1" of each item but
    // the last, whose own comes from the tail.
    auto list = [](const char* head, const char* item, const char* sep, const char* tail) {
        std::string text = head;
        for (int i = 0; i < 2000; ++i)
            text += (i == 0 ? "" : sep) + std::string(item) + std::to_string(i);
        return text + tail;
    };
    const std::string statements[] = {
        list("SELECT ", "c", ", ", " FROM t;"),
        list("SELECT a FROM t WHERE a IN (", "", ", ", ");"),
        list("SELECT a FROM t WHERE ", "a = ", " OR ", ";"),
        list("SELECT a FROM t WHERE ", "a <> ", " AND ", ";"),
        list("SELECT a FROM t ORDER BY ", "c", ", ", ";"),
        list("SELECT CONCAT(", "c", ", ", ") FROM t;"),
        list("UPDATE t SET ", "c", " = 1, ", " = 1;"),
    };
    for (const std::string& text : statements) {
        // Only the first 40 characters label a failure, since each statement is thousands of
        // characters long.
        SCOPED_TRACE(text.substr(0, 40));
        EXPECT_EQ(parse(text, 0), 0) << messages();
    }
}

} // namespace
