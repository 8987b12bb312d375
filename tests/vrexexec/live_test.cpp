// vrexexec as a real process against the live stack: OPEN DATABASE and CONNECT TO, SQL statements
// with and without results, the page size from VREX_COLUMNS and VREX_LINES and a page width beyond
// the layout refused, -t without a terminal, a script file with arguments, ECHO INTO a file, and
// the failure record of a refused login with its SQL state and native code. Each case writes the
// output, standard error and exit code it expects.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/temp_dir.h"
#include "vrexexec/vrexexec_live.h"
#include "vrexexec/vrexexec_run.h"

namespace {

using vrex_test::run_vrexexec;
using vrex_test::VrexexecLive;

const std::string kTwoCustomers = "SELECT custno, name FROM customers WHERE custno < 3 ORDER BY custno;\n";
const std::string kPage1 = std::string(73, ' ') + "PAGE 1\n";
const std::string kTitles = "     CUSTNO NAME                \n";
const std::string kRow1 = "          1 O'Brien & Sons      \n";
const std::string kRow2 = "          2 Say \"cheese\"        \n";

std::string failure(int status, const char* state, const std::string& message) {
    return "-----------------------\nFailure                : " + std::to_string(status) +
           "\nSQL state              : " + state + "\nnative error code      : -1 (SQL_ERROR)\n" + message +
           "\n-----------------------\n";
}
const std::string kNoConnection = failure(97, "08003", "connection does not exist");

TEST_F(VrexexecLive, SelectThroughOpenDatabase) {
    vrex_test::ExecResult r = run_vrexexec({"-n"}, open_db() + kTwoCustomers);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, kPage1 + kTitles + kRow1 + kRow2);
}

TEST_F(VrexexecLive, PageSizeFromTheEnvironment) {
    env_.set("VREX_COLUMNS", "40");
    env_.set("VREX_LINES", "4");
    vrex_test::ExecResult r = run_vrexexec({"-n"}, open_db() + kTwoCustomers);
    EXPECT_EQ(r.err, "");
    // The page number at the right of 40 columns; four lines hold the page whole.
    EXPECT_EQ(r.out, std::string(34, ' ') + "PAGE 1\n" + kTitles + kRow1 + kRow2);
    // Zero and text keep the defaults.
    env_.set("VREX_COLUMNS", nullptr);
    env_.set("VREX_LINES", nullptr);
    std::string plain = run_vrexexec({"-n"}, open_db() + kTwoCustomers).out;
    env_.set("VREX_COLUMNS", "0");
    env_.set("VREX_LINES", "lines");
    EXPECT_EQ(run_vrexexec({"-n"}, open_db() + kTwoCustomers).out, plain);
}

// A page width the engine cannot lay out is refused with the message of a negative one, by SET
// WIDTH, a REPORT's WIDTH and VREX_COLUMNS; the run goes on with the width it had (79). The widest
// accepted width lays the page out.
TEST_F(VrexexecLive, PageWidthBeyondTheLayoutRefused) {
    const std::string refused = "-----------------------\nFailure                : 54\nInvalid page width\n"
                                "-----------------------\n";
    const std::string report =
        "REPORT SELECT custno, name FROM customers WHERE custno < 3 ORDER BY custno WIDTH = ";
    for (const std::string width : {"2147483647", "1000001"}) {
        for (const std::string& statements :
             {"SET WIDTH = " + width + ";\n" + kTwoCustomers, report + width + ";\n"}) {
            SCOPED_TRACE(statements);
            vrex_test::ExecResult r = run_vrexexec({"-n"}, open_db() + statements);
            EXPECT_EQ(r.err, refused);
            EXPECT_EQ(r.code, 0);
            EXPECT_EQ(r.out, kPage1 + kTitles + kRow1 + kRow2);
        }
        // From the environment: the record, then the script with the default width.
        env_.set("VREX_COLUMNS", width.c_str());
        std::ofstream(dir_.file("wide.rep")) << open_db() << kTwoCustomers;
        vrex_test::ExecResult r = run_vrexexec({"-n", dir_.file("wide.rep")});
        EXPECT_EQ(r.err, refused) << width;
        EXPECT_EQ(r.code, 0) << width;
        EXPECT_EQ(r.out, kPage1 + kTitles + kRow1 + kRow2) << width;
        env_.set("VREX_COLUMNS", nullptr);
    }
    vrex_test::ExecResult r = run_vrexexec({"-n"}, open_db() + "SET WIDTH = 1000000;\n" + kTwoCustomers);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, std::string(1000000 - 6, ' ') + "PAGE 1\n" + kTitles + kRow1 + kRow2);
}

TEST_F(VrexexecLive, ForcedTerminalWithoutATerminal) {
    env_.set("VREX_LINES", "4");
    // Treated as a terminal, pages of four lines give one row each; without a terminal to ask,
    // nothing pauses.
    vrex_test::ExecResult r = run_vrexexec({"-n", "-t"}, open_db() + kTwoCustomers, true);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, kPage1 + kTitles + kRow1 + std::string(73, ' ') + "PAGE 2\n" + kTitles + kRow2);
    // Without -t the same four lines hold both rows.
    EXPECT_EQ(run_vrexexec({"-n"}, open_db() + kTwoCustomers, true).out, kPage1 + kTitles + kRow1 + kRow2);
}

TEST_F(VrexexecLive, ScriptWithArguments) {
    std::ofstream(dir_.file("one.rep"))
        << open_db() << "SELECT name, city FROM customers WHERE custno = $1;\n"
        << "ECHO '$2' INTO FILE '" << dir_.file("echo.txt") << "';\n";
    vrex_test::ExecResult r = run_vrexexec({"-n", dir_.file("one.rep"), "3", "third"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out,
              kPage1 + "NAME                 CITY            \nBack\\slash Ltd       \xC5rhus           \n");
    EXPECT_EQ(vrex_test::read_file(dir_.file("echo.txt")), "third\n");
}

TEST_F(VrexexecLive, RefusedLoginRecord) {
    vrex_test::ExecResult r =
        run_vrexexec({"-n"}, "OPEN DATABASE '" + stack_.db_name() + "' AS 'fred' 'wrong';\n" + kTwoCustomers);
    EXPECT_EQ(r.err,
              failure(97, "08004", "[Brannholt][Vrex ODBC Server]Unable to open database") + kNoConnection);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");
}

TEST_F(VrexexecLive, ConnectToAndStatementsWithoutResults) {
    vrex_test::ExecResult r = run_vrexexec(
        {"-n"}, "CONNECT TO '" + stack_.dsn() +
                    "', 'UID=fred', 'PWD=fredpw';\nUPDATE orders SET qty = 4 WHERE ordno = 101;\n"
                    "SELECT qty FROM orders WHERE ordno = 101;\nCLOSE DATABASE;\n" +
                    kTwoCustomers);
    // The UPDATE writes nothing, the SELECT shows its change, and after CLOSE no statement runs.
    EXPECT_EQ(r.err, kNoConnection);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, kPage1 + "   QTY\n     4\n");
}

// A VIEW statement and an old CREATE VIEW whose view is then queried, each a line of its own; the
// second report on standard output starts after a form feed.
TEST_F(VrexexecLive, ViewStatementAndOldCreateView) {
    vrex_test::ExecResult r = run_vrexexec(
        {"-n"}, "CONNECT TO '" + stack_.dsn() +
                    "', 'UID=fred', 'PWD=fredpw';\nVIEW TABLES;\n"
                    "CREATE VIEW CUSTORD PATH c = CUSTOMERS TO o = ORDERS WHERE CUSTNO = c.CUSTNO;\n"
                    "SELECT CUSTNO, ORDNO FROM CUSTORD WHERE CUSTNO > 2 ORDER BY CUSTNO, ORDNO;\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, kPage1 +
                         " TABLE_OWNER      TABLE_NAME       TABLE_TYPE REMARKS                          \n"
                         " REPSHOP          CUSTOMERS        TABLE                                       \n"
                         " REPSHOP          ORDERS           TABLE                                       \n"
                         " REPSHOP          RETURNS          TABLE                                       \n" +
                         "\f" + kPage1 +
                         "     CUSTNO       ORDNO\n"
                         "          3         104\n"
                         "          3         105\n"
                         "          4 NULL       \n"
                         "          5 NULL       \n");
}

} // namespace
