// Script sources through real files and texts: comments, blank lines, echo, long lines, argument
// scopes of nested scripts, texts of several statements, and the VREX_PATH lookup.

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "report/mgmt/engine_state.h"
#include "report/mgmt/scansrc.h"
#include "report/odbc/session.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

using rpt::ScanSource;

// A session for the arguments, an empty stack and echo off around each test.
class RptSources : public ::testing::Test {
  protected:
    // The session is set before any push, because the arguments of a pushed source end up in it
    // and args() reads them from there.
    void SetUp() override { rpt::qsession = &session_; }
    void TearDown() override {
        // Popping comes first, while qsession still points at the session: a pop can put the
        // caller's arguments back into it.
        rpt::scan_pop_all();
        rpt::echo_level = 0;
        rpt::qsession = nullptr;
    }

    // The stack takes over the source, so the returned pointer is for looking only and a test must
    // not delete it. A failed fopen is recorded by the EXPECT but does not stop the call; PushFile
    // would then panic on the null file.
    ScanSource* push_file(const std::string& path) {
        std::FILE* f = std::fopen(path.c_str(), "r");
        EXPECT_NE(f, nullptr) << path;
        return ScanSource::PushFile(std::make_unique<ScanSource>(), path.c_str(), f);
    }

    static std::string read_all(ScanSource* src) {
        std::string out;
        // GetChar answers 0 at the end of the source, so the loop needs no AtEnd call. The source
        // itself stays on the stack afterwards.
        for (int c; (c = src->GetChar()) != 0;)
            out.push_back(static_cast<char>(c));
        return out;
    }

    // Joins the session's current arguments with commas: "a" and "b" give "a,b", and no arguments
    // give an empty string.
    std::string args() const {
        std::string out;
        for (int i = 0; i < session_.ArgCount(); ++i)
            out += std::string(i ? "," : "") + session_.Arg(i);
        return out;
    }

    rpt::DbSession session_;
    vrex_test::TempDir dir_;
};

TEST_F(RptSources, CommentsAndBlankLinesAreSkipped) {
    std::string path = dir_.write("a.sql", "# comment\n\n   SELECT 1;\n");
    ScanSource* src = push_file(path);
    EXPECT_FALSE(src->AtEnd());
    EXPECT_EQ(read_all(src), "SELECT 1;\n");
    // All three newlines count, also those of the comment and the blank line that delivered no
    // text.
    EXPECT_EQ(src->Line(), 3);
    EXPECT_TRUE(src->AtEnd());
    EXPECT_EQ(src->Type(), rpt::SC_FILE);
    EXPECT_STREQ(src->Path(), path.c_str());
}

TEST_F(RptSources, EchoLevels) {
    std::string path = dir_.write("a.sql", "# comment\n\n   SELECT 1;\nEXIT");
    const struct {
        int level;
        const char* echo;
    } cases[] = {
        {0, ""},
        {1, "# comment\n\n   SELECT 1;\nEXIT\n"},
        {2, "1: # comment\n2: \n3:    SELECT 1;\n3: EXIT\n"},
    };
    for (const auto& c : cases) {
        rpt::echo_level = c.level;
        ScanSource* src = push_file(path);
        ::testing::internal::CaptureStderr();
        std::string text = read_all(src);
        std::string echo = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(text, "SELECT 1;\nEXIT") << c.level;
        // The echo holds the raw lines, with the comment, the blank line and the leading blanks
        // that the delivered text lacks. It also ends "EXIT" with a newline that the file does not
        // have.
        EXPECT_EQ(echo, c.echo) << c.level;
        EXPECT_EQ(src->Line(), 3); // the last line has no newline and is not counted
        rpt::scan_pop();
    }
}

TEST_F(RptSources, LongLinesAreReadWhole) {
    // A '#' or blanks at position 1023 and beyond are text, not a comment or a line start.
    std::string line = "SELECT '" + std::string(1020, 'x') + "   #" + std::string(3970, 'y') + "';";
    // The parts add up to 8 + 1020 + 4 + 3970 + 2 = 5004 characters, with the three blanks at
    // positions 1028 to 1030 and the '#' at 1031, counted from 0.
    ASSERT_GT(line.size(), 5000u);
    ScanSource* src = push_file(dir_.write("long.sql", line + "\n# c\nNEXT\n"));
    EXPECT_EQ(read_all(src), line + "\nNEXT\n");
    // The long line counts once however it is read; the comment and NEXT make it three.
    EXPECT_EQ(src->Line(), 3);
}

TEST_F(RptSources, ArgumentsOfNestedScripts) {
    std::string path = dir_.write("s.sql", "X\n");
    const char* outer_args[] = {"a", "b"};
    const char* inner_args[] = {"c"};
    auto outer = std::make_unique<ScanSource>();
    // The arguments go into the source before the push, since the push moves the source away and
    // makes them the session's.
    outer->SetArgs(2, outer_args);
    ScanSource::PushFile(std::move(outer), path.c_str(), std::fopen(path.c_str(), "r"));
    EXPECT_EQ(args(), "a,b");
    push_file(path); // a script called without arguments sees its caller's
    EXPECT_EQ(args(), "a,b");
    auto inner = std::make_unique<ScanSource>();
    inner->SetArgs(1, inner_args);
    ScanSource::PushFile(std::move(inner), path.c_str(), std::fopen(path.c_str(), "r"));
    EXPECT_EQ(args(), "c");
    // The pops undo the pushes one by one: "c" goes and the middle script shows its caller's "a,b"
    // again, the second pop leaves the outer script with its own, and the third leaves no script
    // and no arguments.
    rpt::scan_pop();
    EXPECT_EQ(args(), "a,b");
    rpt::scan_pop();
    EXPECT_EQ(args(), "a,b");
    rpt::scan_pop();
    EXPECT_EQ(args(), "");
    EXPECT_EQ(rpt::scan_top(), nullptr);
}

TEST_F(RptSources, TextsEndWhenDelivered) {
    const char text[] = "SET ECHO 1; SELECT 1;";
    rpt::echo_level = 2;
    ::testing::internal::CaptureStderr();
    // The length rules, not the terminating zero: 11 characters are "SET ECHO 1;", so the SELECT
    // behind them must never be delivered.
    ScanSource* src = ScanSource::PushString(std::make_unique<ScanSource>(), text, 11);
    EXPECT_FALSE(src->AtEnd());
    EXPECT_EQ(src->GetChar(), 'S');
    EXPECT_FALSE(src->AtEnd()); // the rest of the text is still to come
    std::string rest;
    for (int c; (c = src->GetChar()) != 0;)
        rest.push_back(static_cast<char>(c));
    EXPECT_EQ(rest, "ET ECHO 1;");
    EXPECT_TRUE(src->AtEnd());
    // The text is pushed on top of the finished one, which stays on the stack beneath it; Next()
    // below shows that link.
    ScanSource* internal = ScanSource::PushInternal(std::make_unique<ScanSource>(), "'x'", 3);
    EXPECT_EQ(internal->GetChar(), '\'');
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "SET ECHO 1;\n"); // internal texts are never echoed
    EXPECT_EQ(internal->Next(), src);
    ScanSource* empty = ScanSource::PushString(std::make_unique<ScanSource>(), "", 0);
    // A text of length 0 is at its end before the first read, unlike a file or a text with
    // characters left.
    EXPECT_TRUE(empty->AtEnd());
    EXPECT_EQ(empty->GetChar(), 0);
}

TEST_F(RptSources, FindScriptAlongThePath) {
    vrex_test::EnvGuard env;
    std::string dir1 = dir_.file("dir1");
    std::string dir2 = dir_.file("dir2");
    ASSERT_EQ(mkdir(dir1.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir2.c_str(), 0755), 0);
    dir_.write("dir2/report.sql", "X\n");
    dir_.write("dir1/both.sql", "X\n");
    dir_.write("dir2/both.sql", "X\n");
    // The link exists in dir1 but its target does not, so a search that only looked for the name
    // would stop there instead of going on to dir2.
    ASSERT_EQ(symlink((dir_.path() + "/nowhere").c_str(), (dir1 + "/dangling.sql").c_str()), 0);
    dir_.write("dir2/dangling.sql", "X\n");
    std::string found;

    // One element has a closing slash and the other has none; the found paths carry exactly one
    // slash either way.
    env.set("VREX_PATH", (dir1 + ":" + dir2 + "/").c_str());
    EXPECT_TRUE(rpt::find_script(found, "Report.sql"));
    EXPECT_EQ(found, dir2 + "/report.sql");
    EXPECT_TRUE(rpt::find_script(found, "both.sql"));
    EXPECT_EQ(found, dir1 + "/both.sql"); // the first element wins
    EXPECT_TRUE(rpt::find_script(found, "dangling.sql"));
    EXPECT_EQ(found, dir2 + "/dangling.sql"); // a name that cannot be read is passed over
    EXPECT_TRUE(rpt::find_script(found, (dir2 + "/REPORT.SQL").c_str())); // as given, lower-cased
    EXPECT_FALSE(rpt::find_script(found, "/report.sql"));                 // absolute: as given only
    EXPECT_FALSE(rpt::find_script(found, "C:report.sql"));
    EXPECT_FALSE(rpt::find_script(found, "missing.sql"));
    // The name is 1020 dots plus the 11 characters of "/report.sql", 1031 in all; an overlong name
    // has to give a plain false.
    EXPECT_FALSE(rpt::find_script(found, (std::string(1020, '.') + "/report.sql").c_str()));

    env.set("VREX_PATH", (":" + dir2).c_str()); // an empty element ends the search
    EXPECT_FALSE(rpt::find_script(found, "report.sql"));
    // dir1 has no report.sql and dir2 has one, so only the empty element between them can make
    // this search fail.
    env.set("VREX_PATH", (dir1 + "::" + dir2).c_str());
    EXPECT_FALSE(rpt::find_script(found, "report.sql"));
    env.set("VREX_PATH", nullptr);
    EXPECT_FALSE(rpt::find_script(found, "report.sql"));
}

TEST(RptSourcesDeathTest, BrokenInvariants) {
    // The statement runs in a child process, so the panic ends that one only and this process's
    // stack stays as it was.
    EXPECT_DEATH(ScanSource::PushFile(std::make_unique<ScanSource>(), "x", nullptr), "panic: fp != NULL");
}

} // namespace
