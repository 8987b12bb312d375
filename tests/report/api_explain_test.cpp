// The host's engine access without a database: the explanation of a failure record (its lines,
// the return-code names, long lines cut, the caller's capacity), the trace flags and the log file,
// and the readers' answer before any statement.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/mgmt/api.h"
#include "report/mgmt/engine_state.h"
#include "report/odbc/session.h"
#include "report/util/debug.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

class RptApiOffline : public ::testing::Test {
  protected:
    void SetUp() override {
        env_.set("VREX_OPTIONS", nullptr);
        ASSERT_EQ(rpt::api_init(), 0);
        ASSERT_NE(rpt::qsession, nullptr);
    }
    void TearDown() override {
        rpt::api_exit();
        rpt::debug_init("", nullptr);
    }

    // The whole explanation (a buffer with room to spare).
    static std::string explain() {
        std::vector<char> buf(1 << 16);
        const int n = rpt::api_explain(buf.data(), static_cast<int>(buf.size()), 0);
        EXPECT_EQ(n, static_cast<int>(std::string(buf.data()).size()));
        return buf.data();
    }
    static rpt::DbErrMgr& err() { return rpt::qsession->Err(); }

    vrex_test::EnvGuard env_;
};

TEST_F(RptApiOffline, ExplainsItemsWithReturnCodeNamesAndCutLines) {
    struct Code {
        int code;
        const char* shown;
    };
    const Code codes[] = {
        {0, "0 (SQL_SUCCESS)"},
        {1, "1 (SQL_SUCCESS_WITH_INFO)"},
        {99, "99 (SQL_NEED_DATA)"},
        {100, "100 (SQL_NO_DATA_FOUND)"},
        {-2, "-2 (SQL_INVALID_HANDLE)"},
        {-1, "-1 (SQL_ERROR)"},
        {1234, "1234"},
        {-3, "-3"},
    };
    err().SetFailure(97, "x.cpp", 7);
    std::string want = "Vrex operation failed: Status 97\n";
    for (const Code& c : codes) {
        err().Add(c.code, "HY000", "state item");
        want += std::string("SQL state         : HY000\nnative error code : ") + c.shown + "\nstate item\n";
    }
    // A message of several lines, one of them longer than 255 characters, and a trailing newline
    // that makes an empty last line.
    const std::string longline(300, 'L');
    err().Add(("first\n" + longline + "\n").c_str());
    want += "first\n" + longline.substr(0, 255) + "\n\n";
    // Many items: the text grows far beyond its first allocation.
    for (int i = 0; i < 60; ++i) {
        const std::string line = std::to_string(i) + std::string(200, 'x');
        err().Add(line.c_str());
        want += line + "\n";
    }
    EXPECT_EQ(explain(), want);

    // The mode changes nothing; explaining leaves the record and the status alone.
    std::vector<char> other(want.size() + 1);
    EXPECT_EQ(rpt::api_explain(other.data(), static_cast<int>(other.size()), 7),
              static_cast<int>(want.size()));
    EXPECT_EQ(std::string(other.data()), want);
    EXPECT_EQ(err().ErrCode(), 97);
    EXPECT_EQ(rpt::q_status, 97);
}

TEST_F(RptApiOffline, ExplanationFitsTheCallersCapacity) {
    err().SetFailure(54, "x.cpp", 1);
    err().Add("Bad column index");
    const std::string full = "Vrex operation failed: Status 54\nBad column index\n";
    const int len = static_cast<int>(full.size());
    for (int size : {0, 1, 2, 10, len - 1, len, len + 1, len + 100}) {
        constexpr int kGuard = 8;
        std::vector<char> buf(static_cast<std::size_t>(size) + kGuard, '#');
        const int n = rpt::api_explain(buf.data(), size, 0);
        const int want = size <= 0 ? 0 : std::min(len, size - 1);
        EXPECT_EQ(n, want) << "capacity " << size;
        if (size > 0) {
            EXPECT_EQ(std::string(buf.data(), static_cast<std::size_t>(n)),
                      full.substr(0, static_cast<std::size_t>(n)));
            EXPECT_EQ(buf[static_cast<std::size_t>(n)], '\0') << "capacity " << size;
        }
        // Nothing beyond the capacity is touched (for 0 nothing at all).
        for (std::size_t i = static_cast<std::size_t>(size > 0 ? n + 1 : 0); i < buf.size(); ++i)
            ASSERT_EQ(buf[i], '#') << "capacity " << size << " byte " << i;
    }
    // Without a failure the status line alone.
    err().Clear();
    EXPECT_EQ(explain(), "Vrex operation failed: Status 0\n");
}

TEST_F(RptApiOffline, TraceFlagsGoToTheLogFile) {
    vrex_test::TempDir dir{"apilog"};
    const std::string log = dir.file("trace.log");
    ASSERT_EQ(rpt::api_set_logfile(log.c_str()), 0);
    ASSERT_EQ(rpt::api_set_debug("Q3"), 0);
    ASSERT_EQ(rpt::api_exec("SET OUTPUT = NULL;", 18), 0);
    const std::string traced = vrex_test::read_file(log);
    EXPECT_NE(traced.find("   Flags = [Q3]\n"), std::string::npos) << traced;
    EXPECT_NE(traced.find(" Q3: OutDev::OpenAPI()\n"), std::string::npos) << traced;

    // A log file that cannot be opened: 12 with its explanation; the trace stays where it was.
    const std::string bad = dir.file("missing/trace.log");
    EXPECT_EQ(rpt::api_set_logfile(bad.c_str()), 12);
    EXPECT_EQ(rpt::q_status, 12);
    EXPECT_EQ(explain(), "Vrex operation failed: Status 12\nUnable to open file:\n" + bad +
                             "\nNo such file or directory\n");
    EXPECT_EQ(rpt::api_set_logfile(nullptr), 12);
    EXPECT_EQ(rpt::api_set_logfile(""), 12);
    ASSERT_EQ(rpt::api_exec("SET OUTPUT = NULL;", 18), 0);
    const std::string more = vrex_test::read_file(log);
    EXPECT_GT(more.size(), traced.size());

    // No flags: nothing more is traced at level 3.
    EXPECT_EQ(rpt::api_set_debug(nullptr), 0);
    ASSERT_EQ(rpt::api_exec("SET OUTPUT = NULL;", 18), 0);
    EXPECT_EQ(vrex_test::read_file(log), more);
}

TEST_F(RptApiOffline, ReadersAnswerNoActiveStatement) {
    // Only the statement text's own length counts; a negative length runs nothing.
    EXPECT_EQ(rpt::api_exec("SET OUTPUT = NULL; garbage", 18), 0);
    EXPECT_EQ(rpt::api_exec("garbage", -1), 0);

    int count = 7;
    EXPECT_EQ(rpt::api_col_count(&count), -10);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(explain(), "Vrex operation failed: Status -10\nNo active SQL statement\n");
    int rows = 7;
    EXPECT_EQ(rpt::api_rowcount(&rows), -10);
    EXPECT_EQ(rows, 0);
    char line[16] = "x";
    EXPECT_EQ(rpt::api_nextrow(line, sizeof line), -10);
    EXPECT_STREQ(line, "");
    EXPECT_EQ(rpt::api_fetch(), -10);
}

} // namespace
