// The NULL test x IS NULL and x IS NOT NULL (one node with a NOT flag). A date holding the no-date
// value counts as NULL. While the column the operand reads is not loaded for the current row,
// the answer is NULL: not yet known.
//
// Threads: as every node, one thread per tree.
#pragma once

#include "expr/expr_unary.h"

class EXPR_UNARY_ISNULL : public EXPR_UNARY {
  public:
    explicit EXPR_UNARY_ISNULL(bool not_flag = false) : EXPR_UNARY(Expr_UNARY_ISNULL), not_flag(not_flag) {}

    int Copy(ExprPtr* out, uint32_t mode) override;
    // The operand's type is derived (any type will do); the result is an Int.
    int DeriveInfo(FieldInfo* info) override;
    int Apply(VAL_ENTRY* val) override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    EXPR* Negate(ExprStack& stack, EXPR* not_node) override;
    void Dump(char* buffer, int* length) override;
    // A NULL test is never an index key.
    bool Optimize(QueryHooks* query, IdxHdl occ) override;

    bool not_flag = false;
};
