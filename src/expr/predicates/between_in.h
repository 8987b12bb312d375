// The range test x BETWEEN lo AND hi and the list test x IN (v1, ...), each with its own NOT
// flag. The bounds and list values sit in slots that accept any type; the subject is checked
// against each of them when the statement is prepared. Both answer under three-valued logic: a
// NULL subject, bound or list value makes the answer NULL unless the other values already decide
// it, and the NOT forms are the exact negations.
//
// Threads: as every node, one thread per tree.
#pragma once

#include "expr/expr_multparam.h"

class EXPR_REL_BETWEEN : public EXPR_UNARY_MULTPARAM {
  public:
    // Two empty slots: 0 the lower bound, 1 the upper bound.
    explicit EXPR_REL_BETWEEN(bool not_flag = false);

    int Copy(ExprPtr* out, uint32_t mode) override;
    int DeriveInfo(FieldInfo* info) override;
    int Apply(VAL_ENTRY* val) override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    EXPR* Negate(ExprStack& stack, EXPR* not_node) override;
    void Dump(char* buffer, int* length) override;
    // Offers the tested column of occ with this node as value, unless negated.
    bool Optimize(QueryHooks* query, IdxHdl occ) override;

    bool not_flag = false;
};

class EXPR_REL_IN : public EXPR_UNARY_MULTPARAM {
  public:
    // n empty slots, one per list value.
    explicit EXPR_REL_IN(int32_t n = 0, bool not_flag = false);

    int Copy(ExprPtr* out, uint32_t mode) override;
    int DeriveInfo(FieldInfo* info) override;
    int Apply(VAL_ENTRY* val) override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    EXPR* Negate(ExprStack& stack, EXPR* not_node) override;
    void Dump(char* buffer, int* length) override;
    // Offers the tested column of occ with this node as value, unless negated.
    bool Optimize(QueryHooks* query, IdxHdl occ) override;

    // Appends one list value in a new last slot; a null value panics "nval".
    void AddValue(ExprPtr value);

    bool not_flag = false;
    int32_t value_cursor = -1; // position of a walk over the list values; -1 when none runs
};
