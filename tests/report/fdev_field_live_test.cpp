// The columnar report format through the live stack: fields aligned and cut, NULL, overflow and
// error texts, break lines, suppression, digits, and the host format's line modes.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fdev_field_live.h"
#include "report/format/fdev_api.h"
#include "report/format/fdev_field.h"
#include "report/format/format_calc.h"
#include "report/format/format_core.h"
#include "report/odbc/session.h"
#include "report/odbc/stmt.h"

namespace {

using rpt::DbSession;
using rpt::DbStmt;
using rpt_test::add_qty_sum_by_custno;
using rpt_test::items_of;
using rpt_test::RptFieldLive;

// The session width of 26 is the exact line length: fields of 3, 6, 8 and 6 plus three separators.
// That is why the page number, set flush right in the session width, ends above the last character
// of CREDIT.
TEST_F(RptFieldLive, FieldsAlignedAndTitlesCut) {
    session_->width = 26;
    auto formats = [](DbStmt& st) {
        // A failed ASSERT leaves only this lambda, not the test, so the report would still run
        // with the formats untouched and the comparison below would fail too.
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
    // Titles follow the alignment of their column. CITY and Oslo both stand centred in 8 with two
    // blanks on each side, and the one decimal turns the credit into 0.0, right-aligned in 6.
    EXPECT_EQ(report("SELECT CUSTNO, NAME, CITY, CREDIT FROM CUSTOMERS WHERE CUSTNO = 5", {}, formats),
              "                    PAGE 1\n"
              "CUS NAME     CITY   CREDIT\n"
              "  5 Quiet    Oslo      0.0\n");
}

// One field of one row, written without page headers.
TEST_F(RptFieldLive, NullOverflowAndErrorTexts) {
    // One row of the table: the format change applies to the tested column, and settings, which
    // may be empty, changes the session first. The wanted text leaves out the line end and, for
    // the outer join, the date column.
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
    // Makes a format change that fixes the width; with decimals left at -1 the column keeps the
    // decimals it already has.
    auto width = [](int w, int decimals = -1) {
        return [w, decimals](rpt::Format& f) {
            f.width = w;
            f.field = 1;
            if (decimals >= 0)
                f.decimals = decimals;
        };
    };
    // 1500.50 takes seven characters, so width 7 is the narrowest that fits and width 6 overflows.
    // A single-character text is repeated over the field, while a longer one is written once and
    // padded.
    const Case cases[] = {
        {"fits", kCredit, width(7, 2), {}, "1500.50"},
        {"one character fills", kCredit, width(6, 2), {}, "******"},
        {"session's one character", kCredit, width(6, 2), [](DbSession& s) { s.SetOverflowText("#"); },
         "######"},
        {"longer text padded", kCredit, width(6, 2), [](DbSession& s) { s.SetOverflowText("big"); },
         "big   "},
        {"format's own text first", kCredit,
         [](rpt::Format& f) {
             // Both the format and the session have an overflow text here; the format's "?" must
             // win over "big" and, being one character, fill all six places.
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
             // The name is text that has no integer value, so forcing the type makes the
             // conversion fail; the error text is then padded to the width of 6.
             f.type = rpt::FMT_INTEGER;
             f.width = 6;
         },
         {},
         "ERR!  "},
    };
    // With a page length of 0 no page line or titles are written, so the whole output of a case is
    // its single row.
    session_->length = 0;
    for (const Case& c : cases) {
        // The cases share one session, so texts set by an earlier case have to be cleared or they
        // would show up in the next one.
        session_->SetNullText(nullptr);
        session_->SetOverflowText(nullptr);
        if (c.settings)
            c.settings(*session_);
        // The case's format goes to the second column of the outer join (QTY), else the first.
        auto adjust = [&](DbStmt& st) {
            // CUSTNO is held at 6 so that the wanted texts can begin with "     4 " whatever the
            // case does to QTY.
            if (st.ColCount() == 3)
                st.Column(0).Fmt()->width = 6;
            c.format(*st.Column(st.ColCount() == 3 ? 1 : 0).Fmt());
        };
        std::string want = c.want;
        // The comparison is by content, through std::string. The ten blanks are the date field;
        // the separator before it is already the last character of the case's own text.
        if (std::string(c.sql) == kNoOrder)
            want += "          "; // the NULL date: blanks
        EXPECT_EQ(report(c.sql, {}, adjust), want + "\n") << c.what;
    }
}

TEST_F(RptFieldLive, RuleAndLabelledBreakLinesWithSkipAndPage) {
    session_->width = 20;
    // Set by the rules callback and read by the formats callback, so the rules must be added
    // before the formats are adjusted.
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
        // The count has a format of its own, separate from the QTY column's, and needs the same
        // width to line up under it.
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

// The same statement is read line by line through two devices, to show which kinds of line each
// one hands out and with which mode number.
TEST_F(RptFieldLive, HostFormatLineModes) {
    auto rules = [](DbStmt& st) { add_qty_sum_by_custno(st, nullptr).page = 1; };
    // Every line NextLine gives, as "<mode>:<text>", and the end's result.
    auto lines_of = [&](rpt::FDev_FIELD& dev, std::string* header) {
        // Each call gets a new statement, so the second device reads the rows from the start and
        // not from where the first one ended.
        DbStmt st(session_.get());
        rules(st);
        EXPECT_EQ(st.Exec("SELECT CUSTNO, QTY FROM ORDERS WHERE CUSTNO <= 2 ORDER BY CUSTNO, ORDNO"), 0)
            << items_of(*session_);
        st.Column(0).Fmt()->width = 6;
        st.Column(1).Fmt()->width = 3;
        // Comes after the widths are set and before the first NextLine, so that the lines are laid
        // out with those widths.
        dev.Prepare(st);
        std::string out;
        char buf[128];
        int mode = -1;
        int rc;
        // A result of 0 means a line was given. The loop also stops on an error, so the check for
        // exactly 1 below tells the normal end from a failure.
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
    // The line of mode 1 has no text and stands only between the groups: after customer 2, the
    // last group, nothing follows the total.
    EXPECT_EQ(lines_of(field, nullptr),
              "3:     1   3\n3:     1   1\n4:------ ---\n5:         4 SUM\n1:\n3:     2  12\n"
              "4:------ ---\n5:        12 SUM\n");
}

// The orders belong to customers 1, 1, 2, 3, 3 and fall on pages as rows 1-2, 3-4 and 5. Row 2
// therefore repeats a value within a page and row 5 repeats one across a page break, which is what
// tells the modes apart.
TEST_F(RptFieldLive, SuppressionModesAcrossGroupsAndPages) {
    struct Case {
        int suppress;
        bool group_rule; // BREAK ON (ordno) without aggregates: every row begins a group
        const char* custno[5];
    };
    // A suppressed value still takes its six places, so ORDNO stays in its column.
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
    // The page line and the titles use two of the four lines, which leaves two for rows.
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
            // Even rows open a page: row 4 gives 4 / 2 + 1 = page 3. The form feed goes before
            // each page but the first.
            if (row % 2 == 0)
                want += std::string(row > 0 ? "\f" : "") + "      PAGE " + std::to_string(row / 2 + 1) +
                        "\nCUSTNO ORDNO\n";
            // The three blanks are the separator and the padding of a three-digit order number in
            // a field of 5.
            want += std::string(c.custno[row]) + "   " + ordno[row] + "\n";
        }
        EXPECT_EQ(report("SELECT CUSTNO, ORDNO FROM ORDERS ORDER BY ORDNO", rule, formats), want)
            << "suppress " << c.suppress << (c.group_rule ? " with groups" : "");
    }
}

TEST_F(RptFieldLive, DoubleValuesKeepFifteenDigits) {
    // 1500.5 / 3 prints as 500.1666666666666856 with 16 decimals; a DOUBLE keeps 15 digits.
    auto formats = [](DbStmt& st) {
        // The digit limit under test belongs to DOUBLE columns, so the test means nothing unless
        // the division is reported as that type.
        ASSERT_EQ(st.Column(0).SqlType(), SQL_DOUBLE);
        st.Column(0).Fmt()->width = 21;
        st.Column(0).Fmt()->decimals = 16;
    };
    // Without page headers only the value is left: 500.166666666667 has the 15 digits, four zeros
    // fill up the 16 decimals, and the 20 characters get one leading blank in the width of 21.
    session_->length = 0;
    EXPECT_EQ(report("SELECT CREDIT / 3 FROM CUSTOMERS WHERE CUSTNO = 1", {}, formats),
              " 500.1666666666670000\n");
}

} // namespace
