// The set test over a subquery double: every comparison with ANY and ALL, NOT, NULL tested
// values, NULL values, empty subqueries and mismatched types. Each case is answered three ways
// that must agree: on the first evaluation of an uncorrelated subquery, from its cache on a
// later one, and row by row as a correlated subquery.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/util/nls_collate.h"
#include "engine/util/nls_ctype.h"
#include "engine/util/qstatus.h"
#include "expr/expr_logical.h"
#include "expr/subquery/expr_query.h"
#include "expr/subquery/subquery_support.h"
#include "expr/support/case_folding.h"
#include "support/temp_dir.h"
#include "support/trace_capture.h"

namespace {

using expr_test::eval_text;
using expr_test::literal_value;
using expr_test::set_rows;
using expr_test::SubqueryDouble;

// Evaluates set-test nodes over subquery doubles that hand out listed rows, and compares the
// answer as text. Counters on the double, first_calls and fetches, show whether an answer came
// from running the subquery or from the node's cache. After the table of cases, further tests
// cover collation, values loaded ahead of the rows, failures, type derivation, copies,
// placeholders and panics. Much of this turns on when the cache is filled, kept or dropped. The
// constants are the codes held in cmp_type.
constexpr int LT = 1, LE = 2, EQ = 3, NE = 4, GE = 5, GT = 6;

// The tested value and the rows are written in the notation of literal_value. In want, "int:1" is
// true, "int:0" false and "null:int" unknown.
struct SetCase {
    const char* x;
    int cmp;
    bool all;
    bool not_flag;
    std::vector<std::string> rows;
    const char* want;
};

// A NULL among the rows matters only while nothing else decides. 0 > ALL (1, NULL) is false
// because 0 > 1 already fails, whereas 3 > ALL (1, NULL) passes on 1 and stays unknown. NOT is
// applied to the finished answer and leaves unknown as it is. Over no rows nothing is compared, so
// even a NULL tested value gets false for ANY and true for ALL.
const SetCase kCases[] = {
    // IN and NOT IN; the duplicate is cached once.
    {"2", EQ, false, false, {"1", "2", "2", "3"}, "int:1"},
    {"4", EQ, false, false, {"1", "2", "2", "3"}, "int:0"},
    {"4", EQ, false, true, {"1", "2", "2", "3"}, "int:1"},
    {"2", EQ, false, true, {"1", "2", "2", "3"}, "int:0"},
    // ALL and ANY over 1, 5.
    {"6", GT, true, false, {"1", "5"}, "int:1"},
    {"5", GT, true, false, {"1", "5"}, "int:0"},
    {"4", LT, false, false, {"1", "5"}, "int:1"},
    {"5", LT, false, false, {"1", "5"}, "int:0"},
    {"3", LE, true, false, {"3", "4"}, "int:1"},
    {"3", GE, false, false, {"4", "5"}, "int:0"},
    {"5", GE, true, false, {"4", "5"}, "int:1"},
    {"3", EQ, true, false, {"3", "3"}, "int:1"},
    {"3", EQ, true, false, {"3", "4"}, "int:0"},
    {"3", NE, true, false, {"1", "2"}, "int:1"},
    {"0", LT, true, false, {"1", "5"}, "int:1"},
    {"1", LT, true, false, {"1", "5"}, "int:0"},
    {"1", LE, false, false, {"0", "1"}, "int:1"},
    {"2", LE, false, false, {"0", "1"}, "int:0"},
    {"2", GT, false, false, {"1", "5"}, "int:1"},
    {"0", GT, false, false, {"1", "5"}, "int:0"},
    {"3", GE, true, false, {"4", "5"}, "int:0"},
    {"6", GT, true, true, {"1", "5"}, "int:0"},
    {"2", NE, true, false, {"1", "2"}, "int:0"},
    // Empty subquery: ANY false, ALL true, NOT IN true.
    {"1", EQ, false, false, {}, "int:0"},
    {"1", GT, true, false, {}, "int:1"},
    {"1", EQ, false, true, {}, "int:1"},
    {"1", NE, false, false, {}, "int:0"},
    // A NULL tested value: unknown over rows, the empty answers over none.
    {"null:int", EQ, false, false, {"1"}, "null:int"},
    {"null:int", GT, true, false, {"1", "2"}, "null:int"},
    {"null:int", NE, false, true, {"1"}, "null:int"},
    {"null:int", EQ, false, false, {}, "int:0"},
    {"null:int", LT, true, false, {}, "int:1"},
    {"null:int", EQ, false, true, {}, "int:1"},
    // NULL values: unknown unless another value decides.
    {"1", EQ, false, false, {"2", "null:int"}, "null:int"},
    {"2", EQ, false, false, {"null:int", "2"}, "int:1"},
    {"1", EQ, false, true, {"2", "null:int"}, "null:int"},
    {"3", GT, true, false, {"1", "null:int"}, "null:int"},
    {"0", GT, true, false, {"1", "null:int"}, "int:0"},
    {"1", EQ, false, false, {"null:int"}, "null:int"},
    // <> ANY: some non-NULL value differs.
    {"1", NE, false, false, {"1"}, "int:0"},
    {"1", NE, false, false, {"1", "2"}, "int:1"},
    {"1", NE, false, false, {"2"}, "int:1"},
    {"1", NE, false, false, {"1", "null:int"}, "null:int"},
    {"1", NE, false, false, {"2", "null:int"}, "int:1"},
    {"1", NE, false, false, {"null:int"}, "null:int"},
    {"1", NE, false, true, {"1", "1"}, "int:1"},
    // Mismatched types compare as = does.
    {"2", EQ, false, false, {"2.0", "3.5"}, "int:1"},
    {"2.0", EQ, false, false, {"1", "2"}, "int:1"},
    {"2.5", EQ, false, false, {"1", "2"}, "int:0"},
    {"2", NE, false, false, {"2.0"}, "int:0"},
    {"-0.0", EQ, false, false, {"0.0"}, "int:1"},
    {"0.0", EQ, false, false, {"-0.0", "1.0"}, "int:1"},
    {"0.0", NE, false, false, {"-0.0", "0.0"}, "int:0"},
    {"nan", EQ, false, false, {"1.5"}, "int:1"}, // NaN compares equal to everything
    {"1.5", EQ, false, false, {"nan", "2.5"}, "int:1"},
    {"d:2000-01-31", EQ, false, false, {"ts:2000-01-31T00:00:00"}, "int:1"},
    {"d:2000-01-31", EQ, false, false, {"d:2000-01-30", "d:2000-01-31"}, "int:1"},
    {"nodate:date", EQ, false, false, {"d:2000-01-31"}, "null:int"},
    {"t:12:00:00", LT, false, false, {"t:11:00:00", "t:13:00:00"}, "int:1"},
    {"'b'", EQ, false, false, {"'a'", "'b'"}, "int:1"},
    {"'B'", EQ, false, false, {"'a'", "'b'"}, "int:0"},
    {"'b'", GT, true, false, {"'a'", "''"}, "int:1"},
};

std::string describe(const SetCase& c) {
    // Converting c.x to std::string first makes the chain join strings; adding two char pointers
    // would not compile. IN has no form of its own here and appears as a comparison with ANY.
    std::string s = std::string(c.x) + (c.not_flag ? " NOT" : "") + " " + EXPR_QUERY_SET::CmpText(c.cmp) +
                    (c.all ? " ALL" : " ANY") + " (";
    for (const std::string& r : c.rows)
        s += r + " ";
    return s + ")";
}

// Sets the inputs only. A cache from an earlier evaluation would stay, so it is meant for a node
// not yet evaluated.
void setup(EXPR_QUERY_SET* node, const SetCase& c) {
    node->expr = literal_value(c.x);
    node->cmp_type = c.cmp;
    node->all_flag = c.all;
    node->not_flag = c.not_flag;
}

TEST(SetTest, FirstEvaluationCacheAndCorrelatedWalkAgree) {
    for (const SetCase& c : kCases) {
        SubqueryDouble sub;
        set_rows(&sub, c.rows);
        EXPR_QUERY_SET node(sub.spec());
        setup(&node, c);
        EXPECT_EQ(eval_text(&node), c.want) << "first: " << describe(c);
        EXPECT_EQ(eval_text(&node), c.want) << "cached: " << describe(c);
        // Two evaluations but one run: the second was answered from the cache. This holds for the
        // cases without rows too, so an empty result counts as cached.
        EXPECT_EQ(sub.first_calls, 1) << describe(c);
        // The answer depends on the tested value, so it must not be marked as fixed for later
        // rows.
        EXPECT_FALSE(node.valid);

        SubqueryDouble corr;
        corr.correlated = true;
        set_rows(&corr, c.rows);
        EXPR_QUERY_SET walk(corr.spec());
        setup(&walk, c);
        EXPECT_EQ(eval_text(&walk), c.want) << "correlated: " << describe(c);
        EXPECT_EQ(eval_text(&walk), c.want) << "correlated again: " << describe(c);
        // A correlated subquery may give other rows for each outer row, so it runs once per
        // evaluation and leaves no cache.
        EXPECT_EQ(corr.first_calls, 2);
        EXPECT_EQ(walk.cache, nullptr);
    }
}

class CollatedSetTest : public testing::Test {
  protected:
    void SetUp() override {
        // Must come before the file is written, because the charset name is part of the file name.
        nls_set_charset("ISO8859-1");
        std::filesystem::create_directories(dir_.path() + "/nls/collate");
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete when the collation is loaded below.
        std::ofstream(dir_.path() + "/nls/collate/fold." + nls_charset_name(), std::ios::binary)
            << expr_test::case_folding_file();
        ASSERT_EQ(nls_load_collation("fold", dir_.path().c_str()), 0);
    }
    // The collation outlives the fixture unless it is unloaded. Left in place, it would make 'B'
    // equal 'b' in tests that expect a byte difference to count.
    void TearDown() override { nls_unload_collation(); }

    vrex_test::TempDir dir_{"vrex-expr"};
};

TEST_F(CollatedSetTest, EqualTextsDifferingInBytesAnswerAsTheWalk) {
    // Under the sequence 'abc' equals 'ABC' and 'AbC': two cached entries that the hash would
    // take for different values.
    const SetCase cases[] = {
        {"'abc'", EQ, false, false, {"'ABC'", "'x'"}, "int:1"},
        {"'abc'", NE, false, false, {"'ABC'", "'AbC'"}, "int:0"},
        {"'abc'", NE, false, true, {"'ABC'", "'AbC'"}, "int:1"},
        {"'abd'", NE, false, false, {"'ABC'", "'AbC'"}, "int:1"},
    };
    for (const SetCase& c : cases) {
        for (bool correlated : {false, true}) {
            SubqueryDouble sub;
            sub.correlated = correlated;
            set_rows(&sub, c.rows);
            EXPR_QUERY_SET node(sub.spec());
            setup(&node, c);
            EXPECT_EQ(eval_text(&node), c.want) << describe(c) << " correlated " << correlated;
            // The repeat takes the cached path when uncorrelated and a second run when correlated.
            EXPECT_EQ(eval_text(&node), c.want) << describe(c) << " correlated " << correlated;
        }
    }
}

TEST(SetTest, UncorrelatedAnswersLaterRowsFromTheCache) {
    SubqueryDouble sub;
    set_rows(&sub, {"1", "2", "2", "3"});
    EXPR_QUERY_SET node(sub.spec());
    const char* xs[] = {"2", "4", "null:int", "3", "1"};
    const char* want[] = {"int:1", "int:0", "null:int", "int:1", "int:1"};
    for (int i = 0; i < 5; i++) {
        // Replacing the tested expression plays the part of moving to the next outer row; the
        // cache must survive it.
        node.expr = literal_value(xs[i]);
        EXPECT_EQ(eval_text(&node), want[i]) << xs[i];
    }
    EXPECT_EQ(sub.first_calls, 1);
    // The first tested value, 2, is found at the second row, yet all four rows are read: later
    // tested values need the complete set.
    EXPECT_EQ(sub.fetches, 4);
    ASSERT_NE(node.cache, nullptr);
    EXPECT_NE(node.cache->hash, nullptr);
    // Four rows with 2 twice leave three distinct values.
    EXPECT_EQ(node.CachedValueCount(), 3);
    EXPECT_EQ(expr_test::canonical(node.GetCachedValue(0)), "int:1");
    EXPECT_EQ(expr_test::canonical(node.GetCachedValue(1)), "int:2");
    EXPECT_EQ(expr_test::canonical(node.GetCachedValue(2)), "int:3");
    // Cached values are read in sequence, 0, 1, 2, but going back to 0 is allowed at any point.
    EXPECT_EQ(expr_test::canonical(node.GetCachedValue(0)), "int:1");
    // A new execution drops the cache and runs the subquery again.
    node.Reset(nullptr);
    EXPECT_EQ(node.cache, nullptr);
    EXPECT_EQ(node.CachedValueCount(), 0);
    // The tested value is still the 1 from the last turn of the loop.
    EXPECT_EQ(eval_text(&node), "int:1");
    EXPECT_EQ(sub.first_calls, 2);
}

TEST(SetTest, CorrelatedStopsReadingOnceDecided) {
    SubqueryDouble corr;
    corr.correlated = true;
    set_rows(&corr, {"1", "2", "3"});
    EXPR_QUERY_SET node(corr.spec());
    node.expr = literal_value("1");
    EXPECT_EQ(eval_text(&node), "int:1");
    // The first row equals the tested value and settles ANY, so rows 2 and 3 are not read.
    EXPECT_EQ(corr.fetches, 1);
    node.all_flag = true;
    node.cmp_type = LT; // 1 < ALL (1, 2, 3) fails at once
    EXPECT_EQ(eval_text(&node), "int:0");
    // The counter runs on from the first evaluation: 1 < 1 fails ALL at the first row, which adds
    // one fetch.
    EXPECT_EQ(corr.fetches, 2);
}

TEST(SetTest, OptFlagAnswersTrueForEveryRowWithoutComparing) {
    SubqueryDouble sub;
    set_rows(&sub, {"5", "6"});
    EXPR_QUERY_SET node(sub.spec());
    // With the flag set and no cache yet, the first evaluation only asks whether the subquery has
    // rows. 99 is not among 5 and 6 and still gets true, and the answer is then kept as constant.
    node.opt_flag = true;
    node.expr = literal_value("99");
    EXPECT_EQ(eval_text(&node), "int:1");
    EXPECT_TRUE(node.valid);
    EXPECT_TRUE(node.IsResultConst());
    node.expr = literal_value("1");
    EXPECT_EQ(eval_text(&node), "int:1");
    EXPECT_EQ(sub.first_calls, 1);
    // The values are collected even though no row is compared with them.
    EXPECT_EQ(node.CachedValueCount(), 2);
    EXPECT_EQ(expr_test::canonical(node.GetCachedValue(0)), "int:5");

    SubqueryDouble empty;
    EXPR_QUERY_SET none(empty.spec());
    none.opt_flag = true;
    none.expr = literal_value("1");
    // The flag does not force true: without rows the answer is false.
    EXPECT_EQ(eval_text(&none), "int:0");
}

// The IN access loads the values before any row is tested; each row is then compared, since
// the path may deliver more rows than the set names. A load failure leaves no cache.
TEST(SetTest, ValuesLoadedByTheAccessPathServeEveryRowCompared) {
    SubqueryDouble sub;
    set_rows(&sub, {"5", "6", "5"});
    EXPR_QUERY_SET node(sub.spec());
    // The same flag as in the test before, but here the values are loaded before the first
    // evaluation, and that switches the node to comparing.
    node.opt_flag = true;
    node.expr = literal_value("99");
    ASSERT_EQ(node.LoadAccessValues(), 0);
    // Duplicates are dropped on loading: 5, 6, 5 leaves 5 and 6.
    ASSERT_EQ(node.CachedValueCount(), 2);
    EXPECT_EQ(expr_test::canonical(node.GetCachedValue(0)), "int:5");
    EXPECT_EQ(expr_test::canonical(node.GetCachedValue(1)), "int:6");
    EXPECT_FALSE(node.valid);
    // 99 is not in the set. Without the earlier load this evaluation would have answered true.
    EXPECT_EQ(eval_text(&node), "int:0");
    node.expr = literal_value("6");
    EXPECT_EQ(eval_text(&node), "int:1");
    // A second start of the path in the same execution reuses the values.
    ASSERT_EQ(node.LoadAccessValues(), 0);
    // One run serves both loads and both evaluations.
    EXPECT_EQ(sub.first_calls, 1);

    SubqueryDouble empty;
    EXPR_QUERY_SET none(empty.spec());
    none.opt_flag = true;
    none.expr = literal_value("1");
    ASSERT_EQ(none.LoadAccessValues(), 0);
    EXPECT_EQ(none.CachedValueCount(), 0);
    EXPECT_EQ(eval_text(&none), "int:0");

    SubqueryDouble failing;
    set_rows(&failing, {"1"});
    failing.fail_status = Q_FAILED;
    EXPR_QUERY_SET broken(failing.spec());
    broken.opt_flag = true;
    broken.expr = literal_value("1");
    // The status of the subquery is passed on unchanged.
    EXPECT_EQ(broken.LoadAccessValues(), Q_FAILED);
    EXPECT_EQ(broken.cache, nullptr);
    EXPECT_FALSE(broken.valid);
}

TEST(SetTest, OuterColumnNotLoadedIsNull) {
    SubqueryDouble corr;
    corr.correlated = true;
    // The row does contain the tested value, but with the outer columns not loaded the answer is
    // unknown and the subquery is not even started.
    corr.links_loaded = false;
    set_rows(&corr, {"1"});
    EXPR_QUERY_SET node(corr.spec());
    node.expr = literal_value("1");
    EXPECT_EQ(eval_text(&node), "null:int");
    EXPECT_EQ(corr.first_calls, 0);
}

TEST(SetTest, FailuresDropThePartialCache) {
    SubqueryDouble sub;
    set_rows(&sub, {"1"});
    sub.fail_status = Q_FAILED;
    EXPR_QUERY_SET node(sub.spec());
    node.expr = literal_value("1");
    EXPECT_EQ(node.Eval(), Q_FAILED);
    EXPECT_EQ(node.cache, nullptr);
    EXPECT_FALSE(node.valid);
    // With the failure lifted, the same node must run the subquery again. Had a partial or empty
    // cache survived, this evaluation would answer from it.
    sub.fail_status = 0;
    EXPECT_EQ(eval_text(&node), "int:1");
    // A value of another type than the cached ones cannot be compared.
    SubqueryDouble mixed;
    set_rows(&mixed, {"1", "'x'"});
    // The node is reused for the next row lists without Reset. That works because each failed
    // evaluation leaves no cache behind.
    EXPR_QUERY_SET clash(mixed.spec());
    clash.expr = literal_value("1");
    EXPECT_EQ(clash.Eval(), Q_INVEXPR);
    EXPECT_EQ(clash.cache, nullptr);
    // A Double after Int values would lose its fraction in the Int cache.
    set_rows(&mixed, {"1", "2.5"});
    EXPECT_EQ(clash.Eval(), Q_INVEXPR);
    // Int values after a Double join the Double cache exactly.
    set_rows(&mixed, {"2.5", "2"});
    // 1 is neither 2.5 nor 2. This evaluation succeeds and keeps its cache, so the tested value 2
    // below is found there as a Double.
    EXPECT_EQ(eval_text(&clash), "int:0");
    clash.expr = literal_value("2");
    EXPECT_EQ(eval_text(&clash), "int:1");
}

TEST(SetTest, DerivationChecksThePairOfTypes) {
    // The column type comes from first_info, so the pair is checked without any row being read.
    struct Case {
        const char* x;
        FieldType column;
        int cmp;
        const char* error; // null: derives as Int
    } cases[] = {
        {"1", FldType_Double, EQ, nullptr},
        {"'12'", FldType_Int, EQ, nullptr}, // the literal is read as a number
        {"'2000-01-31'", FldType_Date, LT, nullptr},
        {"'abc'", FldType_Int, EQ, "argument type clash in '=' expression"},
        {"'abc'", FldType_Date, GE, "argument type clash in '>=' expression"},
        {"1", FldType_String, NE, "argument type clash in '<>' expression"},
    };
    for (const Case& c : cases) {
        SubqueryDouble sub;
        sub.first_info.type = c.column;
        EXPR_QUERY_SET node(sub.spec());
        node.expr = literal_value(c.x);
        node.cmp_type = c.cmp;
        FieldInfo info;
        // The message buffer is global; clearing it keeps text from an earlier case out of this
        // one's result.
        q_info[0] = '\0';
        int rc = node.DeriveInfo(&info);
        if (c.error != nullptr) {
            EXPECT_EQ(rc, Q_INVEXPR) << c.x;
            EXPECT_STREQ(q_info, c.error);
        } else {
            ASSERT_EQ(rc, 0) << c.x << ": " << q_info;
            // The test itself is an Int, whatever types it compares.
            EXPECT_EQ(info.type, FldType_Int);
        }
    }
    // The derived pair makes Int rows cache as Doubles for a Double tested value.
    SubqueryDouble sub;
    sub.first_info.type = FldType_Int;
    set_rows(&sub, {"1", "2"});
    EXPR_QUERY_SET node(sub.spec());
    node.expr = literal_value("'2'");
    FieldInfo info;
    // Has to run before Eval, since it settles the common type. The text '2' is read as the number
    // 2.0, and the Int rows then match it as 1.0 and 2.0.
    ASSERT_EQ(node.DeriveInfo(&info), 0);
    EXPECT_EQ(eval_text(&node), "int:1");
}

TEST(SetTest, TextsCopiesAndTheNotFold) {
    // IN and NOT IN are printed only for equality with ANY. Equality with ALL keeps its sign, as
    // in NOT = ALL, and a code outside the known range, here 9, prints as a question mark.
    struct Case {
        int cmp;
        bool all;
        bool not_flag;
        const char* text;
    } cases[] = {
        {EQ, false, false, "7IN (SELECT)"},      {EQ, false, true, "7NOT IN (SELECT)"},
        {GE, true, false, "7>= ALL (SELECT)"},   {NE, false, false, "7<> ANY (SELECT)"},
        {EQ, true, true, "7NOT = ALL (SELECT)"}, {9, false, false, "7? ANY (SELECT)"},
    };
    SubqueryDouble sub;
    for (const Case& c : cases) {
        EXPR_QUERY_SET node(sub.spec());
        node.expr = literal_value("7");
        node.cmp_type = c.cmp;
        node.all_flag = c.all;
        node.not_flag = c.not_flag;
        EXPECT_EQ(expr_test::dump_text(&node), c.text);
    }

    // Built from a stack with a NOT above it: NOT folds into not_flag, twice back again.
    ExprStack stack;
    stack.push_back(literal_value("7"));
    stack.push_back(std::make_unique<EXPR_QUERY_SET>(sub.spec()));
    stack.push_back(std::make_unique<EXPR_UNARY_NOT>());
    // Operands lie below their operator, so building starts from the NOT on top. The root is the
    // set node itself, with no NOT node left above it.
    ExprPtr root = EXPR::BuildExpr(stack);
    ASSERT_EQ(root->ExprType(), Expr_QUERY_SET);
    EXPECT_EQ(expr_test::dump_text(root.get()), "7NOT IN (SELECT)");

    // A copy keeps the comparison and copies the tested expression, never the cache.
    auto* set = static_cast<EXPR_QUERY_SET*>(root.get());
    // Comparison and ALL are changed from what the node was built with, so a copy that fell back
    // to the initial settings would show in its text.
    set->cmp_type = GT;
    set->all_flag = true;
    set_rows(&sub, {"1"});
    ASSERT_EQ(set->Eval(), 0);
    // Set only after Eval, so that the original has both a cache and the flag when it is copied;
    // the copy must take neither.
    set->opt_flag = true;
    ExprPtr copy;
    ASSERT_EQ(root->Copy(&copy, COPY_FULL), 0);
    auto* c = static_cast<EXPR_QUERY_SET*>(copy.get());
    EXPECT_EQ(expr_test::dump_text(c), "7NOT > ALL (SELECT)");
    EXPECT_NE(c->expr.get(), set->expr.get());
    EXPECT_EQ(c->cache, nullptr);
    EXPECT_FALSE(c->opt_flag);
    EXPECT_FALSE(c->valid);
    EXPECT_FALSE(c->IsConstExpr());
}

TEST(SetTest, PlaceholderTestedValueBindsAtReset) {
    SubqueryDouble sub;
    set_rows(&sub, {"1", "2"});
    expr_test::ParamStmt stmt;
    stmt.params.push_back(literal_value("2"));
    EXPR_QUERY_SET node(sub.spec());
    auto param = std::make_unique<PARAM_VAL_ENTRY>();
    // Numbers count from 1: parameter 1 is params[0].
    param->SetParamNo(1);
    node.expr = std::move(param);
    // Unbound it is NULL: unknown over a non-empty subquery.
    EXPECT_EQ(eval_text(&node), "null:int");
    node.Reset(&stmt);
    EXPECT_EQ(eval_text(&node), "int:1");
    // Changing the parameter list is not enough by itself; the new value reaches the node at the
    // next Reset.
    stmt.params[0] = literal_value("3");
    node.Reset(&stmt);
    EXPECT_EQ(eval_text(&node), "int:0");
    // One run unbound and one after each Reset, since Reset drops the cache along with the old
    // binding.
    EXPECT_EQ(sub.first_calls, 3);
}

TEST(SetTest, BuildTraceNamesEachNode) {
    SubqueryDouble sub;
    ExprStack stack;
    stack.push_back(literal_value("7"));
    stack.push_back(std::make_unique<EXPR_QUERY_SET>(sub.spec()));
    vrex_test::TraceCapture trace("Y3");
    ExprPtr root = EXPR::BuildExpr(stack);
    EXPECT_TRUE(trace.contains("EXPR_QUERY_SET\n")) << trace.text();
    stack.push_back(std::make_unique<EXPR_QUERY>(sub.spec()));
    root = EXPR::BuildExpr(stack);
    // The line break in the searched text matters: without it the EXPR_QUERY_SET line traced
    // earlier would satisfy this check.
    EXPECT_TRUE(trace.contains("EXPR_QUERY\n")) << trace.text();
}

TEST(SetTestDeath, BrokenInvariantsPanic) {
    SubqueryDouble sub;
    set_rows(&sub, {"1", "2"});
    EXPR_QUERY_SET node(sub.spec());
    // A death check runs its statement in a child process, so the node in this process is
    // unchanged and can be used for the next check.
    EXPECT_DEATH(node.Eval(), "expr");
    EXPECT_DEATH(node.GetCachedValue(0), "cache");
    node.expr = literal_value("1");
    ASSERT_EQ(node.Eval(), 0);
    EXPECT_DEATH(node.GetCachedValue(3), "index == val_last_index \\+ 1");
    // Called outside a death check so that the read position really moves to 0; asking for 2 then
    // skips 1 and must panic.
    node.GetCachedValue(0);
    EXPECT_DEATH(node.GetCachedValue(2), "index == val_last_index \\+ 1");
    // The IN access fills the cache before any row is tested: a cache beside opt_flag is the
    // normal state, answered by comparing.
    node.opt_flag = true;
    EXPECT_EQ(eval_text(&node), "int:1");
    node.expr = literal_value("5");
    // 5 is not in the cached set. If the flag won over the cache, this would be true.
    EXPECT_EQ(eval_text(&node), "int:0");
    ExprStack empty;
    EXPECT_DEATH(node.BuildExprItem(empty), "nexpr");
}

} // namespace
