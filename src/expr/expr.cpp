// The default bodies of the node operations, the type-code names and the root rewrite.
#include "expr/expr.h"

#include "engine/util/panic.h"
#include "expr/values/val_entry.h"

// Supplies the answers a node gives when its class overrides nothing: false, null, itself, or a
// panic for the result address. RewriteRoot applies the shared replacement step to the root, which
// has no parent node to do it.
EXPR::~EXPR() = default;

ValPtr* EXPR::ResultAddr() {
    PANIC("EXPR::ResultAddr() base class method not implemented");
}

bool EXPR::AcceptsResultType() {
    return false;
}

bool EXPR::IsResultConst() {
    return false;
}

ExprPtr EXPR::Rewrite(EXPR*) {
    return nullptr;
}

bool EXPR::Optimize(QueryHooks*, IdxHdl) {
    return false;
}

bool EXPR::GetKeyInfo(OptimKeyInfo*, IdxHdl) {
    return false;
}

EXPR* EXPR::BuildExprItem(ExprStack&) {
    return this;
}

EXPR* EXPR::FoldNot(ExprStack&) {
    return nullptr;
}

EXPR* EXPR::Negate(ExprStack&, EXPR*) {
    return nullptr;
}

const char* EXPR::ExprTypeVerbose(const EXPR* node) {
    const char* name = node ? expr_code_name(node->meta.expr_type) : nullptr;
    if (name == nullptr)
        PANIC("EXPR::ExprTypeVerbose invalid type");
    return name;
}

void EXPR::RewriteRoot(ExprPtr* root) {
    if (root == nullptr)
        PANIC("root");
    if (*root == nullptr)
        return;
    expr_replace(root, (*root)->Rewrite(nullptr));
}

// A null replacement keeps the node; otherwise the move assignment deletes the old node, so
// pointers to it become invalid.
void expr_replace(ExprPtr* slot, ExprPtr replacement) {
    if (replacement != nullptr)
        *slot = std::move(replacement);
}
