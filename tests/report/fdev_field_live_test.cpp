// The columnar report format through the live stack: whole reports written to a file and compared
// with the text they must have (pages, titles, alignment, breaks, suppression, overflow, NULL and
// error texts, digits, page separators, the linear list), and the host format's line modes.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "report/format/fdev_api.h"
#include "report/format/fdev_field.h"
#include "report/format/format_calc.h"
#include "report/format/format_core.h"
#include "report/format/outdev.h"
#include "report/mgmt/engine_state.h"
#include "report/odbc/session.h"
#include "report/odbc/stmt.h"
#include "report/odbc/value.h"
#include "report/support/report_stack.h"
#include "scanned_columns.h"
#include "support/temp_dir.h"

namespace {

using rpt::DbSession;
using rpt::DbStmt;

std::string items_of(const DbSession& s) {
    std::string out;
    for (int i = 0; i < s.Err().ItemCount(); ++i)
        out += std::string(s.Err().Msg(i)) + "\n";
    return out;
}

std::string read_all(std::FILE* fp) {
    std::rewind(fp);
    std::string out;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, fp)) > 0)
        out.append(chunk, n);
    return out;
}

// CALCULATE SUM (qty) [LABEL label] BREAK ON (custno) SKIP: the group total of several cases.
rpt::CalcRule& add_qty_sum_by_custno(DbStmt& st, const char* label) {
    rpt::CalcRule& sum = st.AddRule();
    sum.SetFunction(rpt::CALC_SUM);
    if (label != nullptr)
        sum.SetLabel(label);
    sum.AddCalcCol().SetIdent("qty");
    sum.AddBreakCol().SetIdent("custno");
    sum.skip_lines = 1;
    return sum;
}

class RptFieldLive : public ::testing::Test {
  protected:
    void SetUp() override {
        // These statements were never scanned: start from an empty column map.
        rpt_test::forget_scanned_columns();
        ASSERT_TRUE(stack_.Start());
        session_ = std::make_unique<DbSession>();
        DbSession& s = *session_;
        ASSERT_EQ(s.InitDbConnection(nullptr), 0) << items_of(s);
        ASSERT_EQ(s.AddDbConnection(stack_.db_name().c_str(), "dbuser", "dbpass", nullptr), 0) << items_of(s);
        ASSERT_EQ(s.CommitDbConnection(), 0) << items_of(s);
    }

    // Runs sql as a report of dev onto a fresh file: before (may be empty) adds rules, titles and
    // settings to the statement before it runs, adjust changes the formats after it ran.
    std::string report(rpt::FormatDev& dev, const char* sql, int* rc,
                       const std::function<void(DbStmt&)>& before = {},
                       const std::function<void(DbStmt&)>& adjust = {}) {
        DbStmt st(session_.get());
        EXPECT_TRUE(st.Valid());
        if (before)
            before(st);
        EXPECT_EQ(st.Exec(sql), 0) << items_of(*session_);
        if (adjust)
            adjust(st);
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> fp(std::tmpfile(), &std::fclose);
        *rc = dev.Exec(st, fp.get());
        std::fflush(fp.get());
        return read_all(fp.get());
    }

    std::string report(const char* sql, const std::function<void(DbStmt&)>& before = {},
                       const std::function<void(DbStmt&)>& adjust = {}) {
        rpt::FDev_FIELD dev(session_.get());
        int rc = -99;
        std::string out = report(dev, sql, &rc, before, adjust);
        EXPECT_EQ(rc, 0) << items_of(*session_);
        return out;
    }

    rpt_test::ReportStack stack_;
    std::unique_ptr<DbSession> session_;
};

// CUSTNO (right-aligned, 6 wide) and NAME (left, cut to 8) of the first three customers.
constexpr const char* kThree = "SELECT CUSTNO, NAME FROM CUSTOMERS WHERE CUSTNO <= 3 ORDER BY CUSTNO";

void narrow_columns(DbStmt& st) {
    ASSERT_EQ(st.ColCount(), 2);
    st.Column(0).Fmt()->width = 6;
    st.Column(1).Fmt()->width = 8;
}

constexpr const char* kHead1 = "              PAGE 1\nCUSTNO NAME    \n";
constexpr const char* kHead2 = "              PAGE 2\nCUSTNO NAME    \n";
constexpr const char* kRow1 = "     1 O'Brien \n";
constexpr const char* kRow2 = "     2 Say \"che\n";
constexpr const char* kRow3 = "     3 Back\\sla\n";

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
    EXPECT_EQ(items_of(*session_), "page length is insufficient\n");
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

TEST_F(RptFieldLive, FieldsAlignedAndTitlesCut) {
    session_->width = 26;
    auto formats = [](DbStmt& st) {
        ASSERT_EQ(st.ColCount(), 4);
        rpt::Format& custno = *st.Column(0).Fmt();
        custno.width = 3; // a FIELD definition's width is kept: the title is cut
        custno.field = 1;
        rpt::Format& name = *st.Column(1).Fmt();
        name.width = 6;
        name.position = rpt::FMT_LEFT;
        rpt::Format& city = *st.Column(2).Fmt();
        city.width = 8;
        city.position = rpt::FMT_CENTRE;
        rpt::Format& credit = *st.Column(3).Fmt();
        credit.width = 6;
        credit.decimals = 1;
        credit.position = rpt::FMT_RIGHT;
    };
    EXPECT_EQ(report("SELECT CUSTNO, NAME, CITY, CREDIT FROM CUSTOMERS WHERE CUSTNO = 5", {}, formats),
              "                    PAGE 1\n"
              "CUS NAME     CITY   CREDIT\n"
              "  5 Quiet    Oslo      0.0\n");
}

// One field of one row, written without page headers.
TEST_F(RptFieldLive, NullOverflowAndErrorTexts) {
    struct Case {
        const char* what;
        const char* sql;
        std::function<void(rpt::Format&)> format;
        std::function<void(DbSession&)> settings;
        const char* want;
    };
    constexpr const char* kCredit = "SELECT CREDIT FROM CUSTOMERS WHERE CUSTNO = 1"; // 1500.5
    constexpr const char* kNoOrder =
        "SELECT C.CUSTNO AS CUSTNO, O.QTY AS QTY, O.ODAY AS ODAY FROM CUSTOMERS C "
        "LEFT OUTER JOIN ORDERS O ON C.CUSTNO = O.CUSTNO WHERE C.CUSTNO = 4";
    auto width = [](int w, int decimals = -1) {
        return [w, decimals](rpt::Format& f) {
            f.width = w;
            f.field = 1;
            if (decimals >= 0)
                f.decimals = decimals;
        };
    };
    const Case cases[] = {
        {"fits", kCredit, width(7, 2), {}, "1500.50"},
        {"one character fills", kCredit, width(6, 2), {}, "******"},
        {"session's one character", kCredit, width(6, 2), [](DbSession& s) { s.SetOverflowText("#"); },
         "######"},
        {"longer text padded", kCredit, width(6, 2), [](DbSession& s) { s.SetOverflowText("big"); },
         "big   "},
        {"format's own text first", kCredit,
         [](rpt::Format& f) {
             f.width = 6;
             f.decimals = 2;
             f.SetOverflowText("?");
         },
         [](DbSession& s) { s.SetOverflowText("big"); }, "??????"},
        {"NULL number", kNoOrder, width(6), {}, "     4 NULL   "},
        {"session's NULL text", kNoOrder, width(6), [](DbSession& s) { s.SetNullText("-"); },
         "     4 ------ "},
        {"text that cannot be a number",
         "SELECT NAME FROM CUSTOMERS WHERE CUSTNO = 1",
         [](rpt::Format& f) {
             f.type = rpt::FMT_INTEGER;
             f.width = 6;
         },
         {},
         "ERR!  "},
    };
    session_->length = 0;
    for (const Case& c : cases) {
        session_->SetNullText(nullptr);
        session_->SetOverflowText(nullptr);
        if (c.settings)
            c.settings(*session_);
        // The case's format goes to the second column of the outer join (QTY), else the first.
        auto adjust = [&](DbStmt& st) {
            if (st.ColCount() == 3)
                st.Column(0).Fmt()->width = 6;
            c.format(*st.Column(st.ColCount() == 3 ? 1 : 0).Fmt());
        };
        std::string want = c.want;
        if (std::string(c.sql) == kNoOrder)
            want += "          "; // the NULL date: blanks
        EXPECT_EQ(report(c.sql, {}, adjust), want + "\n") << c.what;
    }
}

TEST_F(RptFieldLive, RuleAndLabelledBreakLinesWithSkipAndPage) {
    session_->width = 20;
    rpt::CalcRule* count = nullptr;
    auto rules = [&](DbStmt& st) {
        add_qty_sum_by_custno(st, "sum");
        // CALCULATE COUNT (qty) BREAK ON (custno) PAGE
        count = &st.AddRule();
        count->SetFunction(rpt::CALC_COUNT);
        count->AddCalcCol().SetIdent("qty");
        count->AddBreakCol().SetIdent("custno");
        count->page = 1;
    };
    auto formats = [&](DbStmt& st) {
        st.Column(0).Fmt()->width = 6;
        st.Column(1).Fmt()->width = 3;
        count->FirstCalcCol()->Fmt()->width = 3;
    };
    // No SKIP or PAGE after the last break lines.
    EXPECT_EQ(report("SELECT CUSTNO, QTY FROM ORDERS ORDER BY CUSTNO, ORDNO", rules, formats),
              "              PAGE 1\n"
              "CUSTNO QTY\n"
              "     1   3\n"
              "     1   1\n"
              "------ ---\n"
              "         4 sum\n"
              "\n"
              "         2 COUNT\n"
              "\f              PAGE 2\n"
              "CUSTNO QTY\n"
              "     2  12\n"
              "------ ---\n"
              "        12 sum\n"
              "\n"
              "         1 COUNT\n"
              "\f              PAGE 3\n"
              "CUSTNO QTY\n"
              "     3   0\n"
              "     3   7\n"
              "------ ---\n"
              "         7 sum\n"
              "\n"
              "         2 COUNT\n");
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

TEST_F(RptFieldLive, HostFormatLineModes) {
    auto rules = [](DbStmt& st) { add_qty_sum_by_custno(st, nullptr).page = 1; };
    // Every line NextLine gives, as "<mode>:<text>", and the end's result.
    auto lines_of = [&](rpt::FDev_FIELD& dev, std::string* header) {
        DbStmt st(session_.get());
        rules(st);
        EXPECT_EQ(st.Exec("SELECT CUSTNO, QTY FROM ORDERS WHERE CUSTNO <= 2 ORDER BY CUSTNO, ORDNO"), 0)
            << items_of(*session_);
        st.Column(0).Fmt()->width = 6;
        st.Column(1).Fmt()->width = 3;
        dev.Prepare(st);
        std::string out;
        char buf[128];
        int mode = -1;
        int rc;
        while ((rc = dev.NextLine(st, buf, sizeof buf, &mode)) == 0)
            out += std::to_string(mode) + ":" + buf + "\n";
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(mode, rpt::NO_LINE);
        if (header != nullptr) {
            dev.FormatTitleLine(st, buf, sizeof buf);
            *header = buf;
        }
        return out;
    };
    // The host: data and break lines only (labelled with the function name).
    rpt::FDev_API api(session_.get());
    std::string header;
    EXPECT_EQ(lines_of(api, &header),
              "3:     1   3\n3:     1   1\n5:         4 SUM\n3:     2  12\n5:        12 SUM\n");
    EXPECT_EQ(header, "CUSTNO QTY");
    // The columnar format adds the rule line, the SKIP line and the page break.
    rpt::FDev_FIELD field(session_.get());
    EXPECT_EQ(lines_of(field, nullptr),
              "3:     1   3\n3:     1   1\n4:------ ---\n5:         4 SUM\n1:\n3:     2  12\n"
              "4:------ ---\n5:        12 SUM\n");
}

TEST_F(RptFieldLive, SuppressionModesAcrossGroupsAndPages) {
    struct Case {
        int suppress;
        bool group_rule; // BREAK ON (ordno) without aggregates: every row begins a group
        const char* custno[5];
    };
    constexpr const char* b = "      ";
    const Case cases[] = {
        {rpt::SUPPRESS_NONE, false, {"     1", "     1", "     2", "     3", "     3"}},
        {rpt::SUPPRESS_REPEATS, true, {"     1", b, "     2", "     3", b}},
        {rpt::SUPPRESS_UNTIL_PAGE, false, {"     1", b, "     2", "     3", "     3"}},
        {rpt::SUPPRESS_UNTIL_GROUP, false, {"     1", b, "     2", "     3", b}},
        {rpt::SUPPRESS_UNTIL_GROUP, true, {"     1", "     1", "     2", "     3", "     3"}},
        {rpt::SUPPRESS_UNTIL_PAGE_OR_GROUP, false, {"     1", b, "     2", "     3", "     3"}},
    };
    // Two rows a page: the fifth row begins page 3.
    session_->width = 12;
    session_->length = 4;
    const char* ordno[5] = {"101", "102", "103", "104", "105"};
    for (const Case& c : cases) {
        auto rule = [&](DbStmt& st) {
            if (c.group_rule)
                st.AddRule().AddBreakCol().SetIdent("ordno");
        };
        auto formats = [&](DbStmt& st) {
            st.Column(0).Fmt()->width = 6;
            st.Column(0).Fmt()->suppress = c.suppress;
            st.Column(1).Fmt()->width = 5;
        };
        std::string want;
        for (int row = 0; row < 5; ++row) {
            if (row % 2 == 0)
                want += std::string(row > 0 ? "\f" : "") + "      PAGE " + std::to_string(row / 2 + 1) +
                        "\nCUSTNO ORDNO\n";
            want += std::string(c.custno[row]) + "   " + ordno[row] + "\n";
        }
        EXPECT_EQ(report("SELECT CUSTNO, ORDNO FROM ORDERS ORDER BY ORDNO", rule, formats), want)
            << "suppress " << c.suppress << (c.group_rule ? " with groups" : "");
    }
}

TEST_F(RptFieldLive, DoubleValuesKeepFifteenDigits) {
    // 1500.5 / 3 prints as 500.1666666666666856 with 16 decimals; a DOUBLE keeps 15 digits.
    auto formats = [](DbStmt& st) {
        ASSERT_EQ(st.Column(0).SqlType(), SQL_DOUBLE);
        st.Column(0).Fmt()->width = 21;
        st.Column(0).Fmt()->decimals = 16;
    };
    session_->length = 0;
    EXPECT_EQ(report("SELECT CREDIT / 3 FROM CUSTOMERS WHERE CUSTNO = 1", {}, formats),
              " 500.1666666666670000\n");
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
