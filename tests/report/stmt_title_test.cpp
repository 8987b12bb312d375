// Statements on a session without a connection: the recorded failure, and the title lines and
// header date pattern a REPORT gives its statement.

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "report/mgmt/engine_state.h"
#include "report/odbc/session.h"
#include "report/odbc/stmt.h"

namespace {

using rpt::DbSession;
using rpt::DbStmt;

TEST(RptStmt, WithoutConnectionRecordsTheFailureAndHasNoHandle) {
    DbSession s;
    // A nonzero limit, so that the 0 read from the statement below shows it was not copied from
    // the session.
    s.row_limit = 5;
    DbStmt stmt(&s);
    EXPECT_FALSE(stmt.Valid());
    EXPECT_EQ(rpt::q_status, 97);
    ASSERT_EQ(s.Err().ItemCount(), 1);
    EXPECT_EQ(s.Err().SqlCode(0), -1);
    EXPECT_STREQ(s.Err().SqlState(0), "08003");
    EXPECT_STREQ(s.Err().Msg(0), "connection does not exist");
    EXPECT_EQ(s.NewestStmt(), nullptr) << "a statement without handle is not on the session's list";
    EXPECT_EQ(stmt.ColCount(), 0);
    EXPECT_EQ(stmt.RowLimit(), 0) << "the row limit is taken only by a statement that got its handle";
    s.Err().Clear();
}

struct TitleCase {
    const char* title;
    std::vector<std::string> lines;
};

// A title with n slashes gives n + 1 lines, and empty pieces count: "a/b/" has two slashes and
// gives "a", "b" and "", while an empty title still gives one empty line.
TEST(RptStmt, TitleSplitsAtEverySlash) {
    const TitleCase cases[] = {
        {"Sales", {"Sales"}},   {"a/b/", {"a", "b", ""}},
        {"/", {"", ""}},        {"", {""}},
        {"//x", {"", "", "x"}}, {"Orders 2024/by customer", {"Orders 2024", "by customer"}},
    };
    DbSession s;
    DbStmt stmt(&s);
    // Drops the failure the constructor recorded for want of a connection; titles need no handle.
    s.Err().Clear();
    for (const TitleCase& c : cases) {
        // One statement serves all cases, so lines left from the case before would make the count
        // wrong.
        stmt.SetTitle(c.title);
        // Must stop the test on a mismatch, since the loop below indexes the expected lines by the
        // statement's own count.
        ASSERT_EQ(stmt.TitleCount(), static_cast<int>(c.lines.size())) << c.title;
        for (int i = 0; i < stmt.TitleCount(); ++i) {
            EXPECT_EQ(stmt.TitleLine(i), c.lines[static_cast<std::size_t>(i)]) << c.title << " line " << i;
            EXPECT_STREQ(stmt.TitleLineOrEmpty(i), stmt.TitleLine(i));
        }
    }
}

// Without SetTitle the count is 0, unlike an empty title, which counts as one line.
TEST(RptStmt, TitleLineOrEmptyWithoutTitle) {
    DbSession s;
    DbStmt stmt(&s);
    s.Err().Clear();
    EXPECT_EQ(stmt.TitleCount(), 0);
    EXPECT_STREQ(stmt.TitleLineOrEmpty(0), "");
    stmt.SetTitle("x/y");
    stmt.SetTitle("z"); // a new title replaces every line
    EXPECT_EQ(stmt.TitleCount(), 1);
    EXPECT_STREQ(stmt.TitleLineOrEmpty(0), "z");
}

TEST(RptStmt, TitleLineOutOfRangeIsABrokenInvariant) {
    DbSession s;
    DbStmt stmt(&s);
    s.Err().Clear();
    stmt.SetTitle("a/b");
    EXPECT_DEATH(stmt.TitleLine(2), "idx");
    // The index is -1: the empty fallback does not extend to negative indexes.
    EXPECT_DEATH(stmt.TitleLineOrEmpty(1 - 2), "idx");
}

TEST(RptStmt, HeaderDatePatternAndOverrides) {
    DbSession s;
    DbStmt stmt(&s);
    s.Err().Clear();
    EXPECT_EQ(stmt.DateFmt(), nullptr);
    stmt.SetDateFmt("%Y-%m-%d");
    EXPECT_STREQ(stmt.DateFmt(), "%Y-%m-%d");
    stmt.SetDateFmt("");
    EXPECT_STREQ(stmt.DateFmt(), "") << "an empty pattern is a pattern";
    // Null takes the pattern away again, which the empty string above does not.
    stmt.SetDateFmt(nullptr);
    EXPECT_EQ(stmt.DateFmt(), nullptr);
    EXPECT_EQ(stmt.ReportWidth(), -1);
    EXPECT_EQ(stmt.PageLength(), -1);
    EXPECT_EQ(stmt.Flags(), 0);
    stmt.SetLinearList();
    EXPECT_TRUE(stmt.LinearList());
}

} // namespace
