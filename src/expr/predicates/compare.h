// The six comparison nodes = <> < <= > >= over two operands. They yield an Int truth value under
// three-valued logic (1, 0 or NULL); <> yields the three-way answer itself (-1, 0 or 1), which
// every consumer of a truth value reads as true when nonzero. A string literal compared with a
// number or a date is converted once, when the statement is prepared. A NOT standing over a
// comparison is folded into the complementary operator while the tree is built.
//
// Threads: as every node, one thread per tree.
#pragma once

#include "expr/expr_binary.h"
#include "expr/values/val_entry.h"

// What distinguishes the six operators: one record per type code Expr_REL_EQ .. Expr_REL_GE.
struct RelOpInfo {
    uint16_t code;
    const char* class_name; // the build trace and optimiser trace name
    const char* text;       // the operator as written in SQL
    uint16_t complement;    // the operator that answers NOT (a op b)
    uint16_t mirrored;      // the operator of b op' a that means a op b
};

// The record of a comparison code; a code outside Expr_REL_EQ .. Expr_REL_GE panics
// "invalid op-code".
const RelOpInfo& rel_op_info(uint16_t code);

class EXPR_BINARY_REL : public EXPR_BINARY {
  public:
    int DeriveInfo(FieldInfo* info) override;
    int Apply(VAL_ENTRY* lval, VAL_ENTRY* rval) override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    // NOT (a op b) becomes a op' b: this node, on top of the stack, is replaced by a new node of
    // the complementary class, which the caller then owns.
    EXPR* Negate(ExprStack& stack, EXPR* not_node) override;
    void Dump(char* buffer, int* length) override;
    // Offers a column of occ compared with a value as an index key.
    bool Optimize(QueryHooks* query, IdxHdl occ) override;

  protected:
    explicit EXPR_BINARY_REL(uint16_t code) : EXPR_BINARY(code) {}
};

class EXPR_REL_EQ : public EXPR_BINARY_REL {
  public:
    EXPR_REL_EQ() : EXPR_BINARY_REL(Expr_REL_EQ) {}
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyAs<EXPR_REL_EQ>(out, mode); }
    // Directly under an OR, column = value becomes the one-value list column IN (value).
    ExprPtr Rewrite(EXPR* parent) override;
};

class EXPR_REL_NE : public EXPR_BINARY_REL {
  public:
    EXPR_REL_NE() : EXPR_BINARY_REL(Expr_REL_NE) {}
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyAs<EXPR_REL_NE>(out, mode); }
    // An index cannot serve an inequality.
    bool Optimize(QueryHooks* query, IdxHdl occ) override;
};

class EXPR_REL_LT : public EXPR_BINARY_REL {
  public:
    EXPR_REL_LT() : EXPR_BINARY_REL(Expr_REL_LT) {}
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyAs<EXPR_REL_LT>(out, mode); }
};

class EXPR_REL_LE : public EXPR_BINARY_REL {
  public:
    EXPR_REL_LE() : EXPR_BINARY_REL(Expr_REL_LE) {}
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyAs<EXPR_REL_LE>(out, mode); }
};

class EXPR_REL_GT : public EXPR_BINARY_REL {
  public:
    EXPR_REL_GT() : EXPR_BINARY_REL(Expr_REL_GT) {}
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyAs<EXPR_REL_GT>(out, mode); }
};

class EXPR_REL_GE : public EXPR_BINARY_REL {
  public:
    EXPR_REL_GE() : EXPR_BINARY_REL(Expr_REL_GE) {}
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyAs<EXPR_REL_GE>(out, mode); }
};

// A new comparison node of the given code without operands, or null when it cannot be allocated;
// a code outside Expr_REL_EQ .. Expr_REL_GE panics "invalid op-code".
ExprPtr new_rel_node(uint16_t code);
