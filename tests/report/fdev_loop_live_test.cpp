// The report loop on live data: data lines, break lines of several rules on one change with the
// rule line, SKIP and PAGE lines (none after the last break lines), repeat suppression across
// groups and pages, and Exec's frame: headers, pages, a terminal user who quits, widening to the
// titles, a statement without result, and a stream that cannot be written.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "fdev_fixture.h"
#include "support/temp_dir.h"

namespace {

using rpt_test::FdevLive;
using rpt_test::items_of;
using rpt_test::Lines;
using rpt_test::TextFormat;
using rpt_test::TextOptions;

// Orders by customer: customers 1, 1, 2, 3, 3 with quantities 3, 1, 12, 0, 7.
constexpr const char* kOrders = "SELECT CUSTNO, ORDNO, QTY FROM ORDERS ORDER BY CUSTNO, ORDNO";

// SUM(QTY) BREAK ON CUSTNO with skip lines, then COUNT(ORDNO) BREAK ON CUSTNO with a page.
void add_two_rules(rpt::DbStmt& stmt, int skip) {
    rpt::CalcRule& sum = stmt.AddRule();
    sum.SetFunction(rpt::CALC_SUM);
    sum.AddCalcCol().SetIdent("QTY");
    sum.AddBreakCol().SetIdent("CUSTNO");
    sum.skip_lines = skip;
    rpt::CalcRule& count = stmt.AddRule();
    count.SetFunction(rpt::CALC_COUNT);
    count.AddCalcCol().SetIdent("ORDNO");
    count.AddBreakCol().SetIdent("CUSTNO");
    count.page = 1;
}

TEST_F(FdevLive, DataAndBreakLinesWithoutSpacing) {
    rpt::DbStmt& stmt = NewStmt();
    rpt::CalcRule& sum = stmt.AddRule();
    sum.SetFunction(rpt::CALC_SUM);
    sum.AddCalcCol().SetIdent("QTY");
    sum.AddBreakCol().SetIdent("CUSTNO");
    sum.skip_lines = 1; // no spacing: no SKIP lines come out
    ASSERT_EQ(stmt.Exec(kOrders), 0) << items_of(s());
    TextFormat dev(&s());
    dev.Prepare(stmt);
    const Lines expected = {
        "3:1 101 3", "3:1 102 1", "5:  4 -- SUM", "3:2 103 12",   "5:  12 -- SUM",
        "3:3 104 0", "3:3 105 7", "5:  7 -- SUM", "end 1 mode 0",
    };
    EXPECT_EQ(dev.Lines(stmt), expected);
    EXPECT_EQ(dev.Lines(stmt), Lines{"end 1 mode 0"}) << "the end stays the end";
}

TEST_F(FdevLive, TwoRulesOnOneChangeWithSpacing) {
    rpt::DbStmt& stmt = NewStmt();
    add_two_rules(stmt, 2);
    ASSERT_EQ(stmt.Exec(kOrders), 0) << items_of(s());
    TextFormat dev(&s(), TextOptions{.spacing = true});
    dev.Prepare(stmt);
    // One rule line per change, then each rule's break line and its action in rule order; at the
    // end the last rule's PAGE is not carried out, the first rule's SKIP is.
    const Lines expected = {
        "3:1 101 3",
        "3:1 102 1",
        "4:-- -- --",
        "5:  4 -- SUM",
        "1:",
        "1:",
        "5: 2  -- COUNT",
        "2:",
        "3:2 103 12",
        "4:-- -- --",
        "5:  12 -- SUM",
        "1:",
        "1:",
        "5: 1  -- COUNT",
        "2:",
        "3:3 104 0",
        "3:3 105 7",
        "4:-- -- --",
        "5:  7 -- SUM",
        "1:",
        "1:",
        "5: 2  -- COUNT",
        "end 1 mode 0",
    };
    EXPECT_EQ(dev.Lines(stmt), expected);
}

TEST_F(FdevLive, RulesWithoutAggregatesGiveOnlyTheirActions) {
    rpt::DbStmt& stmt = NewStmt();
    // BREAK ON CUSTNO SKIP 1 without a function, then a SUM over the whole report.
    rpt::CalcRule& gap = stmt.AddRule();
    gap.AddBreakCol().SetIdent("CUSTNO");
    gap.skip_lines = 1;
    rpt::CalcRule& total = stmt.AddRule();
    total.SetFunction(rpt::CALC_SUM);
    total.AddCalcCol().SetIdent("QTY");
    total.page = 1;
    for (bool spacing : {false, true}) {
        SCOPED_TRACE(spacing ? "with spacing" : "without spacing");
        ASSERT_EQ(stmt.Exec(kOrders), 0) << items_of(s());
        TextFormat dev(&s(), TextOptions{.spacing = spacing});
        dev.Prepare(stmt);
        Lines expected = {"3:1 101 3", "3:1 102 1", "1:", "3:2 103 12", "1:", "3:3 104 0", "3:3 105 7",
                          // At the end the skip of the first rule comes before the total (a later
                          // rule broke); the total's page does not follow.
                          "1:", "5:  23 -- SUM", "end 1 mode 0"};
        if (!spacing)
            std::erase(expected, std::string("1:"));
        EXPECT_EQ(dev.Lines(stmt), expected);
    }
}

// A constant column under each suppression mode, with a group break on CUSTNO and a new page
// before the second row.
TEST_F(FdevLive, SuppressionAcrossGroupsAndPages) {
    struct Case {
        int mode;
        const char* shown; // per row: x shown or blank
    };
    const Case cases[] = {
        {rpt::SUPPRESS_NONE, "xxxxx"},
        {rpt::SUPPRESS_REPEATS, "x----"},
        {rpt::SUPPRESS_UNTIL_PAGE, "xx---"},
        {rpt::SUPPRESS_UNTIL_GROUP, "x-xx-"},
        {rpt::SUPPRESS_UNTIL_PAGE_OR_GROUP, "xxxx-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("suppress mode " + std::to_string(c.mode));
        rpt::DbStmt& stmt = NewStmt();
        rpt::CalcRule& group = stmt.AddRule();
        group.AddBreakCol().SetIdent("CUSTNO");
        ASSERT_EQ(stmt.Exec("SELECT 'x' AS K, CUSTNO FROM ORDERS ORDER BY CUSTNO, ORDNO"), 0)
            << items_of(s());
        stmt.Column(0).Fmt()->suppress = c.mode;
        TextFormat dev(&s());
        dev.Prepare(stmt);
        std::string shown;
        char buf[128];
        int mode = 0;
        for (int row = 0; dev.NextLine(stmt, buf, sizeof buf, &mode) == 0; ++row) {
            ASSERT_EQ(mode, rpt::DATA_LINE);
            shown += buf[0] == 'x' ? 'x' : '-';
            if (row == 0)
                dev.StartPage(stmt);
        }
        EXPECT_EQ(shown, c.shown);
    }
}

std::string exec_to_file(rpt::FormatDev& dev, rpt::DbStmt& stmt, const std::string& path, int* rc) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    EXPECT_NE(f, nullptr);
    *rc = dev.Exec(stmt, f);
    std::fclose(f);
    return vrex_test::read_file(path);
}

TEST_F(FdevLive, ExecFramesPagesAndTrailers) {
    vrex_test::TempDir dir;
    rpt::DbStmt& stmt = NewStmt();
    add_two_rules(stmt, 1);
    stmt.SetPageLength(3);
    ASSERT_EQ(stmt.Exec(kOrders), 0) << items_of(s());
    TextFormat dev(&s(), TextOptions{.frame = true, .paged = true});
    int rc = -9;
    // Only data and break lines are written; a page header before the first line and whenever the
    // page is full; the final page trailer, then the trailer.
    EXPECT_EQ(exec_to_file(dev, stmt, dir.file("paged.txt"), &rc),
              "header\npage 1\n1 101 3\n1 102 1\n  4 -- SUM\npage 2\n 2  -- COUNT\n2 103 12\n  12 -- SUM\n"
              "page 3\n 1  -- COUNT\n3 104 0\n3 105 7\npage 4\n  7 -- SUM\n 2  -- COUNT\n"
              "end of page 4 (final)\ntrailer\n");
    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(dev.IsTerminal()) << "a file is no terminal";

    // A page length of 0: one page however many lines.
    ASSERT_EQ(stmt.Exec(kOrders), 0) << items_of(s());
    stmt.SetPageLength(0);
    EXPECT_EQ(exec_to_file(dev, stmt, dir.file("one.txt"), &rc),
              "header\npage 1\n1 101 3\n1 102 1\n  4 -- SUM\n 2  -- COUNT\n2 103 12\n  12 -- SUM\n"
              " 1  -- COUNT\n3 104 0\n3 105 7\n  7 -- SUM\n 2  -- COUNT\nend of page 1 (final)\ntrailer\n");
    EXPECT_EQ(rc, 0);

    // The user quits at the third page: what was written stays, no trailers, result 1.
    ASSERT_EQ(stmt.Exec(kOrders), 0) << items_of(s());
    stmt.SetPageLength(3);
    TextFormat quitting(&s(), TextOptions{.frame = true, .paged = true, .quit_at_page = 3});
    EXPECT_EQ(exec_to_file(quitting, stmt, dir.file("quit.txt"), &rc),
              "header\npage 1\n1 101 3\n1 102 1\n  4 -- SUM\npage 2\n 2  -- COUNT\n2 103 12\n  12 -- SUM\n");
    EXPECT_EQ(rc, 1);
}

TEST_F(FdevLive, ExecWidensColumnsToTheirTitles) {
    vrex_test::TempDir dir;
    rpt::DbStmt& stmt = NewStmt();
    ASSERT_EQ(stmt.Exec("SELECT CUSTNO AS a_rather_long_title, NAME FROM CUSTOMERS WHERE CUSTNO = 1"), 0)
        << items_of(s());
    rpt::DbColumn& col = stmt.Column(0);
    const int title_len = col.TitleLen();
    ASSERT_GT(title_len, col.DispWidth());
    const int name_width = stmt.Column(1).DispWidth();
    ASSERT_GE(name_width, stmt.Column(1).TitleLen());
    TextFormat dev(&s());
    int rc = -9;
    EXPECT_EQ(exec_to_file(dev, stmt, dir.file("wide.txt"), &rc), "1 O'Brien & Sons\n");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(col.DispWidth(), title_len);
    EXPECT_EQ(col.Fmt()->width, title_len);
    EXPECT_EQ(stmt.Column(1).DispWidth(), name_width) << "a column wider than its title keeps its width";
}

TEST_F(FdevLive, StatementWithoutResultWritesNothing) {
    vrex_test::TempDir dir;
    rpt::DbStmt& stmt = NewStmt();
    ASSERT_EQ(stmt.Exec("UPDATE ORDERS SET QTY = QTY WHERE CUSTNO = 9"), 0) << items_of(s());
    ASSERT_EQ(stmt.ColCount(), 0);
    TextFormat dev(&s(), TextOptions{.frame = true, .paged = true});
    int rc = -9;
    EXPECT_EQ(exec_to_file(dev, stmt, dir.file("none.txt"), &rc), "") << "not even a header";
    EXPECT_EQ(rc, 0);
}

TEST_F(FdevLive, TerminalByForceOnStandardOutputOnly) {
    vrex_test::TempDir dir;
    rpt::force_tty = true;
    rpt::DbStmt& stmt = NewStmt();
    ASSERT_EQ(stmt.Exec("SELECT CUSTNO FROM CUSTOMERS WHERE CUSTNO = 0"), 0) << items_of(s());
    TextFormat dev(&s());
    int rc = -9;
    EXPECT_EQ(exec_to_file(dev, stmt, dir.file("file.txt"), &rc), "");
    EXPECT_FALSE(dev.IsTerminal());
    // No rows: nothing is written to standard output.
    ASSERT_EQ(stmt.Exec("SELECT CUSTNO FROM CUSTOMERS WHERE CUSTNO = 0"), 0) << items_of(s());
    EXPECT_EQ(dev.Exec(stmt, stdout), 0);
    EXPECT_TRUE(dev.IsTerminal());
}

TEST_F(FdevLive, WriteFailureStopsTheReport) {
    vrex_test::TempDir dir;
    const std::string path = dir.file("readonly.txt");
    std::fclose(std::fopen(path.c_str(), "w"));
    rpt::DbStmt& stmt = NewStmt();
    ASSERT_EQ(stmt.Exec(kOrders), 0) << items_of(s());
    TextFormat dev(&s());
    std::FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dev.Exec(stmt, f), -1);
    std::fclose(f);
    EXPECT_EQ(s().Err().ErrCode(), 12);
    EXPECT_EQ(items_of(s()), "- failed to write output file\n- Bad file descriptor\n");
}

} // namespace
