// A bounded fuzz loop over form files against the live stack: random sections, placeholders of
// every kind (known and unknown columns and arguments), tabs, long lines and stray bytes, with
// random page lengths, tab widths and a CALCULATE rule. Every report either succeeds with lines
// no wider than the statement's width and pages of the right length, or is refused with a form
// status and nothing written. Deterministic: the same forms on every run.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "file_report.h"
#include "report/format/fdev_form.h"
#include "report/format/format_calc.h"
#include "report/odbc/session.h"
#include "report/odbc/stmt.h"
#include "support/temp_dir.h"

namespace {

using rpt::DbStmt;

struct Form {
    std::string text;
    bool has_trailer = false;
};

// A random form of up to a dozen lines.
Form random_form(std::mt19937& rng) {
    static const char* const pieces[] = {
        "$DATE", "$date", "$PAGE",   "$page", "$1",    "$2",      "$3",
        "$0",    "$",     "@1",      "@2",    "@3",    "@0",      "@4",
        "@",     "@@",    "@custno", "@QTY",  "@Note", "@nosuch", "\t",
        " ",     "  ",    "x",       "text ", "%%",    "$Date",   "@12345678901234567890",
    };
    auto below = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    Form form;
    size_t lines = below(13);
    std::vector<std::string> all;
    for (size_t i = 0; i < lines; ++i) {
        std::string line;
        if (below(4) == 0) {
            line = "%%";
        } else {
            size_t n = below(9);
            for (size_t k = 0; k < n; ++k) {
                switch (below(12)) {
                case 0: // stray bytes, never a line end or a page separator
                    for (size_t b = below(6) + 1; b > 0; --b) {
                        char c = static_cast<char>(rng() & 0xff);
                        line.push_back(c == '\n' || c == '\f' ? '#' : c);
                    }
                    break;
                case 1: // long runs: near, at and beyond the longest line
                    line.append(below(2) == 0 ? 1000 + below(30) : 40 + below(60), below(2) == 0 ? ' ' : 'w');
                    break;
                case 2:
                    line += "@" + std::string(below(40) + 1, 'n');
                    break;
                default:
                    line += pieces[below(sizeof pieces / sizeof pieces[0])];
                }
            }
        }
        all.push_back(line);
        form.text += line + "\n";
    }
    // The trailer: the lines after the last of at least two "%%" lines.
    int markers = 0;
    size_t last = 0;
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].compare(0, 2, "%%") == 0) {
            ++markers;
            last = i;
        }
    form.has_trailer = markers >= 2 && last + 1 < all.size();
    return form;
}

std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == sep)
            out.emplace_back();
        else
            out.back().push_back(c);
    }
    return out;
}

class RptFormFuzz : public rpt_test::FileReportLive {
  protected:
    void SetUp() override { Connect("Charset=ISO8859-1"); }

    vrex_test::TempDir dir_{"formfuzz"};
};

TEST_F(RptFormFuzz, RandomFormsSucceedOrAreRefused) {
    std::mt19937 rng(20261215);
    const char* argv[] = {"first", "second argument"};
    session_->SetArgs(2, argv);
    const int page_lengths[] = {0, 0, 3, 4, 5, 7, 9, 12, 20};
    const int tab_widths[] = {8, 8, 4, 1, 0, -3};
    int succeeded = 0;
    int refused = 0;
    for (int round = 0; round < 300; ++round) {
        Form form = random_form(rng);
        std::string path = dir_.write("form.txt", form.text);
        int length = page_lengths[rng() % (sizeof page_lengths / sizeof page_lengths[0])];
        session_->tab_width = tab_widths[rng() % (sizeof tab_widths / sizeof tab_widths[0])];
        DbStmt st(session_.get());
        ASSERT_TRUE(st.Valid());
        st.SetPageLength(length);
        if (rng() % 2 == 0) {
            rpt::CalcRule& rule = st.AddRule();
            rule.SetFunction(rng() % 2 == 0 ? rpt::CALC_SUM : rpt::CALC_COUNT);
            rule.AddCalcCol().SetIdent("qty");
            rule.AddBreakCol().SetIdent("custno");
            rule.page = static_cast<int>(rng() % 2);
            rule.skip_lines = static_cast<int>(rng() % 3);
        }
        ASSERT_EQ(st.Exec("SELECT CUSTNO, QTY, NOTE FROM ORDERS ORDER BY CUSTNO, ORDNO"), 0);
        rpt::FDev_FORM dev(session_.get());
        dev.SetPath(path.c_str());
        session_->Err().Clear();
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> fp(std::tmpfile(), &std::fclose);
        int rc = dev.Exec(st, fp.get());
        std::fflush(fp.get());
        std::string out = rpt_test::read_all(fp.get());
        SCOPED_TRACE("round " + std::to_string(round) + ", length " + std::to_string(length) + ", form:\n" +
                     form.text.substr(0, 300));
        if (rc != 0) {
            ++refused;
            ASSERT_EQ(rc, -1);
            int status = session_->Err().ErrCode();
            EXPECT_TRUE(status == 38 || status == 76 || status == 77 || status == 83) << status;
            EXPECT_EQ(out, "");
            continue;
        }
        ++succeeded;
        int width = st.ReportWidth() >= 0 ? st.ReportWidth() : session_->width;
        for (const std::string& line : split(out, '\n'))
            ASSERT_LE(static_cast<int>(line.size()), width + 1); // a page's separator may lead
        if (length == 0 || out.empty())
            continue;
        ASSERT_EQ(out.back(), '\n');
        for (const std::string& page : split(out, '\f')) {
            int lines = static_cast<int>(split(page, '\n').size()) - 1;
            if (form.has_trailer)
                ASSERT_EQ(lines, length) << "the trailer ends every page";
            else
                ASSERT_LE(lines, length);
        }
    }
    // Both outcomes were met.
    EXPECT_GT(succeeded, 30);
    EXPECT_GT(refused, 30);
}

} // namespace
