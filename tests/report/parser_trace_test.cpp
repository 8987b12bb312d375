// The parser's debug lines under YYDEBUG or the level set by the program, and the passwords of
// OPEN DATABASE and CONNECT TO kept out of the scanner's traces.

#include <gtest/gtest.h>
#include <regex>
#include <string>

#include "report/parse_fixture.h"
#include "report/parser/grammar.h"
#include "report/parser/grammar_trace.h"
#include "report/parser/tokens.h"
#include "report/rpt_trace.h"
#include "support/env_guard.h"

namespace {

// Runs statements through the parser and checks what it tells about itself: the yydebug lines on
// standard output and the scanner's Y3 trace. debug_lines captures the output of one parse and
// masks its numbers, so new state or rule numbers do not upset the checks. The trace level set by
// the program outlives a parse, which is why TearDown returns it to 0 before the engine stops.
class RptParserTrace : public rpt_test::ParseFixture {
  protected:
    void TearDown() override {
        rpt::grammar_trace_set_level(0);
        ParseFixture::TearDown();
    }

    // The parse's lines on standard output, with every number written as #.
    std::string debug_lines(const std::string& text, int flags = 0x7F) {
        ::testing::internal::CaptureStdout();
        // The status is ignored, so a statement that fails still yields its lines.
        parse(text, flags);
        std::string out = ::testing::internal::GetCapturedStdout();
        return std::regex_replace(out, std::regex("[0-9]+"), "#");
    }

    vrex_test::EnvGuard env_;
};

// A lone semicolon is the shortest full parse: one shift and two reductions. The statement is
// accepted at its semicolon, so the parser must not ask the scanner for another token.
TEST_F(RptParserTrace, DebugLinesOfAParse) {
    env_.set("YYDEBUG", "1");
    EXPECT_EQ(debug_lines(";"), "yydebug: state #, reading # (';')\n"
                                "yydebug: state #, shifting to state #\n"
                                "yydebug: state #, reducing by rule # (Null_Statement : ';')\n"
                                "yydebug: after reduction, shifting from state # to state #\n"
                                "yydebug: state #, reducing by rule # (Statement : Null_Statement)\n");
    std::string lines = debug_lines("EXIT 7;");
    EXPECT_NE(lines.find("reading # (T_EXIT)\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("reading # (T_INT)\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("reducing by rule # (exit_arg : T_INT)\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("reducing by rule # (ExitStatement : T_EXIT exit_arg ';')\n"), std::string::npos)
        << lines;
    EXPECT_EQ(lines.find("end-of-file"), std::string::npos) << "accepting reads no further";
}

// WIDTH needs "=" or TO before its value, so the number is the token that starts the error
// recovery.
TEST_F(RptParserTrace, ErrorRecoveryLines) {
    env_.set("YYDEBUG", "3");
    std::string lines = debug_lines("SET WIDTH 80;");
    EXPECT_NE(lines.find("reading # (T_INT)\n"), std::string::npos) << lines;
    // No production takes an error: every state is discarded down to the first.
    EXPECT_NE(lines.find("yydebug: error recovery discarding state #\n"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("error recovery shifting"), std::string::npos) << lines;
}

// The steps build on each other. The level of 1 from the setter stays in force, YYDEBUG=0 silences
// the parse only while it is set, and with "yes" the lines are back, so the digit has not
// overwritten the stored level.
TEST_F(RptParserTrace, LevelFromTheEnvironmentOrTheSetter) {
    env_.set("YYDEBUG", nullptr);
    EXPECT_EQ(debug_lines(";"), "");
    rpt::grammar_trace_set_level(1);
    EXPECT_NE(debug_lines(";"), "");
    env_.set("YYDEBUG", "0"); // a digit replaces the set level
    EXPECT_EQ(debug_lines(";"), "");
    env_.set("YYDEBUG", "yes"); // anything else leaves it
    EXPECT_NE(debug_lines(";"), "");
}

// A character outside the grammar has no name; the trace must print its substitute text instead of
// using the null pointer.
TEST_F(RptParserTrace, UnknownTokensAreIllegalSymbols) {
    EXPECT_STREQ(rpt::grammar_token_name(';'), "';'");
    EXPECT_STREQ(rpt::grammar_token_name(rpt::T_PRINT), "T_PRINT");
    EXPECT_STREQ(rpt::grammar_token_name(0), "end-of-file");
    EXPECT_EQ(rpt::grammar_token_name('^'), nullptr);
    env_.set("YYDEBUG", "1");
    EXPECT_NE(debug_lines("SELECT a ^ b;", 0).find("reading # (illegal-symbol)\n"), std::string::npos);
}

// Every password here contains the word Secret, so one search covers them all, while the asterisks
// prove that the strings were traced in masked form and not just left out.
TEST_F(RptParserTrace, PasswordsStayOutOfTheTraces) {
    const char* secret[] = {
        "OPEN DATABASE 'db' AS 'usr' 'Secret1';", "OPEN DATABASE 'db' AS 'Secret1', 'db2' AS 'Secret2';",
        "CONNECT TO 'dsn', 'PWD=Secret1', 'UID=Secret2';",
        "OPEN DATABASE 'db' AS 'usr' 'Secret1' 'Secret2';", // refused, and traced as such
    };
    for (const char* text : secret) {
        SCOPED_TRACE(text);
        rpt_test::RptTrace trace("Y3");
        parse(text);
        std::string lines = trace.text();
        EXPECT_EQ(lines.find("Secret"), std::string::npos) << lines;
        EXPECT_NE(lines.find("********"), std::string::npos) << lines;
        EXPECT_NE(lines.find("'d"), std::string::npos) << "the first string stays readable: " << lines;
    }
    // Echoed lines and other statements show their strings.
    rpt_test::RptTrace trace("Y3");
    // The counterpart: an ECHO string has to appear in full, so masking must depend on the
    // statement.
    parse("ECHO 'Secret1';");
    EXPECT_NE(trace.text().find("[Secret1]"), std::string::npos) << trace.text();
}

} // namespace
