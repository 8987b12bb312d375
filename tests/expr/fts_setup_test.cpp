// Collecting full-text conditions over trees built from node stacks: list order, how each
// condition joins the ones before it, NOT carried into the conditions, and the reason of each
// refusal. The leaf answers as a MATCHES condition does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expr/dump_text.h"
#include "expr/expr_logical.h"
#include "expr/expr_multparam.h"
#include "expr/field_value.h"
#include "expr/fts_setup.h"
#include "expr/harness/case_file.h"
#include "expr/harness/literal.h"
#include "expr/harness/ops.h"

namespace {

// A full-text condition: listed where one may stand, refused elsewhere; never evaluated here.
class FtsLeaf : public EXPR, public FtsCondition {
  public:
    explicit FtsLeaf(std::string name) : EXPR(Expr_FTS), name(std::move(name)) {}

    int Copy(ExprPtr*, uint32_t) override { return Unexpected(); }
    void Reset(ParamSource*) override { Unexpected(); }
    int Eval() override { return Unexpected(); }
    VAL_ENTRY* Result() override {
        Unexpected();
        return nullptr;
    }
    int DeriveInfo(FieldInfo*) override { return Unexpected(); }
    bool SetupFtsList(FtsList& list, FtsSetupState* state) override {
        if (state->context != FtsContext_Free)
            return false;
        list.push_back(this);
        negated = state->negated;
        return true;
    }
    void Dump(char* buffer, int* length) override { dump_append(buffer, length, name.c_str()); }

    std::string name;

  private:
    int Unexpected() {
        ADD_FAILURE() << name << ": the walk must not evaluate or copy";
        return -1;
    }
};

// A function of an operand and one slot.
class FtsFunc : public EXPR_UNARY_MULTPARAM {
  public:
    FtsFunc() : EXPR_UNARY_MULTPARAM(Expr_UNARY_NEG, 1) { SetParamType(0, PARAM::Type_Any); }
    int Copy(ExprPtr*, uint32_t) override { return -1; }
    EXPR* BuildExprItem(ExprStack& stack) override { return BuildSlots(stack, "F"); }
    void Dump(char* buffer, int* length) override { dump_append(buffer, length, "F"); }
};

// A node stack of postfix tokens: M<n> a full-text leaf, C<n> a computed column over leaf M<n>,
// S a stored column, F a function of two arguments, literals and the operators of the case
// tables.
ExprStack stack_of(const std::string& text) {
    std::vector<std::string> tokens;
    std::string err;
    EXPECT_TRUE(expr_test::tokenize(text, &tokens, &err)) << err;
    ExprStack stack;
    for (const std::string& t : tokens) {
        if (t[0] == 'M') {
            stack.push_back(std::make_unique<FtsLeaf>(t));
        } else if (t[0] == 'C') {
            auto col = std::make_unique<FIELD_VALUE>();
            col->SetExpr(new FtsLeaf("M" + t.substr(1)), false);
            stack.push_back(std::move(col));
        } else if (t == "S") {
            stack.push_back(std::make_unique<FIELD_VALUE>());
        } else if (t == "F") {
            stack.push_back(std::make_unique<FtsFunc>());
        } else if (expr_test::looks_like_literal(t)) {
            ValPtr v;
            EXPECT_TRUE(expr_test::parse_literal(t, &v, &err)) << err;
            stack.push_back(std::move(v));
        } else {
            const expr_test::OpEntry* op = expr_test::find_op(t);
            EXPECT_TRUE(op != nullptr && op->make != nullptr) << t;
            stack.push_back(op->make(*op, ""));
        }
    }
    return stack;
}

// The list as the search text would join it: "M1, OR M2, AND NOT M3".
std::string listed(const FtsList& list) {
    std::string out;
    for (FtsCondition* c : list) {
        if (!out.empty())
            out += ", ";
        if (c->condition == Expr_COND_AND)
            out += "AND ";
        else if (c->condition == Expr_COND_OR)
            out += "OR ";
        else if (c->condition != Expr_NONE)
            out += "?" + std::to_string(c->condition) + " ";
        if (c->negated)
            out += "NOT ";
        out += static_cast<FtsLeaf*>(c)->name;
    }
    return out;
}

struct WalkCase {
    const char* stack;
    bool ok;
    const char* list; // the list after the walk
    int32_t context;  // the context after the walk
    bool or_group;    // the state's or_group after a walk that answered true
};

TEST(FtsSetup, ListsJoinsAndRefusals) {
    const WalkCase kCases[] = {
        // Alone, with ordinary conditions, and without any.
        {"M1", true, "M1", FtsContext_Free, false},
        {"1 2 AND", true, "", FtsContext_Free, false},
        {"M1 1 AND", true, "M1", FtsContext_Free, false},
        {"1 M1 AND", true, "M1", FtsContext_Free, false},
        {"1 2 + M1 AND", true, "M1", FtsContext_Free, false},
        // AND and OR chains; a side of OR'ed conditions is moved in front.
        {"M1 M2 AND M3 AND", true, "M1, AND M2, AND M3", FtsContext_Free, false},
        {"M1 M2 OR M3 AND", true, "M1, OR M2, AND M3", FtsContext_Free, true},
        {"M1 M2 M3 OR AND", true, "M2, OR M3, AND M1", FtsContext_Free, true},
        {"M1 M2 AND M3 M4 OR AND", true, "M3, OR M4, AND M1, AND M2", FtsContext_Free, true},
        {"M1 M2 AND M3 OR", true, "M1, AND M2, OR M3", FtsContext_Free, true},
        {"M1 M2 OR 1 AND", true, "M1, OR M2", FtsContext_Free, true},
        // Combinations the search text cannot express.
        {"M1 M2 OR M3 M4 OR AND", false, "M1, OR M2, M3, OR M4", FtsContext_NoCombine, false},
        {"M1 M2 OR 1 AND M3 M4 OR AND", false, "M1, OR M2, M3, OR M4", FtsContext_NoCombine, false},
        {"M1 1 OR", false, "M1", FtsContext_NoCombine, false},
        {"1 M1 OR", false, "M1", FtsContext_NoCombine, false},
        {"1 2 OR M1 AND", true, "M1", FtsContext_Free, false},
        // NOT is carried into the conditions; two NOTs cancel while the tree is built.
        {"M1 NOT", true, "NOT M1", FtsContext_Free, false},
        {"M1 NOT NOT", true, "M1", FtsContext_Free, false},
        {"M1 NOT NOT NOT", true, "NOT M1", FtsContext_Free, false},
        // Under NOT the joins swap (De Morgan): NOT (a AND b) lists NOT a OR NOT b.
        {"M1 M2 AND NOT", true, "NOT M1, OR NOT M2", FtsContext_Free, true},
        {"M1 M2 OR NOT", true, "NOT M1, AND NOT M2", FtsContext_Free, false},
        {"M1 NOT M2 OR M3 AND", true, "NOT M1, OR M2, AND M3", FtsContext_Free, true},
        {"M1 M2 NOT OR NOT M3 AND", true, "NOT M1, AND M2, AND M3", FtsContext_Free, false},
        {"M1 M2 AND M3 OR NOT", true, "NOT M1, OR NOT M2, AND NOT M3", FtsContext_Free, true},
        // NOT (a OR x) is NOT a AND NOT x: the row test keeps x; NOT (a AND x) cannot be served.
        {"M1 1 OR NOT", true, "NOT M1", FtsContext_Free, false},
        {"M1 1 AND NOT", false, "NOT M1", FtsContext_NoCombine, false},
        // Inside any other node a condition cannot be served.
        {"M1 1 +", false, "", FtsContext_Operand, false},
        {"1 M1 +", false, "", FtsContext_Operand, false},
        {"M1 M2 XOR", false, "", FtsContext_Operand, false},
        {"M1 u-", false, "", FtsContext_Operand, false},
        {"M1 'a' &", false, "", FtsContext_Operand, false},
        {"M1 1 F", false, "", FtsContext_Operand, false},
        {"1 M1 F", false, "", FtsContext_Operand, false},
        {"M2 M1 1 + AND", false, "M2", FtsContext_Operand, false},
        {"M2 M1 NOT 1 + AND", false, "M2", FtsContext_Operand, false},
        {"1 2 F M1 AND", true, "M1", FtsContext_Free, false},
        // Columns: a computed one over a condition is an operand; a stored one adds nothing.
        {"C1", false, "", FtsContext_Operand, false},
        {"M2 C1 AND", false, "M2", FtsContext_Operand, false},
        {"S M1 AND", true, "M1", FtsContext_Free, false},
    };
    for (const WalkCase& c : kCases) {
        ExprStack stack = stack_of(c.stack);
        ExprPtr root = EXPR::BuildExpr(stack);
        ASSERT_NE(root, nullptr) << c.stack;
        FtsList list;
        FtsSetupState state;
        EXPECT_EQ(root->SetupFtsList(list, &state), c.ok) << c.stack;
        EXPECT_EQ(listed(list), c.list) << c.stack;
        EXPECT_EQ(state.context, c.context) << c.stack;
        if (c.ok) {
            EXPECT_FALSE(state.negated) << c.stack;
            EXPECT_EQ(state.or_group, c.or_group) << c.stack;
        }
    }
}

// A condition already under NOT when the walk starts keeps that, and the state comes back.
TEST(FtsSetup, CallerStateIsRestored) {
    ExprStack stack = stack_of("M1 M2 NOT AND");
    ExprPtr root = EXPR::BuildExpr(stack);
    FtsList list;
    FtsSetupState state;
    state.negated = true;
    ASSERT_TRUE(root->SetupFtsList(list, &state));
    EXPECT_EQ(listed(list), "NOT M1, OR M2");
    EXPECT_TRUE(state.negated);
    EXPECT_EQ(state.context, FtsContext_Free);
}

// The walk leaves the tree as it was: a second walk lists the same conditions.
TEST(FtsSetup, TreeUnchanged) {
    ExprStack stack = stack_of("M1 M2 M3 OR AND");
    ExprPtr root = EXPR::BuildExpr(stack);
    int before = 0;
    root->Dump(nullptr, &before);
    for (int i = 0; i < 2; i++) {
        FtsList list;
        FtsSetupState state;
        ASSERT_TRUE(root->SetupFtsList(list, &state));
        EXPECT_EQ(listed(list), "M2, OR M3, AND M1");
    }
    int after = 0;
    root->Dump(nullptr, &after);
    EXPECT_EQ(before, after);
}

// A weak link no longer reaches the column's expression: nothing to collect, nothing refused.
TEST(FtsSetup, WeakLinkAddsNothing) {
    auto* col = new FIELD_VALUE();
    col->SetExpr(new FtsLeaf("M1"), false);
    ExprStack none;
    ExprPtr link(col->BuildExprItem(none));
    col->WeakenLinks();
    FtsList list;
    FtsSetupState state;
    EXPECT_TRUE(link->SetupFtsList(list, &state));
    EXPECT_TRUE(list.empty());
    link.reset();
    col->ReleaseUnlinked();
}

TEST(FtsSetupDeathTest, MissingOperandsPanic) {
    EXPECT_DEATH(
        {
            EXPR_COND_AND node;
            node.SetLeft(std::make_unique<FtsLeaf>("M1"));
            FtsList list;
            FtsSetupState state;
            node.SetupFtsList(list, &state);
        },
        "right");
    EXPECT_DEATH(
        {
            EXPR_COND_OR node;
            FtsList list;
            FtsSetupState state;
            node.SetupFtsList(list, &state);
        },
        "left");
    EXPECT_DEATH(
        {
            FIELD_VALUE col;
            FtsList list;
            FtsSetupState state;
            col.SetupFtsList(list, &state);
        },
        "expr");
}

} // namespace
