// Name lengths and the width caches of format_date in the "C" locale, and their independence of
// the process locale: names are the C locale's after a switch to German, and caches filled for
// the first time under German hold the C locale's widths.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "calendar/calendar_names.h"
#include "date_format_support.h"
#include "support/german_locale.h"

namespace {

using vrex_test::format_into;
using vrex_test::tm_of;

struct Width {
    const char* format;
    int width;
};

// The C locale's widths: Wednesday, September, three-letter abbreviations, AM/PM.
const Width kCWidths[] = {{"%A", 9}, {"%B", 9}, {"%a", 3}, {"%b", 3}, {"%p", 2}};

TEST(CalendarNames, LongestNamesAndWidthsInTheCLocale) {
    EXPECT_EQ(longest_day_name(), 9);
    EXPECT_EQ(longest_month_name(), 9);
    for (const Width& w : kCWidths) {
        SCOPED_TRACE(w.format);
        EXPECT_EQ(format_date(nullptr, 0, w.format, nullptr), w.width);
    }
}

constexpr const char* kGerman = vrex_test::kGermanLocale;

// A German locale built for the test (the machine may have none installed). Tests skip when
// localedef or the locale sources are missing.
class OtherLocale : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { built_ = vrex_test::german_locale_available(); }
    static void TearDownTestSuite() { std::setlocale(LC_ALL, "C"); }
    void SetUp() override {
        if (!built_)
            GTEST_SKIP() << "no German locale could be built (localedef or /usr/share/i18n missing)";
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }

    // Switches the process to German and shows that the C library's names changed.
    static void switch_to_german() {
        ASSERT_NE(std::setlocale(LC_ALL, kGerman), nullptr);
        char name[80];
        struct tm friday = tm_of(2024, 1, 5);
        ASSERT_GT(std::strftime(name, sizeof name, "%A", &friday), 0u);
        ASSERT_STREQ(name, "Freitag");
    }

    static bool built_;
};

bool OtherLocale::built_ = false;

TEST_F(OtherLocale, NamesAndWidthsStayThoseOfTheCLocaleAfterASwitch) {
    ASSERT_EQ(longest_day_name(), 9); // filled before the switch
    switch_to_german();
    EXPECT_EQ(longest_day_name(), 9);
    EXPECT_EQ(longest_month_name(), 9);
    for (const Width& w : kCWidths) {
        SCOPED_TRACE(w.format);
        EXPECT_EQ(format_date(nullptr, 0, w.format, nullptr), w.width);
    }
    // Not cached: every name is written through the C locale.
    EXPECT_EQ(format_into("%a %A %b %B %p", tm_of(2024, 3, 5, 13)).text, "Tue Tuesday Mar March PM");
}

TEST_F(OtherLocale, CachesFilledUnderAnotherLocaleHoldTheCLocaleWidths) {
    // A fresh process (re-executed for the death test) fills every cache after the switch.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            switch_to_german();
            int failures = longest_day_name() != 9 || longest_month_name() != 9;
            for (const Width& w : kCWidths)
                failures += format_date(nullptr, 0, w.format, nullptr) != w.width;
            std::exit(failures);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
