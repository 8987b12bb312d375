// vrexexec as a real process: a script file (its echo at -v and -vv, a failed statement ending the
// run with 3, a comment left open failing it), standard input's echo, the parser's debug lines of
// -y, and the password of -p wiped from the process's argument list while the program runs.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/pidfd.h"
#include "platform/spawn.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "vrexexec/vrexexec_run.h"

namespace {

using vrex_test::run_vrexexec;

const std::string kSyntaxFoo =
    "-----------------------\nFailure                : 1\nsyntax error near \"FOO\"\n"
    "-----------------------\n";

class VrexexecScript : public ::testing::Test {
  protected:
    void SetUp() override {
        env_.set("VREX_OPTIONS", nullptr);
        env_.set("YYDEBUG", nullptr);
        std::ofstream(script_) << "# a note line\nFOO;\nEXIT;\n";
    }
    vrex_test::EnvGuard env_;
    vrex_test::TempDir dir_{"vrexscript"};
    std::string script_ = dir_.file("bad.rep");
};

TEST_F(VrexexecScript, FailedStatementEndsTheRunWithThree) {
    vrex_test::ExecResult r = run_vrexexec({"-n", script_, "one"});
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kSyntaxFoo);
}

// -v echoes each line read as it is; the run stops at the failure, so EXIT is never read.
TEST_F(VrexexecScript, EchoOfOneV) {
    vrex_test::ExecResult r = run_vrexexec({"-n", "-v", script_});
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.err, "# a note line\nFOO;\n" + kSyntaxFoo);
}

TEST_F(VrexexecScript, EchoOfTwoVWithFileAndLineNumbers) {
    vrex_test::ExecResult r = run_vrexexec({"-vvn", script_});
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.err, "Processing file \"" + script_ +
                         "\"\n1: # a note line\n2: FOO;\nq_status = 1 ... dropping stack\n" + kSyntaxFoo);
}

// A "{" comment that the end of its script leaves open fails as an unclosed string does (54, exit
// 3), naming the line it opened in, in a CALLed script too; nothing after it runs. On standard
// input the line fails and the next one is read.
TEST_F(VrexexecScript, UnclosedCommentFails) {
    const std::string inner = dir_.file("inner.rep");
    std::ofstream(inner) << "ECHO 'inner';\n\n{ never closed\nECHO 'inner after';\n";
    const std::string outer = dir_.file("outer.rep");
    std::ofstream(outer) << "ECHO 'before'; { closed } ECHO 'closed';\n{ a note\nECHO 'after';";
    const std::string calls = dir_.file("calls.rep");
    std::ofstream(calls) << "CALL '" << inner << "';\nECHO 'after the call';\n";
    const std::string last = dir_.file("last.rep"); // the comment on a last line without a line end
    std::ofstream(last) << "ECHO 'x';\n{ open";
    struct Case {
        std::string script;
        const char* out;
        std::string opened; // the line and the file
    };
    const Case cases[] = {
        {outer, "before\nclosed\n", "2 of " + outer},
        {calls, "inner\n", "3 of " + inner},
        {last, "x\n", "2 of " + last},
    };
    for (const Case& c : cases) {
        vrex_test::ExecResult r = run_vrexexec({"-n", c.script});
        EXPECT_EQ(r.code, 3) << c.script;
        EXPECT_EQ(r.out, c.out) << c.script;
        EXPECT_EQ(r.err, "-----------------------\nFailure                : 54\nComment: No closing brace\n"
                         "Comment opened in line " +
                             c.opened + "\n-----------------------\n");
    }
    // The same script with an unclosed string instead.
    std::ofstream(outer) << "ECHO 'before';\nECHO 'a note\nECHO 'after';";
    vrex_test::ExecResult r = run_vrexexec({"-n", outer});
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.out, "before\n");
    EXPECT_EQ(r.err, "-----------------------\nFailure                : 54\nQuoted string: No closing quote\n"
                     "-----------------------\n");
    r = run_vrexexec({"-n"}, "ECHO 'one'; { open\nECHO 'two';\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "one\ntwo\n");
    EXPECT_EQ(r.err, "-----------------------\nFailure                : 54\nComment: No closing brace\n"
                     "-----------------------\n");
}

// Standard input's lines are texts: only -vv shows them.
TEST_F(VrexexecScript, StandardInputEchoedFromTwoV) {
    EXPECT_EQ(run_vrexexec({"-n", "-v"}, "FOO;\n").err, kSyntaxFoo);
    EXPECT_EQ(run_vrexexec({"-n", "-vv"}, "FOO;\n").err,
              "FOO;\n\nq_status = 1 ... dropping stack\n" + kSyntaxFoo);
}

// EXIT, with or without a number, stops reading standard input (the lines after it are never run)
// and the program still ends with 0.
TEST_F(VrexexecScript, ExitStopsStandardInput) {
    for (const char* exit_line : {"EXIT;\n", "EXIT 3;\n", "exit 7 ;\n"}) {
        vrex_test::ExecResult r = run_vrexexec({"-n"}, std::string("FOO;\n") + exit_line + "BAR;\n");
        EXPECT_EQ(r.code, 0) << exit_line;
        EXPECT_THAT(r.err, ::testing::StartsWith(kSyntaxFoo)) << exit_line;
        EXPECT_EQ(r.err.find("BAR"), std::string::npos) << exit_line;
    }
}

// -y writes the parser's steps on standard output; YYDEBUG=0 overrides it at each parse.
TEST_F(VrexexecScript, ParserDebugLines) {
    vrex_test::ExecResult r = run_vrexexec({"-n", "-y"}, "FOO;\n");
    EXPECT_THAT(r.out, ::testing::StartsWith("yydebug: state 0, reading 257 (T_IDENT)\n"));
    EXPECT_EQ(r.err, kSyntaxFoo);
    env_.set("YYDEBUG", "0");
    EXPECT_EQ(run_vrexexec({"-n", "-y"}, "FOO;\n").out, "");
    EXPECT_EQ(run_vrexexec({"-n"}, "FOO;\n").out, "");
}

// -d sets the trace flags at once: the parser's error shows as a trace line tagged with the
// process id before the failure record; without it only the record is written.
TEST_F(VrexexecScript, TraceFlagsOfD) {
    vrex_test::ExecResult r = run_vrexexec({"-n", "-d", "Y1"}, "FOO;\n");
    EXPECT_EQ(r.code, 0);
    std::size_t record = r.err.find(kSyntaxFoo);
    ASSERT_NE(record, std::string::npos) << r.err;
    EXPECT_THAT(r.err.substr(0, record),
                ::testing::MatchesRegex("\\( *[0-9]+\\) Y1: yyerror: syntax error near \"FOO\"\n"));
    EXPECT_EQ(run_vrexexec({"-n"}, "FOO;\n").err, kSyntaxFoo);
}

// The argument list of /proc/<pid>/cmdline, arguments separated by NUL bytes.
std::string command_line(pid_t pid) {
    return vrex_test::read_file("/proc/" + std::to_string(pid) + "/cmdline");
}

// Reads the pipe until text has arrived in full (the program writes its banner after the options).
bool read_until(int fd, const std::string& text, std::string& got) {
    char buf[256];
    while (got.find(text) == std::string::npos) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            return false;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

TEST_F(VrexexecScript, PasswordWipedFromTheArgumentList) {
    int in[2], err[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    SpawnRequest req;
    req.args = {"vrexexec", "-u", "fred", "-pTopSecret", "-p", "Secret2"};
    req.std_fds[0] = in[0];
    req.std_fds[2] = err[1];
    pid_t pid = -1;
    ASSERT_EQ(platform_spawn(VREXEXEC_PATH, req, &pid), 0);
    close(in[0]);
    close(err[1]);
    int pidfd = platform_pidfd_open(pid);
    // The banner comes after the options were read; the program then waits on standard input.
    std::string got;
    EXPECT_TRUE(read_until(err[0], "VREX ODBC\n\n", got));
    std::string cmdline = command_line(pid);
    EXPECT_THAT(cmdline, ::testing::HasSubstr(std::string("-u\0fred\0", 8)));
    EXPECT_EQ(cmdline.find("TopSecret"), std::string::npos);
    EXPECT_EQ(cmdline.find("Secret2"), std::string::npos);
    close(in[1]);
    if (platform_pidfd_wait(pidfd, 60000) != 1)
        kill(pid, SIGKILL);
    platform_pidfd_wait(pidfd, -1);
    PlatformExit how;
    EXPECT_EQ(platform_pidfd_reap(pidfd, &how), 1);
    EXPECT_FALSE(how.signaled);
    EXPECT_EQ(how.code, 0);
    close(pidfd);
    close(err[0]);
}

} // namespace
