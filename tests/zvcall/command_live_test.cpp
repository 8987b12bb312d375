// The command zvcall against the live stack: a script's SELECT comes out as its heading and report
// lines, a failing statement stops the run with the host's explanation and exit code 1.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/spawn.h"
#include "report/support/report_stack.h"
#include "support/run_to_end.h"
#include "support/temp_dir.h"
#include "zvcall/host_path.h"

namespace {

#ifdef ZVCALL_PATH
const char* const kCommand = ZVCALL_PATH;
#else
const char* const kCommand = nullptr;
#endif

struct CommandRun {
    int code = -1;
    std::string out;
    std::string err;
};

CommandRun run_zvcall(const std::vector<std::string>& args) {
    vrex_test::TempDir dir("zvcallrun");
    CommandRun run;
    int out = open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    int err = open(dir.file("err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    SpawnRequest req;
    req.args = {"zvcall", "-x", zvcall::kHost};
    req.args.insert(req.args.end(), args.begin(), args.end());
    req.std_fds[1] = out;
    req.std_fds[2] = err;
    if (out >= 0 && err >= 0)
        run.code = vrex_test::run_to_end(kCommand, req, zvcall::kBoundMs);
    close(out);
    close(err);
    run.out = vrex_test::read_file(dir.file("out"));
    run.err = vrex_test::read_file(dir.file("err"));
    return run;
}

class ZvcallLive : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        if (kCommand == nullptr || zvcall::kHost == nullptr)
            GTEST_SKIP() << "vrexdll or the live stack is not built here";
        ASSERT_TRUE(stack_.Start());
    }
    std::string open_db() const { return "OPEN DATABASE '" + stack_.db_name() + "' AS 'fred' 'fredpw';\n"; }

    rpt_test::ReportStack stack_;
};

TEST_P(ZvcallLive, SelectPrintsHeadingAndReportLines) {
    CommandRun r = run_zvcall(
        {"-l", GetParam(), "-e",
         open_db() +
             "SET COLSEP = '|';\nSELECT custno, name FROM customers WHERE custno < 3 ORDER BY custno;\n"
             "CLOSE DATABASE;\n"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
    // The column heading line and the rows, as the columnar report prints them (no page line).
    EXPECT_EQ(r.out, "     CUSTNO|NAME                \n          1|O'Brien & Sons      \n"
                     "          2|Say \"cheese\"        \n");
}

TEST_P(ZvcallLive, FailingStatementIsExplained) {
    CommandRun r =
        run_zvcall({"-l", GetParam(), "-e", open_db() + "SELECT nothing FROM nowhere;\nSELECT 1;\n"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    // The run stops at the failing statement and explains it; the server's own text follows.
    const std::string head = "zvcall: statement 2: status 97\nVrex operation failed: Status 97\n"
                             "SQL state         : 37000\nnative error code : -1 (SQL_ERROR)\n";
    EXPECT_EQ(r.err.substr(0, head.size()), head);
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, ZvcallLive, ::testing::Values("32", "64"));

} // namespace
