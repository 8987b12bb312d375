// The report's date formatter follows the process's LC_TIME locale, which the SQL engine's does
// not: names and the locale's forms in a German locale built by the test with localedef, the
// width of each conversion without a date there, and widths measured again after each switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <string>

#include "calendar/date_format.h"
#include "report/format/strftime.h"
#include "strftime_support.h"
#include "support/german_locale.h"

namespace {

using rpt::format_strftime;
using rpt_test::format_into;
using rpt_test::tm_of;

constexpr const char* kGerman = vrex_test::kGermanLocale;

class RptStrftimeLocale : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { built_ = vrex_test::german_locale_available(); }
    static void TearDownTestSuite() { std::setlocale(LC_ALL, "C"); }
    void SetUp() override {
        if (!built_)
            GTEST_SKIP() << "no German locale could be built (/usr/bin/localedef or its sources in "
                            "/usr/share/i18n missing; scripts/deps installs the locales package)";
        ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }

    static void use_german() { ASSERT_NE(std::setlocale(LC_TIME, kGerman), nullptr); }

    static bool built_;
};

bool RptStrftimeLocale::built_ = false;

TEST_F(RptStrftimeLocale, NamesComeFromTheCurrentLcTimeLocale) {
    const struct tm tuesday = tm_of(2024, 3, 5, 14, 7, 9);
    EXPECT_EQ(format_into("%A %a %B %b", tuesday).text, "Tuesday Tue March Mar");
    use_german();
    EXPECT_EQ(format_into("%A %a %B %b", tuesday).text, "Dienstag Di M\xe4rz M\xe4r");
    EXPECT_EQ(format_into("%x", tuesday).text, "05.03.2024");
    EXPECT_EQ(format_into("%-12A|%.3B|%10b", tuesday).text, "Dienstag    |M\xe4r|       M\xe4r");
    // The SQL engine's formatter keeps the C locale's names in the same process.
    char sql[64];
    ASSERT_GT(format_date(sql, sizeof sql, "%A %B", &tuesday), 0);
    EXPECT_STREQ(sql, "Tuesday March");
}

TEST_F(RptStrftimeLocale, AnEmptyNameFromTheLocaleFailsTheCall) {
    use_german(); // German clocks name no half of the day
    const struct tm tm = tm_of(2024, 3, 5, 14, 7, 9);
    char buffer[32] = "untouched";
    EXPECT_EQ(format_strftime(buffer, sizeof buffer, "%H:%M %p", &tm), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(format_strftime(nullptr, 0, "%p", nullptr), 0);
    EXPECT_EQ(format_strftime(nullptr, 0, "%H%p", nullptr), 2);
}

TEST_F(RptStrftimeLocale, WidthOfEachConversionWithoutADate) {
    use_german();
    struct Case {
        const char* pattern;
        int width;
    };
    const Case cases[] = {
        {"%a", 2}, {"%A", 10}, {"%b", 3}, {"%B", 9}, {"%x", 10}, {"%X", 8}, {"%d", 2},
        {"%e", 2}, {"%H", 2},  {"%I", 2}, {"%j", 3}, {"%m", 2},  {"%M", 2}, {"%S", 2},
        {"%U", 2}, {"%W", 2},  {"%w", 1}, {"%y", 2}, {"%Y", 4},  {"%Q", 2}, {"%A, %d. %B %Y", 10 + 9 + 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(format_strftime(nullptr, 0, c.pattern, nullptr), c.width);
    }
    // The locale's forms: as wide as the widest text any day of a year and either half of the
    // day gives, so a column sized without a date holds every date.
    for (const char* pattern : {"%a", "%A", "%b", "%B", "%c", "%x", "%X"}) {
        SCOPED_TRACE(pattern);
        int widest = 0;
        for (int day = 0; day < 365; ++day)
            for (int hour : {6, 12}) {
                int n = format_into(pattern, tm_of(2023, 1, 1 + day, hour, 59, 59)).result;
                ASSERT_GT(n, 0);
                widest = std::max(widest, n);
            }
        EXPECT_EQ(format_strftime(nullptr, 0, pattern, nullptr), widest);
    }
}

TEST_F(RptStrftimeLocale, WidthsAreMeasuredAgainAfterTheLocaleChanges) {
    EXPECT_EQ(format_strftime(nullptr, 0, "%A|%a|%p", nullptr), 9 + 1 + 3 + 1 + 2);
    use_german();
    EXPECT_EQ(format_strftime(nullptr, 0, "%A|%a", nullptr), 10 + 1 + 2);
    ASSERT_NE(std::setlocale(LC_TIME, "C"), nullptr);
    EXPECT_EQ(format_strftime(nullptr, 0, "%A|%a|%p", nullptr), 9 + 1 + 3 + 1 + 2);
    // Another category changing leaves the time names (and their widths) alone.
    ASSERT_NE(std::setlocale(LC_NUMERIC, kGerman), nullptr);
    EXPECT_EQ(format_strftime(nullptr, 0, "%A", nullptr), 9);
    use_german();
    EXPECT_EQ(format_strftime(nullptr, 0, "%A", nullptr), 10);
}

} // namespace
