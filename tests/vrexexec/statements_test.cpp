// vrexexec as a real process running the engine's statement routines without a database: CALL,
// RUN, RETURN and EXIT nesting with arguments, ECHO onto standard output and INTO a file, SET
// statements and the failure records of refused ones, and a FIELD definition made without one.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "vrexexec/vrexexec_run.h"

namespace {

using vrex_test::run_vrexexec;

std::string failure(const std::string& lines) {
    return "-----------------------\n" + lines + "-----------------------\n";
}

class VrexexecStatements : public ::testing::Test {
  protected:
    void SetUp() override {
        env_.set("VREX_OPTIONS", nullptr);
        env_.set("YYDEBUG", nullptr);
        env_.set("VREX_PATH", dir_.path().c_str());
    }
    void write(const std::string& name, const std::string& text) { std::ofstream(dir_.file(name)) << text; }

    vrex_test::EnvGuard env_;
    vrex_test::TempDir dir_{"vrexstmt"};
};

// Each script sees its own arguments; after a called script returns, the caller's are in force
// again; EXIT in a called script ends every script and the run (with 0: its number has no effect).
TEST_F(VrexexecStatements, CallRunReturnExitWithArguments) {
    write("main.rep", "ECHO 'main $1';\nCALL sub ('a', 'b');\nECHO 'main again $1';\n"
                      "RUN 'last.rep' ('z');\nECHO 'never';\n");
    write("sub", "ECHO 'sub $1 $2';\nRETURN;\nECHO 'never';\n");
    write("last.rep", "ECHO 'last $1';\nEXIT 5;\nECHO 'never';\n");
    vrex_test::ExecResult r = run_vrexexec({"-n", dir_.file("main.rep"), "m"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "main m\nsub a b\nmain again m\nlast z\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(VrexexecStatements, EchoIntoFileAndNull) {
    const std::string out = dir_.file("echo.txt");
    vrex_test::ExecResult r = run_vrexexec({"-n"}, "ECHO 'to the file' INTO FILE '" + out +
                                                       "';\nECHO 'hidden' INTO NULL;\nECHO 'shown';\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "shown\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(vrex_test::read_file(out), "to the file\n");
}

// Standard input goes on after each failure, whose record is printed; the run ends with 0. A FIELD
// definition without qualifier needs no database and records nothing.
TEST_F(VrexexecStatements, SetStatementFailures) {
    vrex_test::ExecResult r = run_vrexexec({"-n"}, "SET LOCALE 'C';\nSET LOCALE 'numeric=C';\n"
                                                   "SET SYNTAX = 'AX';\nSET CHARSET = 'EBCDIC';\n"
                                                   "SET LOCALE 'ALL=C'; ECHO 'set';\n"
                                                   "FIELD d DISPLAY AS DATE;\nCALL nowhere;\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "set\n");
    EXPECT_EQ(
        r.err,
        failure("Failure                : 54\nBad locale specification, '=' expected\n") +
            failure("Failure                : 54\nBad locale specification, invalid area\n") +
            failure("Failure                : 54\nBad syntax flags specified.\n"
                    "Valid syntax: 0-2 or a combination of ALCFTV\n") +
            failure("Failure                : 1\nSyntax error\n") +
            failure("Failure                : 12\nFile does not exist or is not accessible:\nNOWHERE\n"));
}

} // namespace
