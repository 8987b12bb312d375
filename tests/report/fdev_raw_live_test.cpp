// The data formats through the live stack: RAW, EXPORT and DIF files written by the report loop
// and compared byte for byte with the contents they must have (separators, quoting, NULL forms,
// dates, digits, break lines, the DIF header, tuples, count and its refusal of a pipe).

#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "file_report.h"
#include "report/format/fdev_raw.h"
#include "report/format/format_calc.h"
#include "report/format/format_core.h"
#include "report/odbc/session.h"
#include "report/odbc/stmt.h"
#include "report/odbc/value.h"
#include "report/support/repshop_reports.h"
#include "support/german_locale.h"

namespace {

using rpt::DbSession;
using rpt::DbStmt;
using rpt_test::items_of;

class RptRawLive : public rpt_test::FileReportLive {
  protected:
    void SetUp() override { Connect("Charset=ISO8859-1"); }
};

constexpr const char* kThree = "SELECT CUSTNO, NAME, CREDIT FROM CUSTOMERS WHERE CUSTNO <= 3 ORDER BY CUSTNO";

TEST_F(RptRawLive, SeparatorsAndQuoting) {
    struct Case {
        bool exp;
        char sep;
        const char* want;
    };
    const std::string raw = "1|\"O'Brien & Sons\"|1500.50\n"
                            "2|\"Say \"\"cheese\"\"\"|0.00\n"
                            "3|\"Back\\slash Ltd\"|-250.25\n";
    const std::string exp = "1|\"O'Brien & Sons\"|1500.5\n"
                            "2|\"Say \\\"cheese\\\"\"|0\n"
                            "3|\"Back\\\\slash Ltd\"|-250.25\n";
    auto with = [](std::string text, char sep) {
        for (char& c : text)
            if (c == '|')
                c = sep;
        return text;
    };
    const Case cases[] = {
        // The default blank and no separator at all give commas.
        {false, ' ', ""},
        {false, '\0', ""},
        {false, '\t', ""},
        // The decimal point would split the numbers: RAW takes ';', EXPORT keeps it.
        {false, '.', ""},
        {true, ' ', ""},
        {true, '\0', ""},
        {true, '\t', ""},
        {true, '.', ""},
    };
    for (const Case& c : cases) {
        session_->col_sep = c.sep;
        char used = c.sep == ' ' || c.sep == '\0' ? ',' : c.sep;
        if (!c.exp && c.sep == '.')
            used = ';';
        std::string got = c.exp ? report<rpt::FDev_EXPORT>(kThree) : report<rpt::FDev_RAW>(kThree);
        EXPECT_EQ(got, with(c.exp ? exp : raw, used)) << (c.exp ? "EXPORT" : "RAW") << " sep " << int(c.sep);
    }
}

// Orders of every customer: Latin-1 texts, backslashes, quotes, NULLs of an outer join (numbers
// and dates 0, texts two quotes), dates by the default pattern.
constexpr const char* kOrders =
    "SELECT C.CUSTNO AS CUSTNO, O.QTY AS QTY, O.ODAY AS ODAY, O.PRICE AS PRICE, O.NOTE AS NOTE "
    "FROM CUSTOMERS C LEFT OUTER JOIN ORDERS O ON C.CUSTNO = O.CUSTNO ORDER BY C.CUSTNO, O.ORDNO";

TEST_F(RptRawLive, TextsNullsAndDates) {
    EXPECT_EQ(report<rpt::FDev_RAW>(kOrders), "1,3,15.01.2024,19.99,\"first 'order'\"\n"
                                              "1,1,01.02.2024,5.50,\"C:\\tmp\\x\"\n"
                                              "2,12,20.01.2024,0.25,\"\"\"quoted\"\"\"\n"
                                              "3,0,31.12.2023,1000.00,\"Gr\xfc\xdf"
                                              "e\"\n"
                                              "3,7,01.03.2024,-2.50,\"\"\n"
                                              "4,0,0,0,\"\"\n"
                                              "5,0,0,0,\"\"\n");
    EXPECT_EQ(report<rpt::FDev_EXPORT>(kOrders), "1,3,15.01.2024,19.99,\"first 'order'\"\n"
                                                 "1,1,01.02.2024,5.5,\"C:\\\\tmp\\\\x\"\n"
                                                 "2,12,20.01.2024,0.25,\"\\\"quoted\\\"\"\n"
                                                 "3,0,31.12.2023,1000,\"Gr\xfc\xdf"
                                                 "e\"\n"
                                                 "3,7,01.03.2024,-2.5,\"\"\n"
                                                 "4,0,0,0,\"\"\n"
                                                 "5,0,0,0,\"\"\n");
}

TEST_F(RptRawLive, DatePatternsAndDoubleDigits) {
    // Dates and times with and without their own pattern, and a DOUBLE.
    const char* sql = "SELECT SINCE, CREDIT / 3, SINCE, CAST('12:34:56' AS TIME), CAST('12:34:56' AS TIME) "
                      "FROM CUSTOMERS WHERE CUSTNO = 1";
    auto formats = [](int decimals) {
        return [decimals](DbStmt& st) {
            ASSERT_EQ(st.ColCount(), 5);
            ASSERT_EQ(st.Column(1).SqlType(), SQL_DOUBLE);
            ASSERT_EQ(st.Column(3).Fmt()->type, rpt::FMT_TIME);
            st.Column(0).Fmt()->SetFmtStr("%Y-%m-%d");
            st.Column(1).Fmt()->decimals = decimals;
            st.Column(4).Fmt()->SetFmtStr("%H.%M");
        };
    };
    // 1500.5 / 3 = 500.1666666666666856...: a DOUBLE keeps 15 digits in RAW, EXPORT writes 14.
    EXPECT_EQ(report<rpt::FDev_RAW>(sql, {}, formats(4)), "1998-03-14,500.1667,14.03.1998,12:34:56,12.34\n");
    EXPECT_EQ(report<rpt::FDev_RAW>(sql, {}, formats(16)),
              "1998-03-14,500.1666666666670000,14.03.1998,12:34:56,12.34\n");
    EXPECT_EQ(report<rpt::FDev_EXPORT>(sql, {}, formats(4)),
              "1998-03-14,500.16666666667,14.03.1998,12:34:56,12.34\n");
}

TEST_F(RptRawLive, CalculateBreakLinesAreWrittenLikeData) {
    auto rules = [](DbStmt& st) {
        // CALCULATE SUM (qty) LABEL "sum" BREAK ON (custno) SKIP 2 PAGE
        rpt::CalcRule& sum = st.AddRule();
        sum.SetFunction(rpt::CALC_SUM);
        sum.SetLabel("sum");
        sum.AddCalcCol().SetIdent("qty");
        sum.AddBreakCol().SetIdent("custno");
        sum.skip_lines = 2;
        sum.page = 1;
    };
    const char* sql = "SELECT CUSTNO, QTY, NOTE FROM ORDERS ORDER BY CUSTNO, ORDNO";
    // No label, no rule, no spacing: the sum in its column, the empty form elsewhere.
    EXPECT_EQ(report<rpt::FDev_RAW>(sql, rules), rpt_test::kRawOrdersWithSums);
}

TEST_F(RptRawLive, DecimalCommaLocale) {
    if (!vrex_test::german_locale_available())
        GTEST_SKIP() << "localedef or the locale sources are missing";
    std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, vrex_test::kGermanLocale), nullptr);
    std::string raw = report<rpt::FDev_RAW>(kThree);
    std::string exp = report<rpt::FDev_EXPORT>(kThree);
    session_->col_sep = ',';
    std::string raw_comma = report<rpt::FDev_RAW>(kThree);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(raw, "1;\"O'Brien & Sons\";1500,50\n"
                   "2;\"Say \"\"cheese\"\"\";0,00\n"
                   "3;\"Back\\slash Ltd\";-250,25\n");
    EXPECT_EQ(raw_comma, raw);
    EXPECT_EQ(exp, "1,\"O'Brien & Sons\",1500.5\n"
                   "2,\"Say \\\"cheese\\\"\",0\n"
                   "3,\"Back\\\\slash Ltd\",-250.25\n");
}

// The header's lines, for columns NAME (text) and QTY (number).
std::string dif_head(const char* title, const char* count) {
    return std::string("TABLE\n0,1\n\"") + title + "\"\nVECTORS\n0,2\n\"\"\nTUPLES\n0, " + count +
           "\n\"\"\nLABEL\n0,0\n\"NAME\"\nLABEL\n1,0\n\"QTY\"\nDATA\n0,0\n\"\"\n";
}

TEST_F(RptRawLive, DifWithAndWithoutTitle) {
    const char* sql = "SELECT NAME, CUSTNO AS QTY FROM CUSTOMERS WHERE CUSTNO = 2";
    const std::string tuple = "-1,0\nBOT\n1,0\n\"Say \"\"cheese\"\"\"\n0,2\nV\n";
    const std::string end = "-1,0\nEOD\n";
    EXPECT_EQ(report<rpt::FDev_DIF>(sql), dif_head("Vrex Results", "1      ") + tuple + end);
    auto titled = [](DbStmt& st) { st.SetTitle("Customers/second line"); };
    EXPECT_EQ(report<rpt::FDev_DIF>(sql, titled), dif_head("Customers", "1      ") + tuple + end);
}

TEST_F(RptRawLive, DifDatesNullsAndCounts) {
    // A NULL text, number and date: the empty string and 0; a date in the numeric form.
    const char* sql =
        "SELECT O.NOTE AS NOTE, O.QTY AS QTY, O.ODAY AS ODAY, C.SINCE AS SINCE FROM CUSTOMERS C "
        "LEFT OUTER JOIN ORDERS O ON C.CUSTNO = O.CUSTNO WHERE C.CUSTNO = 4";
    std::string got = report<rpt::FDev_DIF>(sql);
    const std::string body =
        "DATA\n0,0\n\"\"\n-1,0\nBOT\n1,0\n\"\"\n0,0\nV\n0,0\nV\n0,15.06.2010\nV\n-1,0\nEOD\n";
    ASSERT_GE(got.size(), body.size());
    EXPECT_EQ(got.substr(got.size() - body.size()), body);
    EXPECT_NE(got.find("\nTUPLES\n0, 1      \n\"\"\n"), std::string::npos) << got;

    struct Case {
        const char* where;
        int rows;
        const char* count;
    };
    const Case cases[] = {
        {"T1.CUSTNO = 1 AND T2.CUSTNO = 1 AND T3.CUSTNO = 1 AND T4.CUSTNO = 1", 1, "1      "},
        {"T1.CUSTNO <= 3 AND T2.CUSTNO <= 4 AND T3.CUSTNO = 1 AND T4.CUSTNO = 1", 12, "12     "},
        {"T1.CUSTNO <= 2 AND T2.CUSTNO > 0 AND T3.CUSTNO > 0 AND T4.CUSTNO <= 4", 1000, "1000   "},
    };
    for (const Case& c : cases) {
        std::string sql_n =
            std::string("SELECT T1.NAME AS NAME, T2.CUSTNO AS QTY FROM CUSTOMERS T1, CUSTOMERS T2, "
                        "CUSTOMERS T3, CUSTOMERS T4, CUSTOMERS T5 WHERE ") +
            c.where + (c.rows == 1000 ? " AND T5.CUSTNO > 0" : " AND T5.CUSTNO = 1");
        std::string out = report<rpt::FDev_DIF>(sql_n.c_str());
        const std::string head = dif_head("Vrex Results", c.count);
        ASSERT_GE(out.size(), head.size()) << c.rows;
        EXPECT_EQ(out.substr(0, head.size()), head) << c.rows;
        int tuples = 0;
        for (size_t at = 0; (at = out.find("\nBOT\n", at)) != std::string::npos; ++at)
            ++tuples;
        EXPECT_EQ(tuples, c.rows);
        EXPECT_EQ(out.substr(out.size() - 10), "\n-1,0\nEOD\n");
    }
}

// Every string value of a DIF file in order, read by the format's rule: a line that opens with a
// double quote holds one string, a doubled quote inside it stands for one quote, and the closing
// quote ends the line. A string that breaks the rule fails the test.
std::vector<std::string> dif_strings(const std::string& file) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < file.size()) {
        size_t end = file.find('\n', at);
        if (end == std::string::npos)
            end = file.size();
        if (file[at] == '"') {
            std::string text;
            size_t i = at + 1;
            for (; i < end; ++i) {
                if (file[i] != '"') {
                    text += file[i];
                } else if (i + 1 < end && file[i + 1] == '"') {
                    text += '"';
                    ++i;
                } else {
                    break;
                }
            }
            EXPECT_EQ(i + 1, end) << "malformed string line: " << file.substr(at, end - at);
            out.push_back(text);
        }
        at = end + 1;
    }
    return out;
}

TEST_F(RptRawLive, DifStringsReadBackAsWritten) {
    // A title, labels and a text value that hold quotes, next to texts without.
    const char* sql = "SELECT NAME AS 'say \"hi\"', CUSTNO AS '\"', NAME AS plain FROM CUSTOMERS "
                      "WHERE CUSTNO = 2";
    auto titled = [](DbStmt& st) { st.SetTitle("My \"T\""); };
    const std::vector<std::string> want = {
        "My \"T\"", "", "", "say \"hi\"", "\"", "PLAIN", "", "Say \"cheese\"", "Say \"cheese\""};
    EXPECT_EQ(dif_strings(report<rpt::FDev_DIF>(sql, titled)), want);
}

// A DIF device whose count starts near the limit, as if the report had already written that many
// tuples.
class DifNearLimit : public rpt::FDev_DIF {
  public:
    DifNearLimit(DbSession* session, int start) : FDev_DIF(session), start_(start) {}
    void Prepare(DbStmt& stmt) override {
        FDev_DIF::Prepare(stmt);
        StartCountAt(start_);
    }

  private:
    int start_;
};

TEST_F(RptRawLive, DifEndsValidAtItsRowLimit) {
    const char* sql = "SELECT NAME, CUSTNO AS QTY FROM CUSTOMERS WHERE CUSTNO <= 3 ORDER BY CUSTNO";
    const std::string tuples[] = {
        "-1,0\nBOT\n1,0\n\"O'Brien & Sons\"\n0,1\nV\n",
        "-1,0\nBOT\n1,0\n\"Say \"\"cheese\"\"\"\n0,2\nV\n",
        "-1,0\nBOT\n1,0\n\"Back\\slash Ltd\"\n0,3\nV\n",
    };
    struct Case {
        int start;
        int written; // tuples of this report in the file
        bool refused;
    };
    const Case cases[] = {
        // The third row would be the ten millionth: the file ends after the second, counted.
        {rpt::DIF_MAX_TUPLES - 2, 2, true},
        // Exactly the limit fits the seven places.
        {rpt::DIF_MAX_TUPLES - 3, 3, false},
        {rpt::DIF_MAX_TUPLES, 0, true},
    };
    for (const Case& c : cases) {
        DifNearLimit dev(session_.get(), c.start);
        int rc = 0;
        session_->Err().Clear();
        std::string got = report(dev, sql, &rc);
        std::string want = dif_head("Vrex Results", "9999999");
        for (int i = 0; i < c.written; ++i)
            want += tuples[i];
        want += "-1,0\nEOD\n";
        EXPECT_EQ(got, want) << c.start;
        EXPECT_EQ(dev.TupleCount(), rpt::DIF_MAX_TUPLES) << c.start;
        if (c.refused) {
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(session_->Err().ErrCode(), 12);
            EXPECT_EQ(items_of(*session_),
                      "- failed to write output file\n- DIF output limited to 9999999 rows\n");
        } else {
            EXPECT_EQ(rc, 0) << items_of(*session_);
        }
    }
}

TEST_F(RptRawLive, DifIntoAPipeIsRefused) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(fdopen(fds[1], "w"), &std::fclose);
    ASSERT_NE(out, nullptr);
    DbStmt st(session_.get());
    ASSERT_EQ(st.Exec("SELECT NAME FROM CUSTOMERS"), 0) << items_of(*session_);
    rpt::FDev_DIF dev(session_.get());
    EXPECT_EQ(dev.Exec(st, out.get()), -1);
    EXPECT_EQ(session_->Err().ErrCode(), 12);
    EXPECT_EQ(items_of(*session_), "- failed to write output file\n- Illegal seek\n");
    EXPECT_EQ(dev.TupleCount(), 0);
    // Nothing reached the pipe.
    out.reset();
    char byte;
    EXPECT_EQ(read(fds[0], &byte, 1), 0);
    close(fds[0]);
}

} // namespace
