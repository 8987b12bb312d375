// vrexdll as a real process, called through the test caller in both layouts against the live
// stack: statements run by Exec, then the report read heading by heading, line by line, value by
// value and packed; the answers after a failed statement; Explain, LogFile and the Debug messages.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "report/support/report_stack.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"
#include "zvcall/zvcall.h"

namespace {

using ::testing::HasSubstr;
using zvcall::CallBlock;
using zvcall::CallOutcome;
using zvcall::Host;
using zvcall::Layout;
using zvcall::ZV_OK;

// Each test gets its own stack, block and host process, so no connection or statement carries
// over. A call has three answers: the caller library's own status, the dispatcher's result in the
// block, and the engine status among the arguments.
class HostLive : public ::testing::TestWithParam<Layout> {
  protected:
    void SetUp() override {
        // Has to come before the stack and the host start, as a child process takes its
        // environment at the start.
        env_.set("VREX_OPTIONS", nullptr);
        ASSERT_TRUE(stack_.Start());
        ASSERT_EQ(block_.create(GetParam()), ZV_OK) << block_.error();
        // Close-on-exec keeps this descriptor itself from staying open in programs the test
        // starts; the host is given it through the options below.
        err_fd_ = open(err_path_.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(err_fd_, 0);
        zvcall::HostOptions options;
        options.program = VREXDLL_PATH;
        options.stderr_fd = err_fd_;
        ASSERT_EQ(host_.start(block_, options), ZV_OK) << host_.error();
    }
    void TearDown() override {
        // TearDown runs also when SetUp stopped at a failed assertion, so the host may never have
        // started and the descriptor may still be -1.
        if (host_.running()) {
            EXPECT_EQ(host_.end(block_), ZV_OK) << host_.error();
            EXPECT_EQ(host_.exit_code(), 0) << host_err();
        }
        if (err_fd_ >= 0)
            close(err_fd_);
    }

    std::string host_err() const { return vrex_test::read_file(err_path_); }
    // Exec of one statement text; its engine status.
    int exec(const std::string& text) {
        // A wrong status or result is reported here as a failure, so callers have only the engine
        // status to check.
        CallOutcome r = zvcall::zv_exec(block_, host_, text);
        EXPECT_EQ(r.status, ZV_OK) << zvcall::zv_status_text(r.status);
        EXPECT_EQ(r.result, 0);
        return r.engine;
    }
    void open_db() {
        // Opening is expected to answer -12, not 0. The assertion leaves only this helper: after a
        // failure the test goes on and fails at its next statement.
        ASSERT_EQ(exec("OPEN DATABASE '" + stack_.db_name() + "' AS 'fred' 'fredpw';"), -12) << explain();
    }
    // Itself a call that refills the block. Behind an assertion's << it runs only when the
    // assertion fails, so a passing test makes no extra call.
    std::string explain(uint32_t capacity = 1024) {
        std::string text;
        CallOutcome r = zvcall::zv_explain(block_, host_, capacity, &text);
        EXPECT_EQ(r.status, ZV_OK);
        EXPECT_EQ(r.result, 0);
        return text;
    }
    // Calls what the block holds; its result.
    int32_t call() {
        EXPECT_EQ(host_.call(block_), ZV_OK) << host_.error();
        return block_.result();
    }
    int32_t int_at(int index, uint32_t e = 0) {
        // An unlikely start value, so that a failed read does not pass for a 0 the host stored;
        // the two readers below do the same.
        int32_t v = -12345;
        EXPECT_EQ(block_.get_int(index, e, &v), ZV_OK);
        return v;
    }
    std::string str_at(int index, uint32_t e = 0) {
        std::string s = "?";
        EXPECT_EQ(block_.get_string(index, e, &s), ZV_OK);
        return s;
    }
    double real_at(int index, uint32_t e = 0) {
        double v = -12345;
        EXPECT_EQ(block_.get_real(index, e, &v), ZV_OK);
        return v;
    }

    vrex_test::EnvGuard env_;
    rpt_test::ReportStack stack_;
    vrex_test::TempDir dir_{"vrexdll"};
    // Built from dir_, which therefore has to be declared before it.
    std::string err_path_ = dir_.file("host.err");
    int err_fd_ = -1;
    CallBlock block_;
    // Declared last and so destroyed first, before the block it works on and the stack it talks
    // to.
    Host host_;
};

std::string layout_name(const ::testing::TestParamInfo<Layout>& info) {
    return info.param == Layout::Bits64 ? "Layout64" : "Layout32";
}

TEST_P(HostLive, ReportWithBreaksHeadingByHeadingAndLineByLine) {
    open_db();
    // The expected answer of this SET is -100; 0 would fail the test.
    EXPECT_EQ(exec("SET ROWLIMIT = 100;"), -100);
    ASSERT_EQ(exec("REPORT SELECT CUSTNO, QTY FROM ORDERS ORDER BY CUSTNO, ORDNO "
                   "CALCULATE SUM (QTY) BREAK ON (CUSTNO) SKIP 1 TITLE AS 'Orders/by customer';"),
              0)
        << explain();
    // The column heading line is the one after the title lines; past it, -9 and no text.
    const std::pair<int, const char*> heads[] = {
        {1, "Orders"}, {2, "by customer"}, {3, "     CUSTNO    QTY"}, {4, ""}, {0, ""}};
    // Headings count from 1. The slash in the title starts a second title line, so the column
    // headings are number 3; number 4 and number 0 both answer -9.
    for (const auto& [n, text] : heads) {
        std::string line;
        CallOutcome r = zvcall::zv_hdrline(block_, host_, n, &line);
        ASSERT_EQ(r.status, ZV_OK);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.engine, *text != '\0' ? 0 : -9) << n;
        EXPECT_EQ(line, text) << n;
    }

    const std::string sum(12, ' ');
    // Rows have status 0 and the total after each customer has -11: 3 + 1 = 4, then 12 alone, then
    // 0 + 7 = 7.
    const std::vector<std::pair<int, std::string>> want = {
        {0, "          1      3"}, {0, "          1      1"}, {-11, sum + "     4 SUM"},
        {0, "          2     12"}, {-11, sum + "    12 SUM"}, {0, "          3      0"},
        {0, "          3      7"}, {-11, sum + "     7 SUM"},
    };
    std::vector<std::pair<int, std::string>> got;
    // Eight lines and the end mark need nine calls; the limit keeps a host that never answers -9
    // from looping for ever.
    for (int guard = 0; guard < 20; ++guard) {
        std::string line;
        CallOutcome r = zvcall::zv_nextrow(block_, host_, &line);
        ASSERT_EQ(r.status, ZV_OK);
        ASSERT_EQ(r.result, 0);
        if (r.engine == -9) {
            EXPECT_EQ(line, "");
            break;
        }
        got.emplace_back(r.engine, line);
    }
    EXPECT_EQ(got, want);

    // A heading too long for the caller's string: 18.
    block_.begin("Hdrline");
    block_.add_int(1, false);
    int text = 0;
    // "Orders" has six characters and the room is three. The refusal is the call's result, not the
    // status argument.
    block_.add_string("", 3, true, &text);
    block_.add_int(0, true);
    EXPECT_EQ(call(), 18);
}

TEST_P(HostLive, ValuesIntoIntegersRealsAndStrings) {
    open_db();
    ASSERT_EQ(exec("SELECT CUSTNO, NAME, CREDIT FROM CUSTOMERS WHERE CUSTNO <= 3 ORDER BY CUSTNO;"), 0)
        << explain();

    // Titles: a third element beyond the columns is emptied.
    int status = 0, count = 0, titles = 0;
    block_.begin("Hdrval");
    block_.add_int(5, true, &status);
    block_.add_int(0, true, &count);
    // Four elements for three columns, each filled with "x", so the last one shows whether the
    // host empties what it has no title for.
    block_.add_strings({"x", "x", "x", "x"}, 8, true, &titles);
    ASSERT_EQ(call(), 0);
    EXPECT_EQ(int_at(status), 0);
    EXPECT_EQ(int_at(count), 3);
    EXPECT_EQ(str_at(titles, 0), "CUSTNO");
    EXPECT_EQ(str_at(titles, 1), "NAME");
    EXPECT_EQ(str_at(titles, 2), "CREDIT");
    EXPECT_EQ(str_at(titles, 3), "");

    // Row 1 into an integer, a string and a real, and one more of each past the last column.
    int no = 0, name = 0, credit = 0, past_int = 0, past_real = 0;
    block_.begin("Nextval");
    block_.add_int(5, true, &status);
    block_.add_int(0, true, &no);
    block_.add_string("", 32, true, &name);
    block_.add_real(0, true, &credit);
    // Starts at 77, and the real after it at 7.5, so the zeros expected below must have been
    // written by the host.
    block_.add_int(77, true, &past_int);
    block_.add_real(7.5, true, &past_real);
    ASSERT_EQ(call(), 0);
    EXPECT_EQ(int_at(status), 0) << explain();
    EXPECT_EQ(int_at(no), 1);
    // The host's connection names its character set (HP Roman-8): texts come without their padding.
    EXPECT_EQ(str_at(name), "O'Brien & Sons");
    // 1500.5 has an exact binary form, so comparing doubles for equality is sound here.
    EXPECT_EQ(real_at(credit), 1500.5);
    EXPECT_EQ(int_at(past_int), 0);
    EXPECT_EQ(real_at(past_real), 0.0);

    // Row 2 as arrays: integers take the first two columns, the rest of the row is nothing.
    int ints = 0;
    block_.begin("Nextval");
    block_.add_int(5, true, &status);
    // CUSTNO goes into the first element; NAME is due in the second and cannot become an integer,
    // hence status 99 with the 2 already stored.
    block_.add_ints({9, 9}, true, &ints);
    ASSERT_EQ(call(), 0);
    EXPECT_EQ(int_at(status), 99) << "a name is no integer";
    EXPECT_EQ(int_at(ints, 0), 2);

    // Row 3: the value too long for its string is 18.
    block_.begin("Nextval");
    block_.add_int(5, true, &status);
    block_.add_int(0, true);
    block_.add_string("", 4, true);
    // The row counts as read although its name did not fit: the next call finds the end of the
    // data, not row 3 again.
    EXPECT_EQ(call(), 18);

    // The end of data, then a call after it still answered.
    block_.begin("Nextval");
    block_.add_int(5, true, &status);
    block_.add_int(0, true);
    ASSERT_EQ(call(), 0);
    EXPECT_EQ(int_at(status), -9);

    int rows = 0;
    block_.begin("Rowcount");
    block_.add_int(-1, true, &rows);
    block_.add_int(5, true, &status);
    ASSERT_EQ(call(), 0);
    EXPECT_EQ(int_at(status), 0);
    // All three rows are counted, including the two that could not be delivered in full, and the
    // count can still be read after the end.
    EXPECT_EQ(int_at(rows), 3);
}

TEST_P(HostLive, TwoColumnsIntoThreeIntegers) {
    open_db();
    ASSERT_EQ(exec("SELECT CUSTNO, QTY FROM ORDERS WHERE CUSTNO = 2;"), 0) << explain();
    int status = 0, a = 0, b = 0, c = 0;
    block_.begin("Nextval");
    block_.add_int(5, true, &status);
    // The targets start at -1, so the 0 expected in the third, which has no column, is one the
    // host wrote.
    block_.add_int(-1, true, &a);
    block_.add_int(-1, true, &b);
    block_.add_int(-1, true, &c);
    ASSERT_EQ(call(), 0);
    EXPECT_EQ(int_at(status), 0);
    EXPECT_EQ(int_at(a), 2);
    EXPECT_EQ(int_at(b), 12);
    EXPECT_EQ(int_at(c), 0);
}

TEST_P(HostLive, XNextvalPacksARowOrAnswers18) {
    open_db();
    ASSERT_EQ(exec("SELECT CUSTNO, CITY FROM CUSTOMERS WHERE CUSTNO >= 4 ORDER BY CUSTNO;"), 0) << explain();
    // Too small for the first column: 18, nothing counted.
    int xbuf = 0, cols = 0, status = 0;
    block_.begin("XNextval");
    block_.add_string("row", 8, false);
    // The first column packs into the ten characters "XRow~1~1~5" or the like, more than the six
    // there is room for.
    block_.add_string("stale", 6, true, &xbuf);
    block_.add_int(9, true, &cols);
    block_.add_int(5, true, &status);
    EXPECT_EQ(call(), 18);
    EXPECT_EQ(int_at(cols), 0);
    EXPECT_EQ(str_at(xbuf), "");

    block_.begin("XNextval");
    block_.add_string("row", 8, false);
    block_.add_string("", 128, true, &xbuf);
    block_.add_int(9, true, &cols);
    block_.add_int(5, true, &status);
    ASSERT_EQ(call(), 0);
    EXPECT_EQ(int_at(status), 0);
    EXPECT_EQ(int_at(cols), 2);
    // Each column is packed as its number, the length of its text and the text: column 1 has one
    // character, "5", and column 2 has four, "Oslo". A dollar sign ends the row. The customer is 5
    // and not 4, since the refused call above had already used up the first row.
    EXPECT_EQ(str_at(xbuf), "XRow~1~1~5XRow~2~4~Oslo$");

    // The end: status -9, nothing packed.
    block_.begin("XNextval");
    block_.add_string("", 8, false);
    block_.add_string("", 128, true, &xbuf);
    block_.add_int(9, true, &cols);
    block_.add_int(5, true, &status);
    ASSERT_EQ(call(), 0);
    EXPECT_EQ(int_at(status), -9);
    EXPECT_EQ(int_at(cols), 0);
}

TEST_P(HostLive, CallsAfterAFailedStatementAreAnswered) {
    // No connection: the SELECT fails and leaves nothing to read.
    EXPECT_NE(exec("SELECT CUSTNO FROM CUSTOMERS;"), 0);
    int status = 0, rows = 0;
    block_.begin("Nextval");
    block_.add_int(5, true, &status);
    block_.add_int(0, true);
    ASSERT_EQ(call(), 0);
    // The read is answered with result 0 and status -10, so a caller that looks only at the result
    // would miss the failure.
    EXPECT_EQ(int_at(status), -10);
    block_.begin("Rowcount");
    block_.add_int(5, true, &rows);
    block_.add_int(5, true, &status);
    ASSERT_EQ(call(), 0);
    EXPECT_EQ(int_at(status), -10);

    const std::string full = "Vrex operation failed: Status -10\nNo active SQL statement\n";
    EXPECT_EQ(explain(), full);
    // One place of the capacity goes to the end of the text: 10 leaves nine characters, "Vrex
    // oper", and 1 leaves none.
    EXPECT_EQ(explain(10), full.substr(0, 9));
    EXPECT_EQ(explain(1), "");

    // A statement with its own failure status.
    EXPECT_NE(exec("THIS IS NO STATEMENT;"), 0);
    EXPECT_THAT(explain(), ::testing::StartsWith("Vrex operation failed: Status "));
    // Opening the database now shows that the same host still works after the failures.
    open_db();
}

// The level is raised only around the Version call, so that call's trace lines are the ones looked
// for.
TEST_P(HostLive, DebugMessagesAndTheLogFile) {
    block_.begin("Debug");
    block_.add_int(1, false);
    ASSERT_EQ(call(), 0);
    block_.begin("Version");
    int v = 0;
    block_.add_string("", 16, true, &v);
    ASSERT_EQ(call(), 0);
    EXPECT_EQ(str_at(v), "A.04.20");
    block_.begin("Debug");
    block_.add_int(0, false);
    ASSERT_EQ(call(), 0);

    block_.begin("DebugEx");
    block_.add_string("*0", 8, false);
    ASSERT_EQ(call(), 0);

    const std::string log = dir_.file("engine.log");
    const std::string bad = dir_.file("no/such/dir/engine.log");
    for (const std::string& path : {log, bad}) {
        block_.begin("LogFile");
        // The capacity is exactly the path's length, so the host has to go by the length and not
        // look for a terminating null.
        block_.add_string(path, static_cast<uint32_t>(path.size()), false);
        // Both paths give 0; that the second could not be opened shows only in the host's message.
        ASSERT_EQ(call(), 0);
    }
    EXPECT_EQ(access(log.c_str(), F_OK), 0);

    // Read once all calls are done, while the host is still running, so its messages must have
    // reached the file by then.
    std::string err = host_err();
    EXPECT_THAT(err, HasSubstr("Vrex DLL: Debug level set to 1\n"));
    // The count in the trace leaves out the name: Version has one argument, though the block holds
    // two descriptors.
    EXPECT_THAT(err, HasSubstr("\ncalling Version, argc = 1\nreturn code is 0\n"));
    EXPECT_THAT(err, HasSubstr("Vrex DLL: Debug level set to 0\n"));
    EXPECT_THAT(err, HasSubstr("Vrex DLL: Execution debug flags set to *0\n"));
    EXPECT_THAT(err, HasSubstr("Vrex DLL: Log file set to " + log + "\n"));
    EXPECT_THAT(err, HasSubstr("Vrex DLL: Failed to set log file to " + bad + "\n"));
}

// Each test runs once per layout, every time with a newly started stack and host.
INSTANTIATE_TEST_SUITE_P(Layouts, HostLive, ::testing::Values(Layout::Bits32, Layout::Bits64), layout_name);

} // namespace
