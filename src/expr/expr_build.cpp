// Building a tree from the parser's postfix node stack, and the operand builds of the one- and
// two-operand nodes. A malformed stack is a fault of the parser, which checks argument counts
// and grammar before it pushes, so it ends in a panic.
//
// The build recurses once per level, as every later walk does, so it stops at the depth its caller
// allows: from there on each operand asked for is a stand-in leaf, the nodes built so far complete
// with those, and the whole is thrown away with the rest of the stack, which holds unbuilt nodes
// only (each freed without recursion).
#include <algorithm>

#include "common/gdebug.h"
#include "engine/util/panic.h"
#include "expr/build_trace.h"
#include "expr/dump_text.h"
#include "expr/expr_binary.h"
#include "expr/expr_unary.h"
#include "expr/values/val_entry.h"
#include "expr/values/val_setup.h"

namespace {

// The build in progress (one at a time, like the depth counter): its depth bound, the deepest
// level built, and whether the bound was met.
struct BuildBound {
    int max_depth = INT_MAX;
    int deepest = 0;
    bool cut = false;
};

BuildBound g_bound;

ExprPtr stand_in_leaf() {
    ValPtr leaf;
    if (SetupINT_VAL(&leaf) != 0)
        PANIC("stand_in");
    return leaf;
}

} // namespace

ExprPtr EXPR::BuildExpr(ExprStack& stack, int max_depth, int* depth) {
    gdebug_printf('Y', 3, "EXPR::BuildExpr()");
    build_depth_set(0);
    g_bound = BuildBound{max_depth, 0, false};
    ExprPtr root = PopExprItem(stack);
    const BuildBound done = g_bound;
    g_bound = BuildBound{};
    if (depth != nullptr)
        *depth = done.deepest;
    if (done.cut) {
        gdebug_printf('Y', 2, "EXPR::BuildExpr(): deeper than %d levels", max_depth);
        root.reset();
        stack.clear();
        return nullptr;
    }
    if (!stack.empty())
        PANIC("stack.empty()");
    return root;
}

ExprPtr EXPR::PopExprItem(ExprStack& stack) {
    if (g_bound.cut)
        return stand_in_leaf();
    if (stack.empty())
        return nullptr;
    if (build_depth() >= g_bound.max_depth) {
        g_bound.cut = true;
        g_bound.deepest = g_bound.max_depth + 1;
        return stand_in_leaf();
    }
    ExprPtr node = std::move(stack.back());
    stack.pop_back();
    if (node == nullptr)
        return nullptr;
    // A folded NOT answers the node that replaces it, already taken off the stack.
    if (EXPR* folded = node->FoldNot(stack))
        node.reset(folded);
    build_depth_set(build_depth() + 1);
    g_bound.deepest = std::max(g_bound.deepest, build_depth());
    EXPR* built = node->BuildExprItem(stack);
    if (built == nullptr)
        PANIC("expr");
    build_depth_set(build_depth() - 1);
    if (built != node.get()) {
        // A node that stands in the tree through another one (a column through its link) keeps
        // its own lifetime.
        (void)node.release();
        return ExprPtr(built);
    }
    return node;
}

int EXPR_BINARY::DeriveOperands(FieldInfo* linfo, FieldInfo* rinfo) {
    if (left == nullptr)
        PANIC("Left()");
    if (right == nullptr)
        PANIC("Right()");
    if (int rc = left->Info(linfo))
        return rc;
    return right->Info(rinfo);
}

EXPR* EXPR_BINARY::BuildOperands(ExprStack& stack, const char* name) {
    gdebug_printf('Y', 3, "%s%s", BuildTracePrefix(), name);
    ExprPtr r = PopExprItem(stack);
    if (r == nullptr)
        PANIC("nexpr");
    right = std::move(r);
    ExprPtr l = PopExprItem(stack);
    if (l == nullptr)
        PANIC("nexpr");
    left = std::move(l);
    return this;
}

void EXPR_BINARY::DumpInfix(char* buffer, int* length, const char* op) {
    if (left == nullptr)
        PANIC("Left()");
    if (right == nullptr)
        PANIC("Right()");
    dump_append(buffer, length, "(");
    left->Dump(buffer, length);
    dump_append(buffer, length, " %s ", op);
    right->Dump(buffer, length);
    dump_append(buffer, length, ")");
}

EXPR* EXPR_UNARY::BuildOperand(ExprStack& stack, const char* name) {
    gdebug_printf('Y', 3, "%s%s", BuildTracePrefix(), name);
    ExprPtr e = PopExprItem(stack);
    if (e == nullptr)
        PANIC("nexpr");
    expr = std::move(e);
    return this;
}

void EXPR_UNARY::DumpPrefix(char* buffer, int* length, const char* prefix) {
    if (expr == nullptr)
        PANIC("Expr()");
    dump_append(buffer, length, "%s", prefix);
    expr->Dump(buffer, length);
}
