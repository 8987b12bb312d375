// Dates of reports written by vrexexec against the live stack: the ISO week with the week-based
// year where the date pattern's pre-scan puts it, on days whose week belongs to another year, and
// date texts read as the SQL engine reads them, beside its CAST.

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"
#include "vrexexec/vrexexec_live.h"
#include "vrexexec/vrexexec_run.h"

namespace {

using vrex_test::run_vrexexec;
using vrex_test::VrexexecLive;

// The three days as date texts, each shown by the pattern into a delimited file.
TEST_F(VrexexecLive, WeekBasedYearWhereThePatternPutsIt) {
    // 2021-01-03 is a Sunday of 2020-W53, 1972-01-01 a Saturday of 1971-W52, 3000-12-31 a Tuesday
    // of 3001-W01.
    struct Case {
        const char* pattern;
        const char* want; // on 2021-01-03, 1972-01-01 and 3000-12-31
    };
    const Case cases[] = {
        // The first %Y/%y after the week.
        {"%W/%Y", "53/2020,52/1971,01/3001"},
        {"%j W%W %y", "003 W53 20,001 W52 71,365 W01 01"},
        {"%Y %W %y", "2021 53 20,1972 52 71,3000 01 01"},
        {"%W %Y %y", "53 2020 21,52 1971 72,01 3001 00"},
        {"%Y W%W %Y", "2021 W53 2020,1972 W52 1971,3000 W01 3001"},
        {"%d W%W %y", "03 W53 20,01 W52 71,31 W01 01"},
        // Nothing after the week: the last %Y/%y before it.
        {"%Y-W%W", "2020-W53,1971-W52,3001-W01"},
        {"%Y %d %W", "2020 03 53,1971 01 52,3001 31 01"},
        {"%y-W%W", "20-W53,71-W52,01-W01"},
        // Another conversion after the week: the %Y/%y directly before it, or none.
        {"%d.%m.%Y %W %H", "03.01.2020 53 00,01.01.1971 52 00,31.12.3001 01 00"},
        {"%Y %d %W %H", "2021 03 53 00,1972 01 52 00,3000 31 01 00"},
    };
    std::string script = open_db() + "SET COLSEP = ',';\n";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        script += std::string("FIELD A DISPLAY AS DATE('") + cases[i].pattern +
                  "');\nFIELD B DISPLAY AS DATE('" + cases[i].pattern + "');\nFIELD C DISPLAY AS DATE('" +
                  cases[i].pattern + "');\n" +
                  "REPORT SELECT '2021-01-03' AS a, '1972-01-01' AS b, '3000-12-31' AS c FROM customers "
                  "WHERE custno = 1 INTO ASCII FILE '" +
                  dir_.file("week" + std::to_string(i)) + "';\n";
    }
    vrex_test::ExecResult r = run_vrexexec({"-n"}, script);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(vrex_test::read_file(dir_.file("week" + std::to_string(i))),
                  std::string(cases[i].want) + "\n")
            << cases[i].pattern;
}

// A date text in a report means what CAST makes of it: a year written with four digits is that
// year, and outside the database's years (1900-3000) no date (the NULL form "0"); never a year
// moved by 1900.
TEST_F(VrexexecLive, DateTextsAsTheSqlEngineReadsThem) {
    struct Case {
        const char* text;
        const char* want; // the text shown as a date, then its CAST
    };
    const Case cases[] = {
        {"1066-10-14", "0,0"},
        {"0099-01-01", "0,0"},
        {"0024-03-05", "0,0"},
        {"2024-03-05", "2024-03-05,2024-03-05"},
        {"99-12-31", "1999-12-31,1999-12-31"},
    };
    std::string script = open_db() + "SET COLSEP = ',';\nFIELD T DISPLAY AS DATE('%Y-%m-%d');\n"
                                     "FIELD D DISPLAY AS DATE('%Y-%m-%d');\n";
    for (std::size_t i = 0; i < std::size(cases); ++i)
        script += std::string("REPORT SELECT '") + cases[i].text + "' AS t, CAST('" + cases[i].text +
                  "' AS DATE) AS d FROM customers WHERE custno = 1 INTO ASCII FILE '" +
                  dir_.file("date" + std::to_string(i)) + "';\n";
    vrex_test::ExecResult r = run_vrexexec({"-n"}, script);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 0);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(vrex_test::read_file(dir_.file("date" + std::to_string(i))),
                  std::string(cases[i].want) + "\n")
            << cases[i].text;
}

} // namespace
