// The logical nodes AND, OR, XOR and NOT over truth values held in Ints: 0 false, any other
// number true, NULL neither. AND, OR and XOR combine by three-valued truth tables and always
// evaluate both operands (an error on the right shows whatever the left gives); NOT of NULL is
// NULL. While a tree is built, a NOT folds into a node beneath it that can negate itself, and two
// NOTs cancel. Only AND lets the index optimiser through.
//
// Threads: as every node, one thread per tree.
#pragma once

#include "expr/expr_binary.h"
#include "expr/expr_unary.h"
#include "expr/values/val_entry.h"

class EXPR_BINARY_COND : public EXPR_BINARY {
  public:
    int DeriveInfo(FieldInfo* info) override;
    int Apply(VAL_ENTRY* lval, VAL_ENTRY* rval) override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;

    // The operands' truth values: -1 NULL, 0 false, 1 true; both must be Ints.
    static int EvalOperands(VAL_ENTRY* lval, VAL_ENTRY* rval, int* l, int* r);

  protected:
    explicit EXPR_BINARY_COND(uint16_t code) : EXPR_BINARY(code) {}
};

class EXPR_COND_AND : public EXPR_BINARY_COND {
  public:
    EXPR_COND_AND() : EXPR_BINARY_COND(Expr_COND_AND) {}
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyAs<EXPR_COND_AND>(out, mode); }
    // Both sides' conditions combine by AND; a side of OR'ed conditions is listed first.
    bool SetupFtsList(FtsList& list, FtsSetupState* state) override;
};

class EXPR_COND_OR : public EXPR_BINARY_COND {
  public:
    EXPR_COND_OR() : EXPR_BINARY_COND(Expr_COND_OR) {}
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyAs<EXPR_COND_OR>(out, mode); }
    // Two IN lists over the same column (equalities have become lists beneath) merge into one.
    ExprPtr Rewrite(EXPR* parent) override;
    bool Optimize(QueryHooks* query, IdxHdl occ) override;
    // Both sides' conditions combine by OR; full-text conditions on one side only cannot.
    bool SetupFtsList(FtsList& list, FtsSetupState* state) override;
};

class EXPR_COND_XOR : public EXPR_BINARY_COND {
  public:
    EXPR_COND_XOR() : EXPR_BINARY_COND(Expr_COND_XOR) {}
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyAs<EXPR_COND_XOR>(out, mode); }
    bool Optimize(QueryHooks* query, IdxHdl occ) override;
};

class EXPR_UNARY_NOT : public EXPR_UNARY {
  public:
    EXPR_UNARY_NOT() : EXPR_UNARY(Expr_UNARY_NOT) {}
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyAs<EXPR_UNARY_NOT>(out, mode); }
    int DeriveInfo(FieldInfo* info) override;
    int Apply(VAL_ENTRY* val) override;
    bool Optimize(QueryHooks* query, IdxHdl occ) override;
    // The operand's conditions stand under one more NOT.
    bool SetupFtsList(FtsList& list, FtsSetupState* state) override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    // Called on a NOT just popped: asks the node now on top of the stack to negate itself.
    EXPR* FoldNot(ExprStack& stack) override;
    // This NOT under another NOT: both go, and the node beneath is asked in turn.
    EXPR* Negate(ExprStack& stack, EXPR* not_node) override;
    void Dump(char* buffer, int* length) override;
};
