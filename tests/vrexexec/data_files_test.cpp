// Data files written by vrexexec scripts against the live stack and compared byte for byte:
// delimited text (INTO ASCII FILE, SET OUTPUT) and export records with the default, a set and a
// blank separator, in the "C" locale and in a decimal-comma locale set by the script, with quotes,
// backslashes, Latin-1 letters, NULLs, dates, DOUBLE digits and CALCULATE break lines; DIF files
// with and without a title and their padded tuple counts, their numbers with a period under a
// decimal-comma locale too; DIF into a pipe refused.

#include <gtest/gtest.h>

#include <charconv>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "report/support/repshop_reports.h"
#include "support/german_locale.h"
#include "support/temp_dir.h"
#include "vrexexec/vrexexec_live.h"
#include "vrexexec/vrexexec_run.h"

namespace {

using vrex_test::run_vrexexec;
using vrex_test::VrexexecLive;

// One file of a script: the statements before it, the statement that writes it ("@F" becomes the
// file's path) and the bytes it must hold.
struct FileCase {
    const char* file;
    const char* before;
    std::string statement;
    std::string want;
};

class VrexexecDataFiles : public VrexexecLive {
  protected:
    // Runs one script writing every case's file after open_db() and the statements in head, then
    // compares the files (unless compare is false).
    void RunCases(const std::string& head, const std::vector<FileCase>& cases, bool compare = true) {
        std::string script = open_db() + head;
        for (const FileCase& c : cases) {
            std::string statement = c.statement;
            statement.replace(statement.find("@F"), 2, dir_.file(c.file));
            script += std::string(c.before) + statement + "\n";
        }
        vrex_test::ExecResult r = run_vrexexec({"-n"}, script);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, "");
        for (const FileCase& c : cases) {
            if (compare) {
                EXPECT_EQ(vrex_test::read_file(dir_.file(c.file)), c.want) << c.file;
            }
        }
    }
};

const std::string kThree =
    "REPORT SELECT custno, name, credit FROM customers WHERE custno <= 3 ORDER BY custno ";
const std::string kDouble = "REPORT SELECT credit / 3 AS third FROM customers WHERE custno = 1 ";

// kThree's rows with sep for '|'.
std::string three(const char* rows, char sep) {
    std::string text = rows;
    for (char& c : text)
        if (c == '|')
            c = sep;
    return text;
}

constexpr const char* kRawThree = "1|\"O'Brien & Sons\"|1500.50\n"
                                  "2|\"Say \"\"cheese\"\"\"|0.00\n"
                                  "3|\"Back\\slash Ltd\"|-250.25\n";
constexpr const char* kExportThree = "1|\"O'Brien & Sons\"|1500.5\n"
                                     "2|\"Say \\\"cheese\\\"\"|0\n"
                                     "3|\"Back\\\\slash Ltd\"|-250.25\n";
constexpr const char* kCommaThree = "1|\"O'Brien & Sons\"|1500,50\n"
                                    "2|\"Say \"\"cheese\"\"\"|0,00\n"
                                    "3|\"Back\\slash Ltd\"|-250,25\n";

TEST_F(VrexexecDataFiles, RawAndExportInTheCLocale) {
    // Every customer's orders: NULLs of the outer join for customers 4 and 5 (0 and two quotes),
    // dates by the default pattern, notes holding quotes, backslashes and Latin-1 letters.
    const std::string orders =
        "REPORT SELECT c.custno AS custno, o.qty AS qty, o.oday AS oday, o.price AS price, o.note AS note "
        "FROM customers c LEFT OUTER JOIN orders o ON c.custno = o.custno ORDER BY c.custno, o.ordno ";
    RunCases(
        "", {
                // The default separator is a blank: commas.
                {"raw_default", "", kThree + "INTO ASCII FILE '@F';", three(kRawThree, ',')},
                {"exp_default", "", kThree + "INTO EXPORT FILE '@F';", three(kExportThree, ',')},
                {"raw_set", "SET COLSEP = '|';\n", kThree + "INTO ASCII FILE '@F';", three(kRawThree, '|')},
                {"exp_set", "", kThree + "INTO EXPORT FILE '@F';", three(kExportThree, '|')},
                {"raw_blank", "SET COLSEP = ' ';\n", kThree + "INTO ASCII FILE '@F';", three(kRawThree, ',')},
                {"exp_blank", "", kThree + "INTO EXPORT FILE '@F';", three(kExportThree, ',')},
                // SET OUTPUT names the format for the statements that follow.
                {"raw_output", "SET COLSEP = ';';\n",
                 "SET OUTPUT = ASCII FILE '@F';\nSELECT custno, name FROM customers WHERE custno = 2;\n"
                 "SET OUTPUT = TERMINAL;",
                 "2;\"Say \"\"cheese\"\"\"\n"},
                {"raw_orders", "SET COLSEP = ',';\n", orders + "INTO ASCII FILE '@F';",
                 "1,3,15.01.2024,19.99,\"first 'order'\"\n"
                 "1,1,01.02.2024,5.50,\"C:\\tmp\\x\"\n"
                 "2,12,20.01.2024,0.25,\"\"\"quoted\"\"\"\n"
                 "3,0,31.12.2023,1000.00,\"Gr\xfc\xdf"
                 "e\"\n"
                 "3,7,01.03.2024,-2.50,\"\"\n"
                 "4,0,0,0,\"\"\n"
                 "5,0,0,0,\"\"\n"},
                {"exp_orders", "", orders + "INTO EXPORT FILE '@F';",
                 "1,3,15.01.2024,19.99,\"first 'order'\"\n"
                 "1,1,01.02.2024,5.5,\"C:\\\\tmp\\\\x\"\n"
                 "2,12,20.01.2024,0.25,\"\\\"quoted\\\"\"\n"
                 "3,0,31.12.2023,1000,\"Gr\xfc\xdf"
                 "e\"\n"
                 "3,7,01.03.2024,-2.5,\"\"\n"
                 "4,0,0,0,\"\"\n"
                 "5,0,0,0,\"\"\n"},
                // 1500.5 / 3 as a DOUBLE.
                {"raw_double", "", kDouble + "INTO ASCII FILE '@F';", "500.17\n"},
                {"exp_double", "", kDouble + "INTO EXPORT FILE '@F';", "500.16666666667\n"},
                // A group total per customer: its sum in its column, empty fields elsewhere,
                // no label and no SKIP lines.
                {"raw_calc", "",
                 "REPORT SELECT custno, qty, note FROM orders ORDER BY custno, ordno "
                 "CALCULATE SUM(qty) 'sum' BREAK ON (custno) SKIP 2 INTO ASCII FILE '@F';",
                 rpt_test::kRawOrdersWithSums},
            });
}

TEST_F(VrexexecDataFiles, RawAndExportWithADecimalComma) {
    if (!vrex_test::german_locale_available())
        GTEST_SKIP() << "localedef or the locale sources are missing";
    // The separator would split the numbers in RAW: ';' instead of ',', whether set or by default;
    // EXPORT keeps its separator and writes '.'.
    RunCases(
        "SET LOCALE 'NUMERIC=de_DE.ISO-8859-1';\n",
        {
            {"raw_default", "", kThree + "INTO ASCII FILE '@F';", three(kCommaThree, ';')},
            {"exp_default", "", kThree + "INTO EXPORT FILE '@F';", three(kExportThree, ',')},
            {"raw_comma", "SET COLSEP = ',';\n", kThree + "INTO ASCII FILE '@F';", three(kCommaThree, ';')},
            {"exp_comma", "", kThree + "INTO EXPORT FILE '@F';", three(kExportThree, ',')},
            {"raw_set", "SET COLSEP = '|';\n", kThree + "INTO ASCII FILE '@F';", three(kCommaThree, '|')},
            {"raw_double", "", kDouble + "INTO ASCII FILE '@F';", "500,17\n"},
            {"exp_double", "", kDouble + "INTO EXPORT FILE '@F';", "500.16666666667\n"},
        });
}

// The header of a DIF file of columns labels, its count placeholder filled with count.
std::string dif_head(const char* title, const char* count, const std::vector<const char*>& labels) {
    std::string head = std::string("TABLE\n0,1\n\"") + title + "\"\nVECTORS\n0," +
                       std::to_string(labels.size()) + "\n\"\"\nTUPLES\n0, " + count + "\n\"\"\n";
    for (size_t i = 0; i < labels.size(); ++i)
        head += "LABEL\n" + std::to_string(i) + ",0\n\"" + labels[i] + "\"\n";
    return head + "DATA\n0,0\n\"\"\n";
}

// A tuple of numbers.
std::string dif_numbers(const std::vector<int>& values) {
    std::string tuple = "-1,0\nBOT\n";
    for (int v : values)
        tuple += "0," + std::to_string(v) + "\nV\n";
    return tuple;
}

constexpr const char* kEod = "-1,0\nEOD\n";

TEST_F(VrexexecDataFiles, DifFiles) {
    const std::string cheese = "REPORT SELECT name, custno AS qty FROM customers WHERE custno = 2 ";
    const std::string cheese_tuple = "-1,0\nBOT\n1,0\n\"Say \"\"cheese\"\"\"\n0,2\nV\n";
    // 12 and 1,000 rows of customer numbers, in order.
    const std::string twelve = "REPORT SELECT t1.custno AS a, t2.custno AS b FROM customers t1, customers t2 "
                               "WHERE t1.custno <= 3 AND t2.custno <= 4 ORDER BY a, b ";
    std::string twelve_want = dif_head("Vrex Results", "12     ", {"A", "B"});
    for (int a = 1; a <= 3; ++a)
        for (int b = 1; b <= 4; ++b)
            twelve_want += dif_numbers({a, b});
    const std::string thousand =
        "REPORT SELECT t1.custno AS a, t2.custno AS b, t3.custno AS c, t4.custno AS d "
        "FROM customers t1, customers t2, customers t3, customers t4, customers t5 "
        "WHERE t1.custno <= 2 AND t2.custno > 0 AND t3.custno > 0 AND t4.custno > 0 AND t5.custno <= 4 "
        "ORDER BY a, b, c, d ";
    std::string thousand_want = dif_head("Vrex Results", "1000   ", {"A", "B", "C", "D"});
    for (int a = 1; a <= 2; ++a)
        for (int b = 1; b <= 5; ++b)
            for (int c = 1; c <= 5; ++c)
                for (int d = 1; d <= 5; ++d)
                    for (int e = 1; e <= 4; ++e) // the rows of t5 repeat each row
                        thousand_want += dif_numbers({a, b, c, d});
    RunCases("", {
                     {"plain", "", cheese + "INTO DIF FILE '@F';",
                      dif_head("Vrex Results", "1      ", {"NAME", "QTY"}) + cheese_tuple + kEod},
                     {"titled", "", cheese + "INTO DIF FILE '@F' TITLE AS 'Customers/second line';",
                      dif_head("Customers", "1      ", {"NAME", "QTY"}) + cheese_tuple + kEod},
                     // Text, number and date columns with the NULLs of customer 4.
                     {"types", "",
                      "REPORT SELECT o.note AS note, o.qty AS qty, o.oday AS oday, c.since AS since "
                      "FROM customers c LEFT OUTER JOIN orders o ON c.custno = o.custno "
                      "WHERE c.custno >= 3 AND c.custno <= 4 ORDER BY c.custno, o.ordno INTO DIF FILE '@F';",
                      dif_head("Vrex Results", "3      ", {"NOTE", "QTY", "ODAY", "SINCE"}) +
                          "-1,0\nBOT\n1,0\n\"Gr\xfc\xdf"
                          "e\"\n0,0\nV\n0,31.12.2023\nV\n0,01.01.1972\nV\n"
                          "-1,0\nBOT\n1,0\n\"\"\n0,7\nV\n0,01.03.2024\nV\n0,01.01.1972\nV\n"
                          "-1,0\nBOT\n1,0\n\"\"\n0,0\nV\n0,0\nV\n0,15.06.2010\nV\n" +
                          kEod},
                     {"twelve", "", twelve + "INTO DIF FILE '@F';", twelve_want + kEod},
                     {"thousand", "", thousand + "INTO DIF FILE '@F';", thousand_want + kEod},
                 });
}

// The numbers of a DIF file's tuples read by the format's rule: a numeric value is a line "0,"
// and the number in the format's own notation (a period, read whole), then a line "V".
std::vector<double> dif_values(const std::string& dif) {
    std::vector<double> values;
    std::size_t at = dif.find("DATA\n0,0\n\"\"\n");
    if (at == std::string::npos) {
        ADD_FAILURE() << "no DATA part: " << dif;
        return values;
    }
    std::istringstream in(dif.substr(at));
    for (std::string line, kind; std::getline(in, line);) {
        if (line.compare(0, 2, "0,") != 0 || !std::getline(in, kind) || kind != "V")
            continue;
        double x = 0;
        const char* end = line.data() + line.size();
        auto [stop, ec] = std::from_chars(line.data() + 2, end, x);
        EXPECT_TRUE(ec == std::errc() && stop == end) << "not a number: " << line;
        values.push_back(x);
    }
    return values;
}

// Under a German numeric locale, from the environment or from SET LOCALE, DIF numbers keep the
// period (a reader takes "1500,50" for 1500): the file is the one of the "C" locale.
TEST_F(VrexexecDataFiles, DifNumbersWhateverTheLocale) {
    if (!vrex_test::german_locale_available())
        GTEST_SKIP() << "localedef or the locale sources are missing";
    const std::string numbers = "REPORT SELECT credit, credit / 3 AS third FROM customers WHERE custno <= 3 "
                                "ORDER BY custno INTO DIF FILE '@F';";
    RunCases("", {{"c_locale", "", numbers, ""}}, false);
    const std::string c_file = vrex_test::read_file(dir_.file("c_locale"));
    EXPECT_EQ(dif_values(c_file), (std::vector<double>{1500.5, 500.17, 0, 0, -250.25, -83.42}));
    env_.set("LC_ALL", nullptr);
    env_.set("LC_NUMERIC", vrex_test::kGermanLocale);
    RunCases("", {{"from_environment", "", numbers, c_file}});
    env_.set("LC_NUMERIC", nullptr);
    RunCases("SET LOCALE 'NUMERIC=de_DE.ISO-8859-1';\n", {{"set_locale", "", numbers, c_file}});
}

TEST_F(VrexexecDataFiles, DifIntoAPipeIsRefused) {
    vrex_test::ExecResult r =
        run_vrexexec({"-n"}, open_db() + "REPORT SELECT name FROM customers INTO DIF FILE '|cat > " +
                                 dir_.file("piped") + "';\n");
    EXPECT_EQ(
        r.err,
        "-----------------------\nFailure                : 12\nfailed to write output file\nIllegal seek\n"
        "-----------------------\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "");
    // The command ran and got nothing.
    EXPECT_EQ(vrex_test::read_file(dir_.file("piped")), "");
}

} // namespace
