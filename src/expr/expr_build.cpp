// Building a tree from the parser's postfix node stack, and the operand builds of the one- and
// two-operand nodes. A malformed stack is a fault of the parser, which checks argument counts
// and grammar before it pushes, so it ends in a panic.
#include "common/gdebug.h"
#include "engine/util/panic.h"
#include "expr/build_trace.h"
#include "expr/dump_text.h"
#include "expr/expr_binary.h"
#include "expr/expr_unary.h"
#include "expr/values/val_entry.h"

ExprPtr EXPR::BuildExpr(ExprStack& stack) {
    gdebug_printf('Y', 3, "EXPR::BuildExpr()");
    build_depth_set(0);
    ExprPtr root = PopExprItem(stack);
    if (!stack.empty())
        PANIC("stack.empty()");
    return root;
}

ExprPtr EXPR::PopExprItem(ExprStack& stack) {
    if (stack.empty())
        return nullptr;
    ExprPtr node = std::move(stack.back());
    stack.pop_back();
    if (node == nullptr)
        return nullptr;
    // A folded NOT answers the node that replaces it, already taken off the stack.
    if (EXPR* folded = node->FoldNot(stack))
        node.reset(folded);
    build_depth_set(build_depth() + 1);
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
