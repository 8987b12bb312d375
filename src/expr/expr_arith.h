// The arithmetic and concatenation nodes: + - * / & and unary minus. They derive their result
// type from the operands at preparation time (numbers; a string literal that reads as a number
// is converted once before giving up) and compute each row through the value operations, which
// own NULL propagation, the type rules of evaluation and division by zero.
//
// Threads: as every node, one thread per tree.
#pragma once

#include "expr/expr_binary.h"
#include "expr/expr_unary.h"
#include "expr/values/val_entry.h"

// The shared parts of + - * /: derivation with its one literal retry, and the texts.
class EXPR_BINARY_ARITH : public EXPR_BINARY {
  public:
    bool AcceptsResultType() override { return true; }
    int DeriveInfo(FieldInfo* info) override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;

  protected:
    explicit EXPR_BINARY_ARITH(uint16_t code) : EXPR_BINARY(code) {}
};

class EXPR_BINARY_ADD : public EXPR_BINARY_ARITH {
  public:
    EXPR_BINARY_ADD() : EXPR_BINARY_ARITH(Expr_BINARY_ADD) {}
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyAs<EXPR_BINARY_ADD>(out, mode); }
    int Apply(VAL_ENTRY* lval, VAL_ENTRY* rval) override;
};

class EXPR_BINARY_SUB : public EXPR_BINARY_ARITH {
  public:
    EXPR_BINARY_SUB() : EXPR_BINARY_ARITH(Expr_BINARY_SUB) {}
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyAs<EXPR_BINARY_SUB>(out, mode); }
    int Apply(VAL_ENTRY* lval, VAL_ENTRY* rval) override;
};

class EXPR_BINARY_MUL : public EXPR_BINARY_ARITH {
  public:
    EXPR_BINARY_MUL() : EXPR_BINARY_ARITH(Expr_BINARY_MUL) {}
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyAs<EXPR_BINARY_MUL>(out, mode); }
    int Apply(VAL_ENTRY* lval, VAL_ENTRY* rval) override;
};

class EXPR_BINARY_DIV : public EXPR_BINARY_ARITH {
  public:
    EXPR_BINARY_DIV() : EXPR_BINARY_ARITH(Expr_BINARY_DIV) {}
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyAs<EXPR_BINARY_DIV>(out, mode); }
    int Apply(VAL_ENTRY* lval, VAL_ENTRY* rval) override;
};

// String concatenation (a & b, CONCAT(a, b)). Its value is always a string, so EXPR::SetInfo
// refuses to force another type on it.
class EXPR_BINARY_CAT : public EXPR_BINARY {
  public:
    EXPR_BINARY_CAT() : EXPR_BINARY(Expr_BINARY_CAT) {}
    bool AcceptsResultType() override { return true; }
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyAs<EXPR_BINARY_CAT>(out, mode); }
    int DeriveInfo(FieldInfo* info) override;
    int Apply(VAL_ENTRY* lval, VAL_ENTRY* rval) override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;
};

// Unary minus: derives its operand's type unchecked; the value operation refuses non-numbers.
class EXPR_UNARY_NEG : public EXPR_UNARY {
  public:
    EXPR_UNARY_NEG() : EXPR_UNARY(Expr_UNARY_NEG) {}
    bool AcceptsResultType() override { return true; }
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyAs<EXPR_UNARY_NEG>(out, mode); }
    int Apply(VAL_ENTRY* val) override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;
};
