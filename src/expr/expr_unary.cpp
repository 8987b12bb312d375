// EXPR_UNARY: evaluation, copy and the recursive operations over one operand.
#include "expr/expr_unary.h"

#include "engine/util/panic.h"
#include "expr/values/val_entry.h"

EXPR_UNARY::~EXPR_UNARY() {
    result.reset();
}

ValPtr* EXPR_UNARY::ResultAddr() {
    return &result;
}

int EXPR_UNARY::CopyOperand(ExprPtr* out, uint32_t mode) {
    // An absent operand copies as absent: the new node keeps its null expr and the copy succeeds.
    if (expr == nullptr)
        return 0;
    // CopyAs passes a null out for this pass, which makes no nodes and only walks down so that the
    // columns below forget their last copy.
    if (mode == COPY_PREPARE) {
        ExprPtr none;
        return expr->Copy(&none, mode);
    }
    // The operand's copy goes straight into the new node's own slot, so dropping the node on
    // failure drops whatever was copied with it.
    int rc = expr->Copy(&static_cast<EXPR_UNARY*>(out->get())->expr, mode);
    if (rc != 0)
        out->reset();
    return rc;
}

void EXPR_UNARY::Reset(ParamSource* params) {
    if (expr)
        expr->Reset(params);
    // A new execution may bind other parameters: an answer kept for constant operands is stale.
    if (result != nullptr)
        result->evaluated = false;
}

int EXPR_UNARY::Eval() {
    if (expr == nullptr)
        PANIC("expr");
    // The kept answer stands until Reset clears its evaluated mark, so Apply runs once per
    // execution over a constant operand.
    if (IsResultConst()) {
        if (result == nullptr)
            PANIC("result");
        return 0;
    }
    VAL_ENTRY* val = nullptr;
    if (int rc = EvalOperand(&val))
        return rc;
    return ApplyOperand(val);
}

int EXPR_UNARY::EvalOperand(VAL_ENTRY** val) {
    if (expr == nullptr)
        PANIC("expr");
    if (!expr->IsResultConst()) {
        if (int rc = expr->Eval())
            return rc;
    }
    VAL_ENTRY* v = expr->Result();
    if (v == nullptr)
        PANIC("tval");
    *val = resolve_param(v);
    return 0;
}

int EXPR_UNARY::ApplyOperand(VAL_ENTRY* val) {
    if (int rc = Apply(val))
        return rc;
    if (result == nullptr)
        PANIC("result");
    // Set only after Apply succeeds, because IsResultConst takes this mark as proof that the
    // result can be reused.
    result->evaluated = true;
    return 0;
}

VAL_ENTRY* EXPR_UNARY::Result() {
    if (result == nullptr)
        PANIC("result");
    return result.get();
}

int EXPR_UNARY::DeriveInfo(FieldInfo* info) {
    if (info == nullptr)
        PANIC("info");
    if (expr == nullptr)
        PANIC("expr");
    return expr->Info(info);
}

bool EXPR_UNARY::IsResultConst() {
    return result != nullptr && result->evaluated && expr != nullptr && expr->IsResultConst();
}

int32_t EXPR_UNARY::ChildCount() {
    return 1;
}

EXPR* EXPR_UNARY::Child(int32_t) {
    return expr.get();
}

ExprPtr EXPR_UNARY::Rewrite(EXPR*) {
    if (expr)
        expr_replace(&expr, expr->Rewrite(this));
    // Null tells the parent to keep this node; only the operand may have been exchanged.
    return nullptr;
}

bool EXPR_UNARY::Optimize(QueryHooks* query, IdxHdl occ) {
    return expr != nullptr && expr->Optimize(query, occ);
}
