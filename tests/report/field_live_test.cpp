// FIELD definitions against the live stack: display types, positions, coded values, NULL and
// overflow texts and grouping reaching the columnar and the RAW format, suppression of repeating
// values, expressions sent in place of names, the date conversion announced to the server, and a
// kept result whose definition is replaced.

#include <gtest/gtest.h>

#include <string>

#include "err_items.h"
#include "report/format/format_core.h"
#include "report/mgmt/engine.h"
#include "report/mgmt/engine_state.h"
#include "report/mgmt/field.h"
#include "report/odbc/session.h"
#include "report/odbc/stmt.h"
#include "report/odbc/value.h"
#include "report/support/report_stack.h"
#include "scanned_columns.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

// Runs report statements through the engine against a started database and compares the files they
// write, byte for byte, with the expected text. SetUp fixes the environment, starts the stack,
// initialises the engine and opens the database, in that order, as each step needs the one before.
// Field definitions live in the engine and stay in force from one statement to the next, so later
// reports in a test build on earlier ones.
class RptFieldDefLive : public ::testing::Test {
  protected:
    void SetUp() override {
        rpt_test::forget_scanned_columns();
        env_.set("VREX_OPTIONS", nullptr);
        env_.set("LC_ALL", "C");
        ASSERT_TRUE(stack_.Start());
        ASSERT_EQ(rpt::engine_init("dbuser", "dbpass"), 0);
        ASSERT_EQ(run("OPEN DATABASE '" + stack_.db_name() + "';"), 0) << items();
    }
    void TearDown() override { rpt::engine_exit(); }

    // Two steps: exec_string is handed the text with its length, then exec_run gives the result
    // that the tests check, 0 for success.
    int run(const std::string& text) {
        rpt::exec_string(text.data(), static_cast<int>(text.size()));
        return rpt::exec_run();
    }
    std::string items() const { return rpt_test::items_of(*rpt::qsession); }
    // The file a REPORT of select writes INTO [type] FILE, after the statements before.
    std::string report(const std::string& before, const std::string& select, const char* type = "") {
        // The counter gives each report in a test its own path, out1.txt, out2.txt and so on, so a
        // report that fails cannot be mistaken for an earlier one that succeeded.
        const std::string path = dir_.file("out" + std::to_string(++files_) + ".txt");
        EXPECT_EQ(run(before + "REPORT " + select + " INTO " + type + "FILE '" + path + "';"), 0)
            << before << select << "\n"
            << items();
        return vrex_test::read_file(path);
    }

    // Declared before the stack and the directory, so it is destroyed after them.
    vrex_test::EnvGuard env_;
    rpt_test::ReportStack stack_;
    vrex_test::TempDir dir_{"rptfld"};
    int files_ = 0;
};

// ORDNO (11 wide) and one more column of orders 101 and 104.
constexpr const char* kTwoOrders = " FROM ORDERS WHERE ORDNO IN (101, 104) ORDER BY ORDNO";

// Eight blanks and three digits fill the 11 places of ORDNO, and one more blank separates the
// columns. The caller passes its values already padded to the width under test.
std::string columns(const std::string& a, const std::string& b) {
    return "        101 " + a + "\n        104 " + b + "\n";
}

// Fields are separated by a comma without padding, so the width of a definition must not show
// here.
std::string raw(const std::string& a, const std::string& b) {
    return "101," + a + "\n104," + b + "\n";
}

TEST_F(RptFieldDefLive, DisplayTypesInColumnsAndRaw) {
    struct Case {
        const char* field;
        const char* column;
        std::string columnar;
        std::string raw;
    };
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the final e would become part of \xdf.
    const std::string gruesse = "Gr\xfc\xdf"
                                "e";
    // Width and overflow act on the columnar text alone: 1000 does not fit LONG(3) and prints as
    // ***, yet RAW writes 1000. Decimals act on both, so 19.99 becomes 20 under LONG. Centring
    // puts an odd blank on the right: 13 characters in 16 places get one blank before and two
    // after.
    const Case cases[] = {
        {"FIELD PRICE DISPLAY AS FIXED(9,3);", "PRICE", columns("   19.990", " 1000.000"),
         raw("19.990", "1000.000")},
        {"FIELD PRICE DISPLAY AS MONEY(10,2) GROUP OPTION IS ON;", "PRICE",
         columns("     19.99", "   1000.00"), raw("19.99", "1000.00")},
        {"FIELD PRICE DISPLAY AS FLOAT(8,1);", "PRICE", columns("    20.0", "  1000.0"),
         raw("20.0", "1000.0")},
        {"FIELD PRICE DISPLAY AS DOUBLE(10,4);", "PRICE", columns("   19.9900", " 1000.0000"),
         raw("19.9900", "1000.0000")},
        {"FIELD PRICE DISPLAY AS (6,1);", "PRICE", columns("  20.0", "1000.0"), raw("20.0", "1000.0")},
        {"FIELD PRICE DISPLAY AS LONG(3);", "PRICE", columns(" 20", "***"), raw("20", "1000")},
        {"FIELD PRICE DISPLAY AS SHORT(2) OVERFLOW IS '!';", "PRICE", columns("20", "!!"), raw("20", "1000")},
        {"FIELD QTY DISPLAY AS INTEGER(4);", "QTY", columns("   3", "   0"), raw("3", "0")},
        {"FIELD QTY DISPLAY AS LEFT INTEGER(6);", "QTY", columns("3     ", "0     "), raw("3", "0")},
        {"FIELD QTY DISPLAY AS CENTER INTEGER(6);", "QTY", columns("  3   ", "  0   "), raw("3", "0")},
        {"FIELD ODAY DISPLAY AS DATE('%d/%m/%Y');", "ODAY", columns("15/01/2024", "31/12/2023"),
         raw("15/01/2024", "31/12/2023")},
        {"FIELD ODAY DISPLAY AS RIGHT DATE('%Y', 6);", "ODAY", columns("  2024", "  2023"),
         raw("2024", "2023")},
        {"FIELD NOTE DISPLAY AS CHAR(6);", "NOTE", columns("first ", gruesse + " "),
         raw("\"first 'order'\"", "\"" + gruesse + "\"")},
        {"FIELD NOTE DISPLAY AS RIGHT CHAR(16);", "NOTE",
         columns("   first 'order'", "           " + gruesse),
         raw("\"first 'order'\"", "\"" + gruesse + "\"")},
        {"FIELD NOTE DISPLAY AS CENTER CHAR(16);", "NOTE",
         columns(" first 'order'  ", "     " + gruesse + "      "),
         raw("\"first 'order'\"", "\"" + gruesse + "\"")},
    };
    // The second report repeats no definition, because the one set by the first is still in force.
    // The next case for the same column replaces it.
    for (const Case& c : cases) {
        const std::string select = std::string("SELECT ORDNO, ") + c.column + kTwoOrders;
        EXPECT_EQ(report(std::string("SET LENGTH = 0;") + c.field, select), c.columnar) << c.field;
        EXPECT_EQ(report("", select, "ASCII "), c.raw) << c.field;
    }
}

// Customers 3 to 5 with their quantities: customers 4 and 5 have no orders (NULL).
constexpr const char* kOuter =
    "SELECT C.CUSTNO AS CUSTNO, O.QTY AS QTY FROM CUSTOMERS C LEFT OUTER JOIN ORDERS O "
    "ON C.CUSTNO = O.CUSTNO WHERE C.CUSTNO >= 3 ORDER BY C.CUSTNO, O.ORDNO";

// Customer 3 has two orders, with quantities 0 and 7, so a real 0 stands beside the NULLs of
// customers 4 and 5. The last report redefines CUSTNO only: QTY still prints none, while the
// default text other is gone with the old definition.
TEST_F(RptFieldDefLive, CodedValuesAndNullTexts) {
    EXPECT_EQ(
        report("SET LENGTH = 0; FIELD QTY DISPLAY AS (4) NULL IS 'none';"
               "FIELD CUSTNO VALUES ARE (3 = 'three', 4 = 'four', DEFAULT = 'other') DISPLAY AS CHAR(6);",
               kOuter),
        "three     0\nthree     7\nfour   none\nother  none\n");
    // RAW writes NULL as its own form, whatever the definition says.
    EXPECT_EQ(report("", kOuter, "ASCII "), "\"three\",0\n\"three\",7\n\"four\",0\n\"other\",0\n");
    // Without a default, a value without text shows itself.
    EXPECT_EQ(report("FIELD CUSTNO VALUES ARE (3 = 'three') DISPLAY AS CHAR(6);", kOuter),
              "three     0\nthree     7\n4      none\n5      none\n");
}

TEST_F(RptFieldDefLive, SuppressionUntilPageAndGroup) {
    struct Case {
        const char* until;
        const char* calculate;
        const char* custno[5];
    };
    // Six blanks, the full width of CUSTNO, so a suppressed value leaves the next column in its
    // place.
    constexpr const char* b = "      ";
    // The customers of the five orders are 1, 1, 2, 3, 3, so rows two and five repeat. Row five
    // also opens a page, which is why its 3 returns under PAGE. A break on ORDNO makes each row a
    // group of its own, so GROUP then suppresses nothing; without a CALCULATE there is no group
    // break, and both repeats stay blank.
    const Case cases[] = {
        {"", " CALCULATE BREAK ON (ORDNO)", {"     1", b, "     2", "     3", b}},
        {" UNTIL PAGE BREAK", "", {"     1", b, "     2", "     3", "     3"}},
        {" UNTIL GROUP BREAK", "", {"     1", b, "     2", "     3", b}},
        {" UNTIL GROUP BREAK",
         " CALCULATE BREAK ON (ORDNO)",
         {"     1", "     1", "     2", "     3", "     3"}},
        {" UNTIL PAGE OR GROUP BREAK", "", {"     1", b, "     2", "     3", "     3"}},
    };
    const char* ordno[5] = {"101", "102", "103", "104", "105"};
    for (const Case& c : cases) {
        // Two rows a page: the fifth row begins page 3.
        std::string want;
        for (int row = 0; row < 5; ++row) {
            // A length of 4 holds the page line, the column heads and two rows. Row index 4
            // therefore gives page 4 / 2 + 1 = 3, and a form feed comes before each page but the
            // first.
            if (row % 2 == 0)
                want += std::string(row > 0 ? "\f" : "") + "      PAGE " + std::to_string(row / 2 + 1) +
                        "\nCUSTNO ORDNO\n";
            // Of the three blanks, one separates the columns and two pad the three digits of ORDNO
            // to its width of 5.
            want += std::string(c.custno[row]) + "   " + ordno[row] + "\n";
        }
        const std::string fields = std::string("SET WIDTH = 12; SET LENGTH = 4; FIELD ORDNO DISPLAY AS (5);"
                                               "FIELD CUSTNO DISPLAY AS (6) SUPPRESS REPEATING VALUES") +
                                   c.until + ";";
        EXPECT_EQ(
            report(fields, std::string("SELECT CUSTNO, ORDNO FROM ORDERS ORDER BY ORDNO") + c.calculate),
            want)
            << c.until << c.calculate;
    }
}

TEST_F(RptFieldDefLive, ExpressionsAreSentInPlaceOfNames) {
    // TWICE rests on TOTAL, so it needs two levels of replacement. Order 103 has quantity 12,
    // which gives 24 and 48; order 104 has quantity 0 and is dropped by TOTAL > 5.
    const std::string fields = "SET LENGTH = 0; FIELD TOTAL = QTY * 2; FIELD TWICE = TOTAL * 2;";
    EXPECT_EQ(report(fields, "SELECT ORDNO, TOTAL, TWICE FROM ORDERS WHERE TOTAL > 5 GROUP BY ORDNO, TOTAL, "
                             "TWICE ORDER BY TWICE DESC"),
              "        103     24     48\n        105     14     28\n        101      6     12\n");
}

TEST_F(RptFieldDefLive, DateConversionReachesTheServer) {
    // With base year 1900, day 1 is 1 January 1900, so order number 101 comes back as 11 April and
    // 102 as 12 April.
    ASSERT_EQ(run("FIELD ORDERS.ORDNO DISPLAY AS DATE('%Y-%m-%d') FROM 1900;"), 0) << items();
    EXPECT_EQ(report("SET LENGTH = 0;", "SELECT ORDNO FROM ORDERS WHERE CUSTNO = 1 ORDER BY ORDNO"),
              "1900-04-11\n1900-04-12\n");
    // The server's refusal keeps the definition out of force.
    EXPECT_NE(run("FIELD ORDERS.NOSUCH DISPLAY AS DATE;"), 0);
    EXPECT_NE(items().find("Column NOSUCH does not exist in given table"), std::string::npos) << items();
    // The lookup uses the bare column name, although the definition named its table as well.
    EXPECT_EQ(rpt::Field::Lookup("NOSUCH"), nullptr);
    // CUSTNO is a real column, so the base year alone causes this refusal.
    EXPECT_NE(run("FIELD CUSTOMERS.CUSTNO DISPLAY AS DATE FROM 1850;"), 0);
    EXPECT_NE(items().find("Invalid base year value (1900 .. 2000 expected)"), std::string::npos) << items();
    EXPECT_EQ(rpt::Field::Lookup("CUSTNO"), nullptr);
}

TEST_F(RptFieldDefLive, KeptResultSurvivesReplacedDefinition) {
    ASSERT_EQ(run("SET OUTPUT = NULL; FIELD QTY DISPLAY AS (5); SELECT QTY FROM ORDERS ORDER BY ORDNO;"), 0)
        << items();
    ASSERT_NE(rpt::qstmt, nullptr);
    ASSERT_EQ(rpt::qstmt->ColCount(), 1);
    // Addresses are compared, not contents: at this point the column uses the very format object
    // that the definition holds.
    EXPECT_EQ(rpt::qstmt->Column(0).Fmt(), &rpt::Field::Lookup("QTY")->Fmt());
    ASSERT_EQ(run("FIELD QTY DISPLAY AS (7);"), 0) << items();
    ASSERT_NE(rpt::qstmt, nullptr) << "a FIELD statement leaves the kept result";
    // The pointer is read again after the new definition, since the column no longer uses the
    // definition's own object. Width 5 shows that it kept the old settings and did not take over
    // the 7.
    const rpt::Format* kept = rpt::qstmt->Column(0).Fmt();
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(kept, &rpt::Field::Lookup("QTY")->Fmt());
    EXPECT_EQ(kept->width, 5);
    // Fetching a row shows that the result itself is still usable, not just its column
    // description.
    EXPECT_EQ(rpt::qstmt->Fetch(), 0) << items();
}

} // namespace
