// The value dispatch of the format devices on live values: each format type letter with its
// conversion (texts with coded values, numbers with the significant digits of their SQL type,
// money and fixed point from integers in the smallest unit, dates, times), NULLs of every type, and
// values that cannot be converted.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fdev_fixture.h"

namespace {

using rpt_test::FdevLive;
using rpt_test::items_of;
using rpt_test::TextFormat;

// Customer 1 with its two orders, then customer 4 without orders (NULL order columns).
constexpr const char* kRows = "SELECT c.NAME, c.CREDIT, c.SINCE, o.QTY, o.PRICE, CAST('12:34:56' AS TIME), "
                              "CAST(o.PRICE AS FLOAT) "
                              "FROM CUSTOMERS c LEFT OUTER JOIN ORDERS o ON c.CUSTNO = o.CUSTNO "
                              "WHERE c.CUSTNO IN (1, 4) ORDER BY c.CUSTNO, o.ORDNO";

// A single precision value as the driver reports a FLOAT column (none of the fixture's columns is).
class FloatValue : public rpt::DbValue {
  public:
    explicit FloatValue(double v) : v_(v) {}
    int SqlType() const override { return SQL_FLOAT; }
    int Precision() const override { return 15; }
    int Scale() const override { return 0; }
    int Nullable() const override { return 0; }
    int DispWidth() const override { return 22; }
    void SetDispWidth(int /*width*/) override {}
    const void* Val() override { return &v_; }
    int ValType() const override { return SQL_C_DOUBLE; }
    int ValSize() const override { return sizeof v_; }
    int64_t ValLen() const override { return sizeof v_; }

  private:
    double v_;
};

struct DispatchCase {
    int col;
    int type;
    int decimals;
    const char* row0; // customer 1's first order
    const char* row2; // customer 4, no orders
};

TEST_F(FdevLive, EachTypeLetterWithItsConversion) {
    rpt::DbStmt& stmt = NewStmt();
    ASSERT_EQ(stmt.Exec(kRows), 0) << items_of(s());
    ASSERT_EQ(stmt.ColCount(), 7);
    // Columns: 0 NAME, 1 CREDIT (double), 2 SINCE (date), 3 QTY (integer), 4 PRICE (double),
    // 5 a time, 6 PRICE as FLOAT (the server describes it as double).
    const DispatchCase cases[] = {
        {0, rpt::FMT_CHAR, -1, "O'Brien & Sons", "\xc9lan Vital"},
        {0, rpt::FMT_DOUBLE, 2, "ERR!", "ERR!"}, // a text that is no number
        {1, rpt::FMT_DOUBLE, 2, "1500.50", "99.75"},
        {1, rpt::FMT_CHAR, -1, "1500.5", "99.75"},
        {2, rpt::FMT_DATE, -1, "1998-03-14", "2010-06-15"},
        {2, rpt::FMT_TIME, -1, "00:00:00", "00:00:00"},
        {3, rpt::FMT_INTEGER, 0, "3", "NULL"},
        {3, rpt::FMT_SHORT, 0, "3", "NULL"},
        {3, rpt::FMT_FLOAT, 1, "3.0", "NULL"},
        {3, rpt::FMT_MONEY, 2, "$0.03", "NULL"}, // an integer holds the smallest unit
        {3, rpt::FMT_FIXED, 2, "0.03", "NULL"},
        {3, rpt::FMT_FIXED, 0, "3", "NULL"},
        {0, rpt::FMT_DATE, -1, "ERR!", "ERR!"},   // a text that is no date
        {4, rpt::FMT_MONEY, 2, "$19.99", "NULL"}, // a double is the amount itself
        {4, rpt::FMT_CHAR, -1, "19.99", "NULL"},
        // Doubles keep 15 significant digits: 19.9899999999999984 is printed as 19.99.
        {4, rpt::FMT_DOUBLE, 16, "19.9900000000000000", "NULL"},
        {6, rpt::FMT_DOUBLE, 16, "19.9900000000000000", "NULL"},
        {4, rpt::FMT_MONEY, 16, "$19.9900000000000000", "NULL"},
        {5, rpt::FMT_TIME, -1, "12:34:56", "12:34:56"},
    };
    TextFormat dev(&s());
    std::vector<std::string> row0;
    std::vector<std::string> row2;
    for (int row = 0; row < 3; ++row) {
        ASSERT_EQ(stmt.Fetch(), 0) << items_of(s());
        if (row == 1)
            continue;
        for (const DispatchCase& c : cases) {
            rpt::Format& fmt = stmt.Formats().Add();
            fmt.type = c.type;
            fmt.decimals = c.decimals;
            char buf[64];
            int len = dev.FormatValue(stmt, stmt.Column(c.col), buf, sizeof buf, &fmt);
            std::string got(buf);
            if (c.col == 0 && c.type == rpt::FMT_CHAR)
                got.erase(got.find_last_not_of(' ') + 1);
            EXPECT_EQ(got, row == 0 ? c.row0 : c.row2)
                << "column " << c.col << " type " << static_cast<char>(c.type) << " decimals " << c.decimals;
            EXPECT_EQ(len, static_cast<int>(std::strlen(buf)));
        }
    }
}

TEST_F(FdevLive, CodedValuesOwnFormatAndUnknownType) {
    rpt::DbStmt& stmt = NewStmt();
    ASSERT_EQ(stmt.Exec("SELECT NAME FROM CUSTOMERS WHERE CUSTNO IN (1, 2) ORDER BY CUSTNO"), 0)
        << items_of(s());
    TextFormat dev(&s());
    rpt::DbColumn& name = stmt.Column(0);
    ASSERT_NE(name.Fmt(), nullptr);
    name.Fmt()->AddValue("O'Brien & Sons", "OB");
    rpt::Format& with_default = stmt.Formats().Add();
    with_default.type = rpt::FMT_CHAR;
    with_default.AddValue("Say \"cheese\"", "cheese");
    with_default.SetDefault("other");
    const char* expected[2][2] = {{"OB", "other"}, {"Say \"cheese\"", "cheese"}};
    for (const auto& row : expected) {
        ASSERT_EQ(stmt.Fetch(), 0) << items_of(s());
        char buf[64];
        dev.FormatValue(stmt, name, buf, sizeof buf); // the column's own format: no default, kept
        EXPECT_STREQ(buf, row[0]);
        dev.FormatValue(stmt, name, buf, sizeof buf, &with_default);
        EXPECT_STREQ(buf, row[1]);
    }
    // A type letter that no format knows is a broken invariant.
    rpt::Format& unknown = stmt.Formats().Add();
    unknown.type = 'Q';
    char buf[64];
    EXPECT_DEATH(dev.FormatValue(stmt, name, buf, sizeof buf, &unknown), "invalid format type");
}

TEST_F(FdevLive, SinglePrecisionKeepsSevenDigits) {
    rpt::DbStmt& stmt = NewStmt();
    ASSERT_EQ(stmt.Exec("SELECT NAME FROM CUSTOMERS WHERE CUSTNO = 1"), 0) << items_of(s());
    TextFormat dev(&s());
    rpt::Format& fmt = stmt.Formats().Add();
    fmt.type = rpt::FMT_DOUBLE;
    fmt.decimals = 9;
    const struct {
        double value;
        const char* shown;
    } cases[] = {
        {static_cast<float>(3.3), "3.300000000"}, // printed 3.299999952: the dropped 9 rounds up
        {static_cast<float>(1.1), "1.100000000"}, // printed 1.100000024: the first dropped digit is 0
        {static_cast<float>(-2.7), "-2.700000000"},
    };
    for (const auto& c : cases) {
        FloatValue value(c.value);
        char buf[64];
        dev.FormatValue(stmt, value, buf, sizeof buf, &fmt);
        EXPECT_STREQ(buf, c.shown) << c.value;
    }
}

} // namespace
