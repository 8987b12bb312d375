// The build trace lines of the values (letter Y, level 3) and the build trace prefix.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/trace_capture.h"
#include "expr/build_trace.h"
#include "expr/harness/literal.h"
#include "expr/values/val_setup.h"

namespace {

// Single values are built outside a real expression, and the text they trace is compared with
// exact lines. The build depth is shared state that outlives a test, so the tests that set it put
// it back to 0.
struct TraceCase {
    const char* literal;
    const char* line;
};

// A NULL Int still prints its 0, while the NULL date types print NULL. 3661 seconds is 1 h, 1 min
// and 1 s, hence 01:01:01.
const TraceCase kTraceCases[] = {
    {"invalid", "VAL_ENTRY"},
    {"'abc'", "STRING_VAL_ENTRY(\"abc\")"},
    {"''", "STRING_VAL_ENTRY(\"\")"},
    {"5", "INT_VAL_ENTRY(5)"},
    {"null:int", "INT_VAL_ENTRY(0)"},
    {"2.5", "DOUBLE_VAL_ENTRY(2.5)"},
    {"1e20", "DOUBLE_VAL_ENTRY(1e+20)"},
    {"d:2000-01-01", "DATE_VAL_ENTRY(2000-01-01)"},
    {"null:date", "DATE_VAL_ENTRY(NULL)"},
    {"nodate:date", "DATE_VAL_ENTRY(NULL)"},
    {"d#99999999999", "DATE_VAL_ENTRY(99999999999)"},
    {"t#3661", "TIME_VAL_ENTRY(01:01:01)"},
    {"xnull:time", "TIME_VAL_ENTRY(NULL)"},
    {"ts:2000-01-01T12:30:05", "TIMESTAMP_VAL_ENTRY(2000-01-01 12:30:05)"},
    {"null:ts", "TIMESTAMP_VAL_ENTRY(NULL)"},
};

TEST(BuildTrace, EveryValueClassWritesItsLine) {
    for (const TraceCase& c : kTraceCases) {
        ValPtr v;
        std::string err;
        ASSERT_TRUE(expr_test::parse_literal(c.literal, &v, &err)) << err;
        engine_test::TraceCapture trace("Y3");
        build_depth_set(1);
        ExprStack stack;
        // The value returns itself as the built node. At depth 1 its line starts with the depth in
        // three columns, a bracket and one blank.
        EXPECT_EQ(v->BuildExprItem(stack), v.get());
        build_depth_set(0);
        EXPECT_EQ(trace.text(), std::string("Y3:   1) ") + c.line + "\n") << c.literal;
    }
}

TEST(BuildTrace, PlaceholderShowsItsNumber) {
    ValPtr p;
    ASSERT_EQ(SetupPARAM_VAL(&p), 0);
    static_cast<PARAM_VAL_ENTRY*>(p.get())->param_no = 3;
    engine_test::TraceCapture trace("Y3");
    build_depth_set(2);
    ExprStack stack;
    p->BuildExprItem(stack);
    build_depth_set(0);
    // Depth 2 gives two blanks after the bracket, one for each level.
    EXPECT_EQ(trace.text(), "Y3:   2)  PARAM_VAL_ENTRY(3)\n");
}

TEST(BuildTrace, NothingBelowLevelThreeButTheStringWidthIsSet) {
    ValPtr v;
    ASSERT_EQ(SetupSTRING_VAL(&v, "abcd"), 0);
    engine_test::TraceCapture trace("Y2");
    ExprStack stack;
    v->BuildExprItem(stack);
    EXPECT_EQ(trace.text(), "");
    // BuildExprItem does more than trace: it also sets the width, here 4 for "abcd", so it has to
    // run with tracing off too.
    EXPECT_EQ(static_cast<STRING_VAL_ENTRY*>(v.get())->width, 4u);
    EXPECT_STREQ(BuildTracePrefix(), "");
}

TEST(BuildTrace, PrefixIsDepthAndBlanksUpTo127Characters) {
    engine_test::TraceCapture trace("Y3");
    build_depth_set(0);
    EXPECT_STREQ(BuildTracePrefix(), "  0)");
    build_depth_set(3);
    EXPECT_STREQ(BuildTracePrefix(), "  3)   ");
    // "1000)" takes 5 characters, so 122 of the 1000 blanks fit before the cut at 127.
    build_depth_set(1000);
    const char* p = BuildTracePrefix();
    EXPECT_EQ(std::strlen(p), 127u);
    EXPECT_EQ(std::strncmp(p, "1000)   ", 8), 0);
    build_depth_set(0);
}

} // namespace
