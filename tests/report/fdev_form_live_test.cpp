// The form format through the live stack: page headers, data lines, break sections and trailers
// placed on pages of several lengths, column fields by number and name cut before the next text,
// script arguments, page numbers and dates, tabs, the widened line width, and every refusal
// (38, 76, 77, 83) with nothing written.

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "fdev_field_live.h"
#include "file_report.h"
#include "report/format/fdev_form.h"
#include "report/format/format_calc.h"
#include "report/format/strftime.h"
#include "report/odbc/session.h"
#include "report/odbc/stmt.h"
#include "support/temp_dir.h"

namespace {

using rpt::DbStmt;
using rpt_test::items_of;

std::string today(const char* pattern) {
    std::time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    char text[80];
    rpt::format_strftime(text, sizeof text, pattern, &local);
    return text;
}

class RptFormLive : public rpt_test::FileReportLive {
  protected:
    void SetUp() override { Connect("Charset=ISO8859-1"); }

    using FileReportLive::report;
    // Runs sql as a report by the form text onto a fresh file; before changes the statement
    // before it runs. The result in *rc.
    std::string report(const std::string& form, const char* sql, int* rc,
                       const std::function<void(DbStmt&)>& before = {}) {
        rpt::FDev_FORM dev(session_.get());
        dev.SetPath(dir_.write("form.txt", form).c_str());
        return report(dev, sql, rc, before);
    }
    // A report that must succeed.
    std::string report(const std::string& form, const char* sql,
                       const std::function<void(DbStmt&)>& before = {}) {
        int rc = -99;
        std::string out = report(form, sql, &rc, before);
        EXPECT_EQ(rc, 0) << items_of(*session_);
        return out;
    }

    vrex_test::TempDir dir_{"form"};
};

constexpr const char* kCustomers = "SELECT CUSTNO, NAME FROM CUSTOMERS ORDER BY CUSTNO";

std::function<void(DbStmt&)> length(int n, const char* date = "%Y-%m-%d") {
    return [n, date](DbStmt& st) {
        st.SetPageLength(n);
        st.SetDateFmt(date);
    };
}

TEST_F(RptFormLive, HeaderDataAndTrailerOnPagesOfSeveralLengths) {
    // CUSTNO is 11 wide: @1 ends one blank before @name, which keeps NAME's 20.
    // A placeholder's text goes over what follows it: the date needs five blanks more.
    const std::string form = "Date $DATE      page $PAGE\n%%\n@1 @name\n%%\n-- end $PAGE\n";
    const std::string rows[] = {" 1 O'Brien & Sons", " 2 Say \"cheese\"", " 3 Back\\slash Ltd",
                                " 4 \xC9lan Vital", " 5 Quiet Customer"};
    auto head = [](int page) { return "Date " + today("%Y-%m-%d") + " page " + std::to_string(page) + "\n"; };
    auto trail = [](int page) { return "-- end " + std::to_string(page) + "\n"; };
    auto data = [&](int from, int to) {
        std::string out;
        for (int i = from; i < to; ++i)
            out += rows[i] + "\n";
        return out;
    };
    // Ten lines hold all five rows; the trailer is the tenth line.
    EXPECT_EQ(report(form, kCustomers, length(10)), head(1) + data(0, 5) + "\n\n\n" + trail(1));
    // Five lines: three rows and the trailer, then the rest after a form feed, and the last page
    // filled up to its trailer.
    EXPECT_EQ(report(form, kCustomers, length(5)),
              head(1) + data(0, 3) + trail(1) + "\f" + head(2) + data(3, 5) + "\n" + trail(2));
    // Four lines: two rows a page.
    EXPECT_EQ(report(form, kCustomers, length(4)), head(1) + data(0, 2) + trail(1) + "\f" + head(2) +
                                                       data(2, 4) + trail(2) + "\f" + head(3) + data(4, 5) +
                                                       "\n" + trail(3));
    // One endless page has no place for a trailer.
    EXPECT_EQ(report(form, kCustomers, length(0)), head(1) + data(0, 5));
    // The session's date pattern, else the default one.
    const char* one = "SELECT NAME FROM CUSTOMERS WHERE CUSTNO = 1";
    session_->SetDateFmt("%d/%m");
    EXPECT_EQ(report("$date\n", one, length(0, nullptr)), today("%d/%m") + "\n");
    session_->SetDateFmt(nullptr);
    EXPECT_EQ(report("$DATE      $Date\n", one, length(0, nullptr)), today("%m/%d/%Y") + " $Date\n");
}

TEST_F(RptFormLive, BreakSectionsAfterTheGroupsLastRow) {
    auto sum_by_customer = [](int page) {
        return [page](DbStmt& st) {
            // CALCULATE SUM (qty) BREAK ON (custno) SKIP [PAGE]: the SKIP has no effect in a form.
            rpt_test::add_qty_sum_by_custno(st, nullptr).page = page;
            st.SetPageLength(page != 0 ? 8 : 0);
        };
    };
    const char* sql = "SELECT CUSTNO, QTY, NOTE FROM ORDERS ORDER BY CUSTNO, ORDNO";
    // @custno ends before @qty; @qty (6 wide) ends one blank before the x; @note keeps its 24.
    // The break section shows the sum of QTY and the BREAK ON value of column 1.
    const std::string form = "%%\n@custno  @qty x @note\n%%\nsum @qty for @1\n==\n%%\n";
    EXPECT_EQ(report(form, sql, sum_by_customer(0)), "       1    3 x first 'order'\n"
                                                     "       1    1 x C:\\tmp\\x\n"
                                                     "sum    4 for           1\n"
                                                     "==\n"
                                                     "       2   12 x \"quoted\"\n"
                                                     "sum   12 for           2\n"
                                                     "==\n"
                                                     "       3    0 x Gr\xFC\xDF"
                                                     "e\n"
                                                     "       3    7 x\n"
                                                     "sum    7 for           3\n"
                                                     "==\n");
    // With PAGE each group starts a page (the header line counts); the page trailer fills each page
    // to its eighth line, and the last group's break lines are followed by no page break.
    const std::string paged = "#$PAGE\n%%\n@custno  @qty\n%%\nsum @qty\n%%\n--\n";
    std::string p1 = "#1\n       1      3\n       1      1\nsum      4\n\n\n\n--\n";
    std::string p2 = "\f#2\n       2     12\nsum     12\n\n\n\n\n--\n";
    std::string p3 = "\f#3\n       3      0\n       3      7\nsum      7\n\n\n\n--\n";
    EXPECT_EQ(report(paged, sql, sum_by_customer(1)), p1 + p2 + p3);
}

TEST_F(RptFormLive, ArgumentsTabsAndWidth) {
    const char* argv[] = {"alpha", "beta"};
    session_->SetArgs(2, argv);
    const char* one = "SELECT NAME FROM CUSTOMERS WHERE CUSTNO = 1";
    // $n is blanked and replaced; any other "$" stays.
    EXPECT_EQ(report("$1      $2    $x $\n", one), "alpha   beta  $x $\n");
    // A tab at column 3 reaches column 8; with a width of 4, column 4.
    EXPECT_EQ(report("abc\t@1\n", one), "abc     O'Brien & Sons\n");
    session_->tab_width = 4;
    EXPECT_EQ(report("abc\t@1\n", one), "abc O'Brien & Sons\n");
    session_->tab_width = 0; // counts as 1
    EXPECT_EQ(report("a\tb\n", one), "a b\n");
    session_->tab_width = 8;
    // A line wider than the session's 79 raises the statement's width; a field at its end is cut
    // at the line's end.
    std::string wide = std::string(95, 'x') + "@name";
    EXPECT_EQ(report(wide + "\n", one), std::string(95, 'x') + "O'Bri\n");
    // Tab expansion ends the line where it would pass 1024 characters; 1023 characters are read.
    std::string longest = std::string(1020, 'y') + "\t\tz";
    EXPECT_EQ(report(longest + "\n", one), std::string(1020, 'y') + "\n");
}

TEST_F(RptFormLive, RefusalsWriteNothing) {
    const char* argv[] = {"alpha", "beta"};
    session_->SetArgs(2, argv);
    struct Case {
        std::string form;
        int length;
        int status;
        std::string items;
    };
    const Case cases[] = {
        {"@1 $3\n", 0, 77, "- parameter reference out of range\n"},
        {"$0\n", 0, 77, "- parameter reference out of range\n"},
        {"$99999999999999999999\n", 0, 77, "- parameter reference out of range\n"},
        {"@3\n", 0, 76, "- column not found\n"},
        {"@0\n", 0, 76, "- column not found\n"},
        {"%%\n%%\n@nosuch\n", 0, 76, "- column not found\n"},
        {"x\n" + std::string(1024, 'y') + "\n", 0, 38,
         "- unable to open form file\n- line 2 longer than 1023 characters\n"},
        // Header, trailer and the larger of data and break lines must leave a line free.
        {"h\n%%\nd\n%%\nt\n", 3, 83, "- page length is insufficient\n"},
        {"h\n%%\nd\n%%\nb1\nb2\n%%\nb3\n%%\nt\n", 5, 83, "- page length is insufficient\n"},
    };
    for (const Case& c : cases) {
        int rc = 0;
        std::string out = report(c.form, kCustomers, &rc, [&](DbStmt& st) { st.SetPageLength(c.length); });
        EXPECT_EQ(rc, -1) << c.form.substr(0, 40);
        EXPECT_EQ(session_->Err().ErrCode(), c.status) << c.form.substr(0, 40);
        EXPECT_EQ(items_of(*session_), c.items) << c.form.substr(0, 40);
        EXPECT_EQ(out, "") << c.form.substr(0, 40);
    }
    // The longest line and a page with one line to spare are fine.
    EXPECT_EQ(report(std::string(1023, 'y') + "\n", "SELECT NAME FROM CUSTOMERS WHERE CUSTNO = 1"),
              std::string(1023, 'y') + "\n");
    EXPECT_EQ(report("h\n%%\nd\n%%\nb1\nb2\n%%\nb3\n%%\nt\n", "SELECT NAME FROM CUSTOMERS WHERE CUSTNO = 1",
                     [](DbStmt& st) { st.SetPageLength(6); }),
              "h\nd\n\n\n\nt\n");

    // A missing file and a device without a path.
    int rc = 0;
    rpt::FDev_FORM dev(session_.get());
    std::string missing = dir_.file("no.frm");
    dev.SetPath(missing.c_str());
    EXPECT_EQ(report(dev, kCustomers, &rc), "");
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(session_->Err().ErrCode(), 38);
    EXPECT_EQ(items_of(*session_),
              "- unable to open form file\n- No such file or directory\n- file name: \"" + missing + "\"\n");
    dev.SetPath("");
    EXPECT_EQ(report(dev, kCustomers, &rc), "");
    EXPECT_EQ(session_->Err().ErrCode(), 38);
    EXPECT_EQ(items_of(*session_), "- unable to open form file\n- no file name specified\n");
}

} // namespace
