// The index-access candidates that conditions over two FROM entries offer to the recording
// optimiser, asked for each entry: the recorded operator, key column, value side, occurrences,
// flags and prefix length, and the exact trace lines of every offer and refusal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/trace_capture.h"
#include "expr/optim/occ_tree.h"
#include "expr/optim_key.h"
#include "expr/support/engine_doubles.h"

namespace {

// One condition in postfix form, asked for FROM entry occ. An empty offers list also means that
// Optimize must return false. Both lists are compared in order, so the sequence of offers and of
// trace lines counts.
struct CandidateCase {
    const char* expr;
    int occ;
    std::vector<std::string> offers; // "op key value occs flags prefix"; value "self": the node
    std::vector<std::string> trace;  // the O lines up to level 3
};

// Turns a recorded offer into one line that can be compared with the table. For t1.a = t2.b asked
// for entry 1 it gives "9 t1.a t2.b!NULL [2] 0x0 -1": operator, key column, value text, entries
// the value reads, flags and prefix length.
std::string render(const expr_test::OfferedCandidate& c, EXPR* root) {
    std::string occs;
    for (const IdxHdl& o : c.key.occs)
        occs += (occs.empty() ? "" : ",") + std::to_string(o.occ);
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%x", static_cast<unsigned>(c.key.flags));
    // The pointer is compared, not the text: "self" proves that the offer carries the very node
    // that was asked, while another value is dumped and so must still be alive here.
    return std::to_string(c.key.op) + " " + c.key.KeyName() + " " +
           (c.key.value == root ? std::string("self") : expr_test::occ_text(c.key.value)) + " [" + occs +
           "] " + flags + " " + std::to_string(c.key.prefix_len);
}

// Builds the tree, asks it once for entry c.occ and compares the return value, the recorded offers
// and the trace, each of them exactly.
void run(const CandidateCase& c, expr_test::SubqueryDouble* query, expr_test::SubqueryDouble* sub) {
    SCOPED_TRACE(std::string(c.expr) + " for occurrence " + std::to_string(c.occ));
    ExprPtr root = expr_test::occ_tree(c.expr, {}, sub->spec());
    ASSERT_NE(root, nullptr);
    // The query is shared by the cases. Offers of the previous case point into a tree that is gone
    // by now and would be counted again here.
    query->candidates.clear();
    std::string trace;
    bool offered = false;
    {
        // The block limits the capture to the Optimize call, and the text is copied out before the
        // capture ends.
        engine_test::TraceCapture capture("O3");
        offered = root->Optimize(query->spec(), IdxHdl{c.occ});
        trace = capture.text();
    }
    EXPECT_EQ(offered, !c.offers.empty());
    std::vector<std::string> got;
    for (const expr_test::OfferedCandidate& o : query->candidates) {
        EXPECT_EQ(o.occ.occ, c.occ);
        got.push_back(render(o, root.get()));
    }
    EXPECT_EQ(got, c.offers);
    std::string want;
    for (const std::string& line : c.trace)
        want += line + "\n";
    EXPECT_EQ(trace, want);
}

// Runs every case against one recording query; "subq" reads a subquery that is correlated or not.
void run_all(const std::vector<CandidateCase>& cases, bool correlated = false) {
    expr_test::SubqueryDouble query;
    expr_test::SubqueryDouble sub;
    // Matters only to cases that contain "subq"; the trees of the others never refer to sub.
    sub.correlated = correlated;
    for (const CandidateCase& c : cases)
        run(c, &query, &sub);
}

const char kNotAKey[] = " not a FIELD or FIELD != OCC or CORRELATED --> cannot optimize";

// First trace line of a node that takes up the question, such as "O2:
// EXPR_REL_EQ::Optimize(occ_idx=1)". Negated forms and null tests print a single refusal instead
// and don't use it.
std::string head(const char* cls, int occ) {
    return std::string("O2: ") + cls + "::Optimize(occ_idx=" + std::to_string(occ) + ")";
}

// The record reads as key, operator, value, so an operator with the column on its right is turned
// round: t1.a < 5 is recorded as 11 and so is 5 > t1.a, while 5 <= t1.a gives 14 just like t1.a >=
// 5. Equality stays 9 either way.
TEST(Candidates, ComparisonsOfferEitherSideWithTheMirroredOperator) {
    // An offer needs a column of the asked entry on one side and a value that doesn't read that
    // entry on the other. t1.a < t2.b + 1 therefore gives an offer for entry 1 but none for entry
    // 2, whose column sits inside a sum. Prefix length -1 stands for no prefix.
    run_all({
        {"t1.a 5 =",
         1,
         {"9 t1.a 5 [] 0x0 -1"},
         {head("EXPR_REL_EQ", 1), "O2:  Expr_REL_EQ: FIELD(\"t1.a\") == OCC <-> CONST --> OK"}},
        {"5 t1.a =",
         1,
         {"9 t1.a 5 [] 0x0 -1"},
         {head("EXPR_REL_EQ", 1), "O2:  Expr_REL_EQ: CONST <-> FIELD(\"t1.a\") == OCC --> OK"}},
        {"t1.a 5 <",
         1,
         {"11 t1.a 5 [] 0x0 -1"},
         {head("EXPR_REL_LT", 1), "O2:  Expr_REL_LT: FIELD(\"t1.a\") == OCC <-> CONST --> OK"}},
        {"5 t1.a <",
         1,
         {"13 t1.a 5 [] 0x0 -1"},
         {head("EXPR_REL_LT", 1), "O2:  Expr_REL_LT: CONST <-> FIELD(\"t1.a\") == OCC --> OK"}},
        {"5 t1.a <=",
         1,
         {"14 t1.a 5 [] 0x0 -1"},
         {head("EXPR_REL_LE", 1), "O2:  Expr_REL_LE: CONST <-> FIELD(\"t1.a\") == OCC --> OK"}},
        {"5 t1.a >",
         1,
         {"11 t1.a 5 [] 0x0 -1"},
         {head("EXPR_REL_GT", 1), "O2:  Expr_REL_GT: CONST <-> FIELD(\"t1.a\") == OCC --> OK"}},
        {"5 t1.a >=",
         1,
         {"12 t1.a 5 [] 0x0 -1"},
         {head("EXPR_REL_GE", 1), "O2:  Expr_REL_GE: CONST <-> FIELD(\"t1.a\") == OCC --> OK"}},
        {"t1.a 5 >=",
         1,
         {"14 t1.a 5 [] 0x0 -1"},
         {head("EXPR_REL_GE", 1), "O2:  Expr_REL_GE: FIELD(\"t1.a\") == OCC <-> CONST --> OK"}},
        // A join condition offers each side as key of its own entry, the other side as value.
        {"t1.a t2.b =",
         1,
         {"9 t1.a t2.b!NULL [2] 0x0 -1"},
         {head("EXPR_REL_EQ", 1), "O2:  Expr_REL_EQ: FIELD(\"t1.a\") == OCC <-> EXPR --> OK"}},
        {"t1.a t2.b =",
         2,
         {"9 t2.b t1.a!NULL [1] 0x0 -1"},
         {head("EXPR_REL_EQ", 2), "O2:  Expr_REL_EQ: EXPR <-> FIELD(\"t2.b\") == OCC --> OK"}},
        {"t1.a t2.b 1 + <",
         1,
         {"11 t1.a (t2.b!NULL + 1) [2] 0x0 -1"},
         {head("EXPR_REL_LT", 1), "O2:  Expr_REL_LT: FIELD(\"t1.a\") == OCC <-> EXPR --> OK"}},
        {"t1.a t2.b 1 + <", 2, {}, {head("EXPR_REL_LT", 2), std::string("O3:  Expr_REL_LT:") + kNotAKey}},
        {"t1.a ?1 =",
         1,
         {"9 t1.a ? [] 0x0 -1"},
         {head("EXPR_REL_EQ", 1), "O2:  Expr_REL_EQ: FIELD(\"t1.a\") == OCC <-> CONST --> OK"}},
        // An uncorrelated subquery is a value like any other.
        {"t1.a subq =",
         1,
         {"9 t1.a (SELECT) [] 0x0 -1"},
         {head("EXPR_REL_EQ", 1), "O2:  Expr_REL_EQ: FIELD(\"t1.a\") == OCC <-> CONST --> OK"}},
        // Both sides of one entry: refused in both directions.
        {"t1.a t1.b <",
         1,
         {},
         {head("EXPR_REL_LT", 1),
          "O2:  Expr_REL_LT: FIELD(\"t1.a\") == OCC <-> EXPR == OCC --> cannot optimize",
          "O2:  Expr_REL_LT: EXPR == OCC <-> FIELD(\"t1.b\") == OCC --> cannot optimize",
          std::string("O3:  Expr_REL_LT:") + kNotAKey}},
        {"t1.a 1 + t2.b =", 1, {}, {head("EXPR_REL_EQ", 1), std::string("O3:  Expr_REL_EQ:") + kNotAKey}},
        {"t2.a 5 =", 1, {}, {head("EXPR_REL_EQ", 1), std::string("O3:  Expr_REL_EQ:") + kNotAKey}},
        // Inequality and its NOT form never offer.
        {"t1.a 5 <>", 1, {}, {"O3: EXPR_REL_NE::Optimize(occ_idx=1) --> cannot optimize"}},
        {"t1.a 5 = NOT", 1, {}, {"O3: EXPR_REL_NE::Optimize(occ_idx=1) --> cannot optimize"}},
        // A computed column is offered under the name of its column reference, which has none.
        {"t1.c 5 =",
         1,
         {"9 <unknown> 5 [] 0x0 -1"},
         {head("EXPR_REL_EQ", 1), "O2:  Expr_REL_EQ: FIELD(\"<unknown>\") == OCC <-> CONST --> OK"}},
        // AND passes the question to both conditions.
        {"t1.a 5 = t2.b t1.a < AND",
         1,
         {"9 t1.a 5 [] 0x0 -1", "13 t1.a t2.b!NULL [2] 0x0 -1"},
         {head("EXPR_REL_EQ", 1), "O2:  Expr_REL_EQ: FIELD(\"t1.a\") == OCC <-> CONST --> OK",
          head("EXPR_REL_LT", 1), "O2:  Expr_REL_LT: EXPR <-> FIELD(\"t1.a\") == OCC --> OK"}},
        {"t1.a 5 = t2.b t1.a < AND",
         2,
         {"11 t2.b t1.a!NULL [1] 0x0 -1"},
         {head("EXPR_REL_EQ", 2), std::string("O3:  Expr_REL_EQ:") + kNotAKey, head("EXPR_REL_LT", 2),
          "O2:  Expr_REL_LT: FIELD(\"t2.b\") == OCC <-> EXPR --> OK"}},
    });
}

// The condition t1.a = (SELECT) is offered in the table above; with the correlated flag set the
// same text is refused.
TEST(Candidates, CorrelatedValueSidesAreRefused) {
    // Comparisons trace the correlated refusal and then the general one, BETWEEN and IN only the
    // first. One correlated slot is enough to lose the offer, even next to the constant 1.
    run_all(
        {
            {"t1.a subq =",
             1,
             {},
             {head("EXPR_REL_EQ", 1),
              "O2:  Expr_REL_EQ: FIELD(\"t1.a\") == OCC <-> EXPR CORRELATED --> cannot optimize",
              std::string("O3:  Expr_REL_EQ:") + kNotAKey}},
            {"subq t1.a <",
             1,
             {},
             {head("EXPR_REL_LT", 1),
              "O2:  Expr_REL_LT: EXPR CORRELATED <-> FIELD(\"t1.a\") == OCC --> cannot optimize",
              std::string("O3:  Expr_REL_LT:") + kNotAKey}},
            {"t1.a 1 subq BETWEEN",
             1,
             {},
             {head("EXPR_REL_BETWEEN", 1),
              "O2:  Expr_REL_BETWEEN: FIELD(\"t1.a\") == OCC <-> EXPR CORRELATED --> cannot optimize"}},
            {"t1.a 1 subq IN:2",
             1,
             {},
             {head("EXPR_REL_IN", 1),
              "O2:  Expr_REL_IN: FIELD(\"t1.a\") == OCC <-> EXPR CORRELATED --> cannot optimize"}},
        },
        true);
}

// BETWEEN and IN have several values, so the offer carries the whole node as value ("self") and
// lists the entries its slots read. For t1.a IN (t2.b, 1, t2.a) that is [2,2]: slot order, repeats
// kept, nothing for the constant.
TEST(Candidates, RangeAndListTestsOfferTheirNodeWithTheSlotsOccurrences) {
    // t1.a IN (1, t1.b) is refused for both entries, but for different reasons: for entry 1 a slot
    // reads the same entry, for entry 2 the operand is not its column. The traces keep the two
    // apart.
    run_all({
        {"t1.a 1 10 BETWEEN",
         1,
         {"89 t1.a self [] 0x0 -1"},
         {head("EXPR_REL_BETWEEN", 1), "O2:  Expr_REL_BETWEEN: CONST <-> FIELD(\"t1.a\") == OCC --> OK"}},
        {"t1.a 1 10 NOTBETWEEN",
         1,
         {},
         {"O2: NOT EXPR_REL_BETWEEN::Optimize(occ_idx=1) --> cannot optimize"}},
        {"t1.a t1.b 10 BETWEEN",
         1,
         {},
         {head("EXPR_REL_BETWEEN", 1),
          "O2:  Expr_REL_BETWEEN: FIELD(\"t1.a\") == OCC <-> EXPR == OCC --> cannot optimize"}},
        {"t1.a t2.b 10 BETWEEN",
         1,
         {"89 t1.a self [2] 0x0 -1"},
         {head("EXPR_REL_BETWEEN", 1), "O2:  Expr_REL_BETWEEN: EXPR <-> FIELD(\"t1.a\") == OCC --> OK"}},
        {"5 1 10 BETWEEN",
         1,
         {},
         {head("EXPR_REL_BETWEEN", 1), std::string("O3:  Expr_REL_BETWEEN:") + kNotAKey}},
        {"t2.a 1 10 BETWEEN",
         1,
         {},
         {head("EXPR_REL_BETWEEN", 1), std::string("O3:  Expr_REL_BETWEEN:") + kNotAKey}},
        {"t1.a 1 2 3 IN:3",
         1,
         {"90 t1.a self [] 0x0 -1"},
         {head("EXPR_REL_IN", 1), "O2:  Expr_REL_IN: CONST <-> FIELD(\"t1.a\") == OCC --> OK"}},
        {"t1.a 1 2 NOTIN:2", 1, {}, {"O2: NOT EXPR_REL_IN::Optimize(occ_idx=1) --> cannot optimize"}},
        {"t1.a t2.b 1 t2.a IN:3",
         1,
         {"90 t1.a self [2,2] 0x0 -1"},
         {head("EXPR_REL_IN", 1), "O2:  Expr_REL_IN: EXPR <-> FIELD(\"t1.a\") == OCC --> OK"}},
        {"t1.a 1 t1.b IN:2",
         1,
         {},
         {head("EXPR_REL_IN", 1),
          "O2:  Expr_REL_IN: FIELD(\"t1.a\") == OCC <-> EXPR == OCC --> cannot optimize"}},
        {"t1.a 1 t1.b IN:2", 2, {}, {head("EXPR_REL_IN", 2), std::string("O3:  Expr_REL_IN:") + kNotAKey}},
    });
}

// The pattern plays no part in the offer: '%x' and an unbound ?1 give the same record as 'x%', so
// an offer doesn't say that the pattern has a fixed beginning.
TEST(Candidates, PatternMatchesOfferTheirNodeWhateverThePattern) {
    run_all({
        {"t1.s 'x%' LIKE",
         1,
         {"88 t1.s self [] 0x0 -1"},
         {head("EXPR_REL_LIKE", 1), "O2:  Expr_REL_LIKE: FIELD(\"t1.s\") == OCC <-> CONST --> OK"}},
        {"t1.s '%x' LIKE",
         1,
         {"88 t1.s self [] 0x0 -1"},
         {head("EXPR_REL_LIKE", 1), "O2:  Expr_REL_LIKE: FIELD(\"t1.s\") == OCC <-> CONST --> OK"}},
        {"t1.s ?1 LIKE",
         1,
         {"88 t1.s self [] 0x0 -1"},
         {head("EXPR_REL_LIKE", 1), "O2:  Expr_REL_LIKE: FIELD(\"t1.s\") == OCC <-> CONST --> OK"}},
        {"t1.s UCASE 'X%' LIKE",
         1,
         {"88 t1.s self [] 0x12 -1"},
         {head("EXPR_REL_LIKE", 1), "O2:  Expr_REL_LIKE: FIELD(\"t1.s\") == OCC <-> CONST --> OK"}},
        {"t1.s 'x%' NOTLIKE", 1, {}, {"O2: NOT EXPR_REL_LIKE::Optimize(occ_idx=1) --> cannot optimize"}},
        {"t2.s 'x%' LIKE",
         1,
         {},
         {head("EXPR_REL_LIKE", 1), "O3:  Expr_REL_LIKE: not a FIELD or FIELD != OCC --> cannot optimize"}},
        {"t1.s 'x' & 'x%' LIKE",
         1,
         {},
         {head("EXPR_REL_LIKE", 1), "O3:  Expr_REL_LIKE: not a FIELD or FIELD != OCC --> cannot optimize"}},
    });
}

// A function around the column is recorded rather than refused as long as the key is still the
// column or its beginning. 'ABC' < LEFT(t1.s, 3) gives operator 13 for the swapped sides, flags
// 0xa and prefix length 3.
TEST(Candidates, KeyWrappersReachTheRecord) {
    // SUBSTRING from position 2 is no prefix, and LEFT with length 0 is refused as well. LCASE
    // leaves the same flags 0x12 as UCASE, so the record doesn't tell which way the case was
    // folded.
    run_all({
        {"t1.s UCASE 'SMITH' =",
         1,
         {"9 t1.s 'SMITH' [] 0x12 -1"},
         {head("EXPR_REL_EQ", 1), "O2:  Expr_REL_EQ: FIELD(\"t1.s\") == OCC <-> CONST --> OK"}},
        {"'ABC' t1.s 3 LEFT <",
         1,
         {"13 t1.s 'ABC' [] 0xa 3"},
         {head("EXPR_REL_LT", 1), "O2:  Expr_REL_LT: CONST <-> FIELD(\"t1.s\") == OCC --> OK"}},
        {"t1.s 2 3 SUBSTRING 'BC' =",
         1,
         {},
         {head("EXPR_REL_EQ", 1), std::string("O3:  Expr_REL_EQ:") + kNotAKey}},
        {"t1.s 0 LEFT '' =", 1, {}, {head("EXPR_REL_EQ", 1), std::string("O3:  Expr_REL_EQ:") + kNotAKey}},
        {"t1.s LCASE 'a' 'b' IN:2",
         1,
         {"90 t1.s self [] 0x12 -1"},
         {head("EXPR_REL_IN", 1), "O2:  Expr_REL_IN: CONST <-> FIELD(\"t1.s\") == OCC --> OK"}},
    });
}

// A subquery as the whole condition answers without any trace line, so its expected text is empty;
// the null tests refuse with one line at level 3.
TEST(Candidates, NullTestsAndSubqueriesNeverOffer) {
    run_all({
        {"subq", 1, {}, {}},
        {"t1.a ISNULL", 1, {}, {"O3: EXPR_UNARY_ISNULL::Optimize(occ_idx=1) --> cannot optimize"}},
        {"t1.a ISNOTNULL", 1, {}, {"O3: EXPR_UNARY_NOT_ISNULL::Optimize(occ_idx=1) --> cannot optimize"}},
    });
}

TEST(CandidatesDeathTest, WithoutAQuerySpecificationOptimizePanics) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Nodes that refuse every offer, such as <> and ISNULL, are listed too: they must check the
    // query specification before they answer.
    for (const char* text :
         {"t1.a 5 =", "t1.a 5 <>", "t1.a 1 2 BETWEEN", "t1.a 1 IN:1", "t1.s 'a%' LIKE", "t1.a ISNULL"}) {
        ExprPtr root = expr_test::occ_tree(text);
        EXPECT_DEATH(root->Optimize(nullptr, IdxHdl{1}), "select") << text;
    }
}

} // namespace

namespace {

// Two equalities, one with the column on the right, and a written one-value list end as one IN
// node, so the optimiser gets a single offer instead of three.
TEST(Candidates, EqualitiesJoinedByOrArriveAsOneListAfterTheRewrite) {
    expr_test::SubqueryDouble query;
    ExprPtr root = expr_test::occ_tree("t1.a 1 = 2 t1.a = OR t1.a t2.b IN:1 OR");
    ASSERT_NE(root, nullptr);
    // The root's address is passed because the rewrite replaces the OR node at the top. Comparing
    // with root.get() afterwards needs the new node, or "self" would not match.
    EXPR::RewriteRoot(&root);
    engine_test::TraceCapture capture("O3");
    EXPECT_TRUE(root->Optimize(query.spec(), IdxHdl{1}));
    ASSERT_EQ(query.candidates.size(), 1u);
    // Only t2.b adds an entry; the constants 1 and 2 add none, hence [2].
    EXPECT_EQ(render(query.candidates[0], root.get()), "90 t1.a self [2] 0x0 -1");
    EXPECT_EQ(capture.text(),
              head("EXPR_REL_IN", 1) + "\nO2:  Expr_REL_IN: EXPR <-> FIELD(\"t1.a\") == OCC --> OK\n");
}

} // namespace
