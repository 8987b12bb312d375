// The columnar format's field writers on their own: alignment, the linear list's quoting,
// numbers with significant digits and grouping, money under the locale's monetary conventions
// (the C locale and a German locale built with localedef), dates and times by width, and the
// format device that an output device makes for each format type.

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <ctime>
#include <string>

#include "report/format/fdev_api.h"
#include "report/format/fdev_field.h"
#include "report/format/fdev_form.h"
#include "report/format/fdev_raw.h"
#include "report/format/format_core.h"
#include "report/format/outdev.h"
#include "report/mgmt/engine_state.h"
#include "report/odbc/session.h"
#include "report/odbc/stmt.h"
#include "support/german_locale.h"

namespace {

using rpt::FDev_FIELD;
using rpt::Format;

// The numeric locale categories set for one test, the C locale again afterwards.
class LocaleGuard {
  public:
    explicit LocaleGuard(const char* name) { ok_ = std::setlocale(LC_ALL, name) != nullptr; }
    ~LocaleGuard() { std::setlocale(LC_ALL, "C"); }
    bool ok() const { return ok_; }

  private:
    bool ok_ = false;
};

class RptFieldFormat : public ::testing::Test {
  protected:
    RptFieldFormat() : stmt_(&session_), dev_(&session_) { session_.Err().Clear(); }

    Format& format(int type, int width, int decimals = 0, int position = 0) {
        Format& f = formats_.Add();
        f.type = type;
        f.width = width;
        f.natural_width = width;
        f.decimals = decimals;
        f.position = position;
        return f;
    }

    std::string number(const Format& f, double x, int digits = 0) {
        char buf[128];
        int n = dev_.FormatNumber(stmt_, f, x, digits, buf, sizeof buf);
        EXPECT_EQ(n, static_cast<int>(std::strlen(buf)));
        return buf;
    }
    std::string money(const Format& f, double x) {
        char buf[128];
        int n = dev_.FormatMoney(stmt_, f, x, 0, buf, sizeof buf);
        EXPECT_EQ(n, static_cast<int>(std::strlen(buf)));
        return buf;
    }
    std::string text(const Format& f, const char* t) {
        char buf[128];
        dev_.FormatString(stmt_, f, t, buf, sizeof buf);
        return buf;
    }
    std::string date(const Format& f, const struct tm& tm) {
        char buf[128];
        dev_.FormatDate(stmt_, f, tm, buf, sizeof buf);
        return buf;
    }
    std::string time(const Format& f, const struct tm& tm) {
        char buf[128];
        dev_.FormatTime(stmt_, f, tm, buf, sizeof buf);
        return buf;
    }

    rpt::DbSession session_;
    rpt::DbStmt stmt_; // not connected: only its settings are read
    FDev_FIELD dev_;
    rpt::FormatVector formats_;
};

TEST_F(RptFieldFormat, AlignmentAndCutting) {
    EXPECT_EQ(number(format(rpt::FMT_INTEGER, 6, 0, rpt::FMT_RIGHT), 42), "    42");
    EXPECT_EQ(number(format(rpt::FMT_INTEGER, 6, 0, rpt::FMT_CENTRE), 42), "  42  ");
    EXPECT_EQ(number(format(rpt::FMT_INTEGER, 6, 0, rpt::FMT_LEFT), 42), "42    ");
    EXPECT_EQ(number(format(rpt::FMT_INTEGER, 7, 0, rpt::FMT_CENTRE), 42), "  42   ");
    // The default overflow text "*" fills the whole field.
    EXPECT_EQ(number(format(rpt::FMT_INTEGER, 8, 0, rpt::FMT_RIGHT), 123456789), "********");
    EXPECT_EQ(text(format(rpt::FMT_CHAR, 5, 0, rpt::FMT_RIGHT), "Smithers"), "Smith");
    EXPECT_EQ(text(format(rpt::FMT_CHAR, 5, 0, rpt::FMT_CENTRE), "ab"), " ab  ");
    // A field never passes the buffer: size 4 holds three characters and the NUL.
    char small[4];
    EXPECT_EQ(dev_.FormatString(stmt_, format(rpt::FMT_CHAR, 10), "abcdef", small, sizeof small), 3);
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(dev_.FormatError(stmt_, format(rpt::FMT_CHAR, 10), small, sizeof small), 3);
    EXPECT_STREQ(small, "ERR");
}

TEST_F(RptFieldFormat, LinearListQuotesTextsAndNeitherCutsNorPads) {
    stmt_.SetLinearList();
    EXPECT_EQ(text(format(rpt::FMT_CHAR, 3), "Smith"), "\"Smith\"");
    EXPECT_EQ(number(format(rpt::FMT_INTEGER, 3, 0, rpt::FMT_RIGHT), 123456), "123456");
    char buf[32];
    Format& f = format(rpt::FMT_INTEGER, 6);
    dev_.FormatNull(stmt_, f, buf, sizeof buf);
    EXPECT_STREQ(buf, "NULL");
    dev_.FormatOverflow(stmt_, f, buf, sizeof buf);
    EXPECT_STREQ(buf, "*");
    EXPECT_EQ(dev_.FormatBreakRule(stmt_, f, buf, sizeof buf), 0);
    EXPECT_EQ(dev_.ColSep(stmt_), '\0');
    EXPECT_EQ(dev_.LineWidth(stmt_), 0);
}

TEST_F(RptFieldFormat, NumbersWithSignificantDigits) {
    struct Case {
        double x;
        int decimals;
        int digits;
        const char* want;
    };
    const Case cases[] = {
        {3.299999952, 9, 7, "3.300000000"}, // the dropped 9 rounds up
        {1.100000024, 9, 7, "1.100000000"}, // the first dropped digit is 0
        {1500.5 / 3, 16, 15, "500.1666666666670000"},
        {1500.5 / 3, 16, 0, "500.1666666666666856"},
        {-0.001, 2, 0, "0.00"}, // no minus sign before a zero
        {-0.5, 0, 0, "0"},      // "%.0f" rounds to even
        {-250.25, 2, 0, "-250.25"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(number(format(rpt::FMT_DOUBLE, 21, c.decimals, rpt::FMT_RIGHT), c.x, c.digits),
                  std::string(21 - std::strlen(c.want), ' ') + c.want);
}

TEST_F(RptFieldFormat, MoneyInTheCLocale) {
    // No monetary conventions: the printed decimal point, no grouping, "-" first, no currency.
    Format& f = format(rpt::FMT_MONEY, 9, 2, rpt::FMT_RIGHT);
    f.currency = rpt::FMT_OPT_ON;
    EXPECT_EQ(money(f, -1234.5), " -1234.50");
    EXPECT_EQ(money(f, -0.001), "     0.00");
    EXPECT_EQ(money(format(rpt::FMT_MONEY, 4, 2), 12.5), "****");
}

TEST_F(RptFieldFormat, GroupingAndMoneyInAGermanLocale) {
    if (!vrex_test::german_locale_available())
        GTEST_SKIP() << "no German locale could be built (localedef or its sources missing)";
    LocaleGuard locale(vrex_test::kGermanLocale);
    ASSERT_TRUE(locale.ok());
    Format& grouped = format(rpt::FMT_DOUBLE, 14, 2, rpt::FMT_RIGHT);
    grouped.grouping = rpt::FMT_OPT_ON;
    EXPECT_EQ(number(grouped, 1234567.5), "  1.234.567,50");
    EXPECT_EQ(number(grouped, -1234567.5), " -1.234.567,50");
    EXPECT_EQ(number(grouped, 999.5), "        999,50");
    // Too wide with the separators: written without them; still too wide: overflow.
    grouped.width = 10;
    EXPECT_EQ(number(grouped, 1234567.5), "1234567,50");
    grouped.width = 9;
    EXPECT_EQ(number(grouped, 1234567.5), "*********");
    // Numbers are grouped only when asked to.
    EXPECT_EQ(number(format(rpt::FMT_DOUBLE, 12, 2), 1234567.5), "1234567,50  ");

    // Money groups unless grouping is OFF; the currency symbol only when currency is ON.
    const std::string euro = std::localeconv()->currency_symbol;
    ASSERT_FALSE(euro.empty());
    Format& cash = format(rpt::FMT_MONEY, 20, 2, rpt::FMT_LEFT);
    EXPECT_EQ(money(cash, -1234.5), "-1.234,50           ");
    cash.currency = rpt::FMT_OPT_ON;
    std::string with_symbol = "-1.234,50 " + euro;
    EXPECT_EQ(money(cash, -1234.5), with_symbol + std::string(20 - with_symbol.size(), ' '));
    with_symbol = "1.234.567,00 " + euro;
    EXPECT_EQ(money(cash, 1234567), with_symbol + std::string(20 - with_symbol.size(), ' '));
    cash.grouping = rpt::FMT_OPT_OFF;
    cash.currency = rpt::FMT_OPT_OFF;
    EXPECT_EQ(money(cash, -1234.5), "-1234,50            ");
}

TEST_F(RptFieldFormat, DatesAndTimesByWidth) {
    struct tm tm {};
    tm.tm_year = 124;
    tm.tm_mon = 0;
    tm.tm_mday = 15;
    tm.tm_hour = 9;
    tm.tm_min = 5;
    tm.tm_sec = 7;
    Format& iso = format(rpt::FMT_DATE, 10);
    iso.SetFmtStr("%Y-%m-%d");
    EXPECT_EQ(date(iso, tm), "2024-01-15");
    EXPECT_EQ(date(format(rpt::FMT_DATE, 12), tm), "15.01.2024  "); // no pattern
    Format& wide = format(rpt::FMT_DATE, 10);
    wide.SetFmtStr("%d %B %Y");
    EXPECT_EQ(date(wide, tm), "15.01.2024"); // the pattern's text does not fit
    EXPECT_EQ(date(format(rpt::FMT_DATE, 8), tm), "********");

    struct Case {
        int width;
        const char* want;
    };
    const Case cases[] = {{2, "09"},     {3, "09 "},     {4, "0905"},    {5, "09:05"},
                          {6, "090507"}, {7, "090507 "}, {8, "09:05:07"}};
    for (const Case& c : cases)
        EXPECT_EQ(time(format(rpt::FMT_TIME, c.width), tm), c.want) << c.width;
    Format& dotted = format(rpt::FMT_TIME, 5);
    dotted.SetFmtStr("%H.%M");
    EXPECT_EQ(time(dotted, tm), "09.05");
    // The time width chooses the pattern; a result wider than the field overflows.
    Format& narrow = format(rpt::FMT_TIME, 4);
    narrow.natural_width = 8;
    EXPECT_EQ(time(narrow, tm), "****");
}

TEST_F(RptFieldFormat, NullTextsByType) {
    char buf[32];
    dev_.FormatNull(stmt_, format(rpt::FMT_INTEGER, 6), buf, sizeof buf);
    EXPECT_STREQ(buf, "NULL  ");
    dev_.FormatNull(stmt_, format(rpt::FMT_DATE, 6), buf, sizeof buf);
    EXPECT_STREQ(buf, "      ");
    session_.SetNullText("?");
    dev_.FormatNull(stmt_, format(rpt::FMT_CHAR, 6), buf, sizeof buf);
    EXPECT_STREQ(buf, "??????");
    dev_.FormatNull(stmt_, format(rpt::FMT_TIME, 6), buf, sizeof buf); // dates and times: empty
    EXPECT_STREQ(buf, "      ");
    Format& own = format(rpt::FMT_TIME, 6);
    own.SetNullText("none");
    dev_.FormatNull(stmt_, own, buf, sizeof buf);
    EXPECT_STREQ(buf, "none  ");
}

TEST_F(RptFieldFormat, OutputDeviceMakesEachFormat) {
    rpt::qsession = &session_;
    rpt::OutDev out;
    ASSERT_EQ(out.OpenAPI(), 0);
    EXPECT_EQ(out.FormatType(), rpt::FMT_API);
    rpt::FormatDev* api = out.FmtDev();
    ASSERT_NE(dynamic_cast<rpt::FDev_API*>(api), nullptr);
    EXPECT_EQ(api->FormatType(), rpt::FMT_API);
    EXPECT_FALSE(api->DeviceUsed());
    out.SetFormatType(rpt::FMT_FIELD);
    rpt::FormatDev* field = out.FmtDev();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(dynamic_cast<rpt::FDev_API*>(field), nullptr);
    EXPECT_EQ(field->FormatType(), rpt::FMT_FIELD);
    // The data formats get their own devices.
    out.SetFormatType(rpt::FMT_RAW);
    rpt::FormatDev* raw = out.FmtDev();
    ASSERT_NE(dynamic_cast<rpt::FDev_RAW*>(raw), nullptr);
    EXPECT_EQ(raw->FormatType(), rpt::FMT_RAW);
    out.SetFormatType(rpt::FMT_EXPORT);
    rpt::FormatDev* exp = out.FmtDev();
    ASSERT_NE(dynamic_cast<rpt::FDev_EXPORT*>(exp), nullptr);
    EXPECT_EQ(exp->FormatType(), rpt::FMT_EXPORT);
    out.SetFormatType(rpt::FMT_DIF);
    rpt::FormatDev* dif = out.FmtDev();
    ASSERT_NE(dynamic_cast<rpt::FDev_DIF*>(dif), nullptr);
    EXPECT_EQ(dif->FormatType(), rpt::FMT_DIF);
    EXPECT_EQ(dif->Clone()->FormatType(), rpt::FMT_DIF);
    // The form device reads the device's form name; its clone keeps that path.
    out.SetFormatType(rpt::FMT_FORM);
    out.SetFormName("form.txt");
    auto* form = dynamic_cast<rpt::FDev_FORM*>(out.FmtDev());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->FormatType(), rpt::FMT_FORM);
    EXPECT_EQ(form->Path(), "form.txt");
    auto copy = form->Clone();
    ASSERT_NE(dynamic_cast<rpt::FDev_FORM*>(copy.get()), nullptr);
    EXPECT_EQ(static_cast<rpt::FDev_FORM*>(copy.get())->Path(), "form.txt");
    rpt::qsession = nullptr;
}

} // namespace
