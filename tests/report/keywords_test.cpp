// The scanner's constant tables: sizes, the renamed keywords, report keywords, @functions.

#include <gtest/gtest.h>

#include "report/parser/keywords.h"
#include "report/parser/tokens.h"

namespace {

// Checks the scanner's constant tables by their sizes, by lookups from text to token and back, and
// by the templates of the @functions. Lookups are exact in case: select and @pos are not found,
// and an unknown word comes back as T_IDENT. Adding or removing an entry changes the counts
// expected here.
TEST(RptKeywords, Tables) {
    EXPECT_EQ(rpt::sql_keyword_count(), 186);
    EXPECT_EQ(rpt::report_keyword_count(), 49);
    EXPECT_EQ(rpt::atfunc_count(), 45);
    const struct {
        const char* text;
        int token;
    } cases[] = {
        {"ABS", rpt::T_ABS},
        {"BITAND", rpt::T_BAND},
        {"CEIL", rpt::T_CEILING},
        {"INT", rpt::T_INTEGER_TYPE},
        {"DATEFMT", rpt::T_STRFTIME},
        {"STRINGFMT", rpt::T_SPRINTF},
        {"SQL_TSI_YEAR", rpt::T_TSI_YEAR},
        {"CREATE", rpt::T_CREATE}, // the SQL table is searched first
        {"FIELD", rpt::T_FIELD},
        {"RUN", rpt::T_CALL},
        {"TITLE", 499},
        {"LONG", rpt::T_LONG_TYPE},
        {"select", rpt::T_IDENT},
        {"NOSUCH", rpt::T_IDENT},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rpt::keyword_lookup(c.text), c.token) << c.text;
    EXPECT_STREQ(rpt::keyword_name(rpt::T_OLDCREATE), "CREATE");
    EXPECT_STREQ(rpt::keyword_name(rpt::T_OLDFIELD), "FIELD");
    EXPECT_STREQ(rpt::keyword_name(rpt::T_INTEGER_TYPE), "INTEGER");
    EXPECT_STREQ(rpt::keyword_name(rpt::T_CALL), "CALL");
    EXPECT_EQ(rpt::keyword_name(rpt::T_IDENT), nullptr);
}

// The numbers in a template stand for the call's arguments, so @POS(a,b) turns into LOCATE(b,a).
// @SUBSTR adds 1 to its second argument, which makes a start of 0 into 1.
TEST(RptKeywords, AtFunctions) {
    const char* tmpl = nullptr;
    int args = -1;
    ASSERT_EQ(rpt::atfunc_lookup("@POS", tmpl, args), 0);
    EXPECT_STREQ(tmpl, "LOCATE(%2,%1)");
    EXPECT_EQ(args, 2);
    ASSERT_EQ(rpt::atfunc_lookup("@NOW", tmpl, args), 0);
    EXPECT_EQ(args, 0);
    ASSERT_EQ(rpt::atfunc_lookup("@SUBSTR", tmpl, args), 0);
    EXPECT_STREQ(tmpl, "SUBSTRING(%1,(%2)+1,%3)");
    EXPECT_EQ(rpt::atfunc_lookup("@FOO", tmpl, args), -1);
    EXPECT_EQ(rpt::atfunc_lookup("@pos", tmpl, args), -1);
}

} // namespace
