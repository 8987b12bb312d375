// The columnar report's pages through the live stack: page lengths and separators, a page too
// short for its header, title lines, the linear list, a second report on one output file, the
// terminal's prompt and the SKIP line at a page's end.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "fdev_field_live.h"
#include "report/format/fdev_field.h"
#include "report/format/outdev.h"
#include "report/mgmt/engine_state.h"
#include "report/odbc/session.h"
#include "report/odbc/stmt.h"
#include "support/temp_dir.h"

namespace {

using rpt::DbStmt;
using rpt_test::add_qty_sum_by_custno;
using rpt_test::items_of;
using rpt_test::kHead1;
using rpt_test::kHead2;
using rpt_test::kRow1;
using rpt_test::kRow2;
using rpt_test::kRow3;
using rpt_test::kThree;
using rpt_test::narrow_columns;
using rpt_test::read_all;
using rpt_test::RptFieldLive;

TEST_F(RptFieldLive, PagesOfEachLength) {
    struct Case {
        int length;
        char page_sep;
        std::string want;
    };
    const std::string rows = std::string(kRow1) + kRow2 + kRow3;
    const Case cases[] = {
        // One endless page: no header, no separator, no filling.
        {0, '\f', rows},
        // Two rows fill the first page; the second begins with the form feed.
        {4, '\f', std::string(kHead1) + kRow1 + kRow2 + "\f" + kHead2 + kRow3},
        // A newline separator: no separator character, the last page filled with empty lines.
        {4, '\n', std::string(kHead1) + kRow1 + kRow2 + kHead2 + kRow3 + "\n"},
        {7, '\n', std::string(kHead1) + rows + "\n\n"},
        // An exact fit ends the report without another page or separator.
        {5, '\f', std::string(kHead1) + rows},
        {5, '\n', std::string(kHead1) + rows},
        {25, '\f', std::string(kHead1) + rows},
    };
    session_->width = 20;
    for (const Case& c : cases) {
        session_->length = c.length;
        session_->page_sep = c.page_sep;
        EXPECT_EQ(report(kThree, {}, narrow_columns), c.want) << "length " << c.length;
    }
}

TEST_F(RptFieldLive, PageTooShortForItsHeaderWritesNothing) {
    session_->width = 20;
    session_->length = 2;
    rpt::FDev_FIELD dev(session_.get());
    int rc = 0;
    auto one_title = [](DbStmt& st) { st.SetTitle("Customers"); };
    EXPECT_EQ(report(dev, kThree, &rc, one_title, narrow_columns), "");
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(session_->Err().ErrCode(), 83);
    EXPECT_EQ(items_of(*session_), "- page length is insufficient\n");
    // Two title lines and the column titles need a page of four.
    auto two_titles = [](DbStmt& st) {
        st.SetTitle("Customers/of the shop");
        st.SetPageLength(3);
    };
    EXPECT_EQ(report(dev, kThree, &rc, two_titles, narrow_columns), "");
    EXPECT_EQ(rc, -1);
    // One title line, the column titles and one line of data.
    session_->length = 3;
    EXPECT_EQ(report(dev, kThree, &rc, one_title, narrow_columns),
              "     CustomersPAGE 1\nCUSTNO NAME    \n     1 O'Brien \n"
              "\f     CustomersPAGE 2\nCUSTNO NAME    \n     2 Say \"che\n"
              "\f     CustomersPAGE 3\nCUSTNO NAME    \n     3 Back\\sla\n");
    EXPECT_EQ(rc, 0);
}

TEST_F(RptFieldLive, TitleLinesWithDateAndPageNumber) {
    session_->width = 30;
    char year[8];
    std::time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    std::strftime(year, sizeof year, "%Y", &local);
    const std::string second = "         of the shop          \n";
    const std::string titles = "CUSTNO NAME    \n";
    // The session's DATE pattern over the beginning of the first line.
    session_->SetDateFmt("%Y");
    auto titled = [](DbStmt& st) { st.SetTitle("Customers/of the shop"); };
    EXPECT_EQ(report(kThree, titled, narrow_columns),
              std::string(year) + "      Customers     PAGE 1\n" + second + titles + kRow1 + kRow2 + kRow3);
    // The statement's own pattern comes first.
    auto dated = [&](DbStmt& st) {
        titled(st);
        st.SetDateFmt("[%Y]");
    };
    EXPECT_EQ(report(kThree, dated, narrow_columns), "[" + std::string(year) + "]    Customers     PAGE 1\n" +
                                                         second + titles + kRow1 + kRow2 + kRow3);
}

TEST_F(RptFieldLive, LinearListOneLinePerColumn) {
    auto list = [](DbStmt& st) { st.SetLinearList(); };
    const char* sql = "SELECT NAME, CUSTNO FROM CUSTOMERS WHERE CUSTNO <= 2 ORDER BY CUSTNO";
    const std::string first = "NAME = \"O'Brien & Sons\"\nCUSTNO = 1\n\n";
    const std::string second = "NAME = \"Say \"cheese\"\"\nCUSTNO = 2\n\n";
    EXPECT_EQ(report(sql, list), first + second);
    // No headers, but pages still count their lines and are separated.
    session_->length = 4;
    EXPECT_EQ(report(sql, list), first + "NAME = \"Say \"cheese\"\"\n\fCUSTNO = 2\n\n");
}

TEST_F(RptFieldLive, SecondReportOnOneOutputFileStartsWithSeparator) {
    vrex_test::TempDir dir("fdev-out");
    const std::string path = dir.file("out.txt");
    rpt::qsession = session_.get();
    session_->width = 20;
    {
        rpt::OutDev out; // SET OUTPUT = out.txt
        ASSERT_EQ(out.Open(rpt::OPEN_BY_NAME, path.c_str()), 0);
        for (int i = 0; i < 2; ++i) {
            std::unique_ptr<rpt::OutDev> into = out.Clone();
            rpt::FormatDev* dev = into->FmtDev();
            ASSERT_NE(dev, nullptr);
            DbStmt st(session_.get());
            ASSERT_EQ(st.Exec(kThree), 0) << items_of(*session_);
            narrow_columns(st);
            ASSERT_EQ(dev->Exec(st, into->Stream()), 0) << items_of(*session_);
            EXPECT_EQ(into->Close(), 0);
        }
    }
    rpt::qsession = nullptr;
    const std::string one = std::string(kHead1) + kRow1 + kRow2 + kRow3;
    EXPECT_EQ(vrex_test::read_file(path), one + "\f" + one);
}

// Runs the report of kThree with standard output (a file here) taken for a terminal.
class TerminalOutput {
  public:
    TerminalOutput() {
        std::fflush(stdout);
        saved_ = dup(1);
        file_ = std::tmpfile();
        dup2(fileno(file_), 1);
        rpt::force_tty = true;
    }
    ~TerminalOutput() {
        rpt::force_tty = false;
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
        std::fclose(file_);
    }
    std::string text() {
        std::fflush(stdout);
        return read_all(file_);
    }

  private:
    int saved_ = -1;
    std::FILE* file_ = nullptr;
};

TEST_F(RptFieldLive, TerminalPagesPromptAndQuit) {
    vrex_test::TempDir dir("fdev-tty");
    const std::string prompt = "-- press <return> to continue, or q<return> to quit: ";
    const std::string page1 = std::string(kHead1) + kRow1 + kRow2;
    const std::string page2 = std::string(kHead2) + kRow3;
    struct Case {
        const char* answer; // null: no terminal to ask
        int rc;
        std::string want;
    };
    const Case cases[] = {
        // A page of five keeps a line for the prompt; no separators and no filling on a terminal.
        {nullptr, 0, page1 + page2},         {"\n", 0, page1 + prompt + page2},
        {"x q\n", 1, page1 + prompt}, // the last character counts
        {"qx\n", 0, page1 + prompt + page2}, {"Q", 1, page1 + prompt},
    };
    session_->width = 20;
    session_->length = 5;
    for (const Case& c : cases) {
        const std::string answers = dir.file("answers");
        if (c.answer != nullptr)
            dir.write("answers", c.answer);
        rpt::FDev_FIELD dev(session_.get());
        dev.SetAnswerPath(c.answer != nullptr ? answers.c_str() : dir.file("none").c_str());
        DbStmt st(session_.get());
        ASSERT_EQ(st.Exec(kThree), 0) << items_of(*session_);
        narrow_columns(st);
        TerminalOutput tty;
        EXPECT_EQ(dev.Exec(st, stdout), c.rc);
        EXPECT_EQ(tty.text(), c.want) << (c.answer != nullptr ? c.answer : "no terminal");
    }
    // A page of three holds one title line and the column titles, but leaves no room on a
    // terminal.
    session_->length = 3;
    rpt::FDev_FIELD dev(session_.get());
    DbStmt st(session_.get());
    st.SetTitle("Customers");
    ASSERT_EQ(st.Exec(kThree), 0) << items_of(*session_);
    TerminalOutput tty;
    EXPECT_EQ(dev.Exec(st, stdout), -1);
    EXPECT_EQ(session_->Err().ErrCode(), 83);
    EXPECT_EQ(tty.text(), "");
}

TEST_F(RptFieldLive, SkipLineNeverOpensAPage) {
    session_->width = 20;
    session_->length = 6;
    auto rules = [](DbStmt& st) { add_qty_sum_by_custno(st, "sum"); };
    auto formats = [](DbStmt& st) {
        st.Column(0).Fmt()->width = 6;
        st.Column(1).Fmt()->width = 3;
    };
    // The first group's total fills page 1: its SKIP line is dropped, not written at the top of
    // page 2; the second group's fits.
    EXPECT_EQ(report("SELECT CUSTNO, QTY FROM ORDERS ORDER BY CUSTNO, ORDNO", rules, formats),
              "              PAGE 1\nCUSTNO QTY\n     1   3\n     1   1\n------ ---\n         4 sum\n"
              "\f              PAGE 2\nCUSTNO QTY\n     2  12\n------ ---\n        12 sum\n\n"
              "\f              PAGE 3\nCUSTNO QTY\n     3   0\n     3   7\n------ ---\n         7 sum\n");
}

} // namespace
