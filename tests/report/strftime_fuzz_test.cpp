// Bounded fuzz loops over the report's date formatter in the "C" locale and in a German locale
// built by the test (other name widths, non-ASCII names, an empty %p).

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "expr/date_format_cases.h"
#include "fuzz/report/strftime_fuzz.h"
#include "report/format/strftime.h"
#include "support/fuzz_loop.h"
#include "support/german_locale.h"

namespace {

std::vector<std::string> pattern_seeds() {
    std::vector<std::string> seeds = {
        "%d.%m.%Y %H:%M:%S",
        "%Y-W%W",
        "%Y %d %W %H",
        "%A, %d %B %Y",
        "%a %b %c %x %X %p %Z",
        "%.1B|%-5H|% e",
        "%j %I %y %U %w",
        "%Q%%\\x41\\101\\t",
        "%1021d|%-1022B",
        "%1015B%8x",
        "%1015d%B",
        "%B%1022d",
        // Past the bound on Wednesdays only; a week number of one or two digits at the bound.
        "%1016H%A",
        "%(2W\xfeY\xef%991H%4H-2W-W-2WH%-WW-2WW-2WH-W",
    };
    for (const vrex_test::TextCase& c : vrex_test::kJustified)
        seeds.emplace_back(c.format);
    return seeds;
}

void run_loop() {
    std::vector<std::string> seeds = pattern_seeds();
    vrex_test::FuzzLoopOptions options;
    options.random_inputs = 1500; // each input is formatted at six dates, three ways
    EXPECT_GT(vrex_test::run_fuzz_loop(fuzz_report_strftime, seeds, options), seeds.size());
}

TEST(RptStrftimeFuzz, WidestNearTheLimitCoversEveryDate) {
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    // The fill gives way to the widest month name; past the bound the width is the bound.
    EXPECT_EQ(rpt::format_strftime(nullptr, 0, "%1015B%8x", nullptr), 1023);
    EXPECT_EQ(rpt::format_strftime(nullptr, 0, "%1015d%B", nullptr), 1023);
    EXPECT_EQ(rpt::format_strftime(nullptr, 0, "%1015d%1015d", nullptr), 1023);
    EXPECT_EQ(rpt::format_strftime(nullptr, 0, "%1014d%B", nullptr), 1023);
    EXPECT_EQ(rpt::format_strftime(nullptr, 0, "%1000d%B", nullptr), 1009);
    // The seeds past the bound at some dates only (the loops below run them through the entry).
    EXPECT_EQ(rpt::format_strftime(nullptr, 0, "%1016H%A", nullptr), 1023);
    EXPECT_EQ(rpt::format_strftime(nullptr, 0, "%(2W\xfeY\xef%991H%4H-2W-W-2WH%-WW-2WW-2WH-W", nullptr),
              1023);
}

TEST(RptStrftimeFuzz, PatternsInTheCLocale) {
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    run_loop();
}

TEST(RptStrftimeFuzz, PatternsInAGermanLocale) {
    if (!vrex_test::german_locale_available())
        GTEST_SKIP() << "no German locale could be built (/usr/bin/localedef or its sources in "
                        "/usr/share/i18n missing)";
    ASSERT_NE(std::setlocale(LC_TIME, vrex_test::kGermanLocale), nullptr);
    run_loop();
    std::setlocale(LC_ALL, "C");
}

} // namespace
