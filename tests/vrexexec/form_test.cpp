// Form reports written by vrexexec scripts against the live stack: a REPORT with a CALCULATE rule,
// INTO FILE, USING a form, a DATE pattern and a page length, the form filled with the script's
// arguments; and a form naming a column the result lacks, refused with nothing written.

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <string>

#include "report/support/report_stack.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "vrexexec/vrexexec_run.h"

namespace {

using vrex_test::run_vrexexec;

class VrexexecForm : public ::testing::Test {
  protected:
    void SetUp() override {
        env_.set("VREX_OPTIONS", nullptr);
        env_.set("VREX_COLUMNS", nullptr);
        env_.set("VREX_LINES", nullptr);
        ASSERT_TRUE(stack_.Start());
    }
    std::string open_db() const { return "OPEN DATABASE '" + stack_.db_name() + "' AS 'fred' 'fredpw';\n"; }
    // A script that reports the orders of customers up to $2 by the form text into out.txt.
    std::string script(const std::string& form) {
        std::ofstream(dir_.file("form.txt")) << form;
        std::ofstream(dir_.file("orders.rep"))
            << open_db()
            << "REPORT SELECT custno, qty, note FROM orders WHERE custno <= $2 ORDER BY custno, ordno\n"
            << "  CALCULATE SUM(qty) BREAK ON (custno)\n"
            << "  INTO FILE '" << dir_.file("out.txt") << "' USING '" << dir_.file("form.txt")
            << "' DATE AS '%Y' LENGTH = 5;\n";
        return dir_.file("orders.rep");
    }

    vrex_test::EnvGuard env_;
    rpt_test::ReportStack stack_;
    vrex_test::TempDir dir_{"vrexform"};
};

TEST_F(VrexexecForm, PagesFromAScript) {
    const std::string form = "$1    orders $DATE  page $PAGE\n"
                             "%%\n"
                             "@custno\t@qty @note\n"
                             "%%\n"
                             "  total @qty\n"
                             "%%\n"
                             "-- $1\n";
    std::time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    const std::string year = std::to_string(local.tm_year + 1900);
    vrex_test::ExecResult r = run_vrexexec({"-n", script(form), "Acme", "2"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");
    // The tab takes @qty to column 8, so @custno keeps 7 characters and @qty 4 before @note; the
    // break line's @qty keeps its 6. Each page is five lines, the trailer its last.
    EXPECT_EQ(vrex_test::read_file(dir_.file("out.txt")), "Acme  orders " + year +
                                                              "   page 1\n"
                                                              "      1    3 first 'order'\n"
                                                              "      1    1 C:\\tmp\\x\n"
                                                              "  total      4\n"
                                                              "-- Acme\n"
                                                              "\fAcme  orders " +
                                                              year +
                                                              "   page 2\n"
                                                              "      2   12 \"quoted\"\n"
                                                              "  total     12\n"
                                                              "\n"
                                                              "-- Acme\n");
}

TEST_F(VrexexecForm, RefusedFormWritesNothing) {
    struct Case {
        std::string form;
        const char* failure;
    };
    const Case cases[] = {
        {"@custno @price\n", "Failure                : 76\ncolumn not found\n"},
        {"$3\n", "Failure                : 77\nparameter reference out of range\n"},
        {"a\n%%\nb\n%%\nc\nd\nf\n%%\ne\n", "Failure                : 83\npage length is insufficient\n"},
    };
    for (const Case& c : cases) {
        vrex_test::ExecResult r = run_vrexexec({"-n", script(c.form), "Acme", "2"});
        EXPECT_EQ(r.err, std::string("-----------------------\n") + c.failure + "-----------------------\n");
        EXPECT_EQ(r.code, 3); // a failed statement ends the script
        EXPECT_EQ(vrex_test::read_file(dir_.file("out.txt")), "") << c.form;
    }
}

} // namespace
