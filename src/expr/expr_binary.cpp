// EXPR_BINARY: evaluation, copy and the recursive operations over two operands. Every operation
// checks that both operands exist before it asks the first, so a missing operand is found even
// where the first answer decides.
#include "expr/expr_binary.h"

#include "engine/util/panic.h"
#include "expr/values/val_entry.h"

EXPR_BINARY::~EXPR_BINARY() {
    result.reset();
}

EXPR& EXPR_BINARY::Left() {
    if (left == nullptr)
        PANIC("left");
    return *left;
}

EXPR& EXPR_BINARY::Right() {
    if (right == nullptr)
        PANIC("right");
    return *right;
}

void EXPR_BINARY::SetLeft(ExprPtr node) {
    if (node == nullptr)
        PANIC("pleft");
    left = std::move(node);
}

void EXPR_BINARY::SetRight(ExprPtr node) {
    if (node == nullptr)
        PANIC("pright");
    right = std::move(node);
}

ValPtr* EXPR_BINARY::ResultAddr() {
    return &result;
}

int EXPR_BINARY::CopyOperands(ExprPtr* out, uint32_t mode) {
    if (mode == COPY_PREPARE) {
        ExprPtr none;
        if (int rc = Left().Copy(&none, mode))
            return rc;
        return Right().Copy(&none, mode);
    }
    auto* copy = static_cast<EXPR_BINARY*>(out->get());
    int rc = Left().Copy(&copy->left, mode);
    if (rc == 0)
        rc = Right().Copy(&copy->right, mode);
    if (rc != 0)
        out->reset();
    return rc;
}

void EXPR_BINARY::Reset(ParamSource* params) {
    Left().Reset(params);
    Right().Reset(params);
    // A new execution may bind other parameters: an answer kept for constant operands is stale.
    if (result != nullptr)
        result->evaluated = false;
}

int EXPR_BINARY::Eval() {
    EXPR& l = Left();
    EXPR& r = Right();
    bool lconst = l.IsResultConst();
    bool rconst = r.IsResultConst();
    if (!lconst) {
        if (int rc = l.Eval())
            return rc;
    } else if (rconst && result != nullptr && result->evaluated) {
        return 0;
    }
    VAL_ENTRY* lval = l.Result();
    if (lval == nullptr)
        PANIC("lval");
    if (!rconst) {
        if (int rc = r.Eval())
            return rc;
    }
    VAL_ENTRY* rval = r.Result();
    if (rval == nullptr)
        PANIC("rval");
    if (int rc = Apply(resolve_param(lval), resolve_param(rval)))
        return rc;
    if (result == nullptr)
        PANIC("result");
    result->evaluated = true;
    return 0;
}

VAL_ENTRY* EXPR_BINARY::Result() {
    if (result == nullptr)
        PANIC("result");
    return result.get();
}

bool EXPR_BINARY::IsResultConst() {
    EXPR& l = Left();
    EXPR& r = Right();
    return result != nullptr && result->evaluated && l.IsResultConst() && r.IsResultConst();
}

int32_t EXPR_BINARY::ChildCount() {
    return 2;
}

EXPR* EXPR_BINARY::Child(int32_t idx) {
    EXPR& l = Left();
    EXPR& r = Right();
    return idx == 0 ? &l : &r;
}

ExprPtr EXPR_BINARY::Rewrite(EXPR*) {
    Left();
    Right();
    expr_replace(&left, left->Rewrite(this));
    expr_replace(&right, right->Rewrite(this));
    return nullptr;
}

bool EXPR_BINARY::Optimize(QueryHooks* query, IdxHdl occ) {
    // Every operand is asked, so that each can offer its candidates.
    bool l = Left().Optimize(query, occ);
    bool r = Right().Optimize(query, occ);
    return l || r;
}
