// Small nodes for the expression tests: a column whose value the test loads row by row, and
// generic one- and two-operand nodes whose Apply is a function of the case tables' operator
// table. All count their evaluations.
//
// Threads: test-only, one thread.
#pragma once

#include <string>

#include "expr/expr_binary.h"
#include "expr/expr_unary.h"
#include "expr/values/val_entry.h"

namespace expr_test {

struct OpEntry;

// A column: its value is loaded for each row; the subtree over it is evaluated again after each
// load and only then.
class TestColumn : public EXPR {
  public:
    explicit TestColumn(int number = 0) : EXPR(Expr_FIELD), number(number) {}

    // Makes a copy of v the column's value for a new row.
    void Load(VAL_ENTRY* v);

    ValPtr* ResultAddr() override { return &result; }
    bool AcceptsResultType() override { return true; }
    int Copy(ExprPtr* out, uint32_t mode) override;
    void Reset(ParamSource*) override {}
    int Eval() override;
    VAL_ENTRY* Result() override { return result.get(); }
    int DeriveInfo(FieldInfo* info) override;
    bool IsResultConst() override { return result != nullptr && !fresh; }
    bool HasFieldRef() override { return true; }
    bool NeedsFieldData() override { return result == nullptr; }
    void Dump(char* buffer, int* length) override;

    int number;
    bool fresh = false; // loaded and not yet evaluated
    int evals = 0;
};

// A two-operand node computing op's function.
class TestBinary : public EXPR_BINARY {
  public:
    TestBinary() : EXPR_BINARY(Expr_BINARY_ADD) {}

    bool AcceptsResultType() override { return true; }
    int Copy(ExprPtr* out, uint32_t mode) override;
    int DeriveInfo(FieldInfo* info) override;
    int Apply(VAL_ENTRY* lval, VAL_ENTRY* rval) override;
    EXPR* BuildExprItem(ExprStack& stack) override { return BuildOperands(stack, "TEST_BINARY"); }
    void Dump(char* buffer, int* length) override;

    const OpEntry* op = nullptr;
    std::string arg; // the text after ':' in the operator token
    int applies = 0;
};

// A one-operand node computing op's function.
class TestUnary : public EXPR_UNARY {
  public:
    TestUnary() : EXPR_UNARY(Expr_UNARY_NEG) {}

    bool AcceptsResultType() override { return true; }
    int Copy(ExprPtr* out, uint32_t mode) override;
    int DeriveInfo(FieldInfo* info) override;
    int Apply(VAL_ENTRY* val) override;
    EXPR* BuildExprItem(ExprStack& stack) override { return BuildOperand(stack, "TEST_UNARY"); }
    void Dump(char* buffer, int* length) override;

    const OpEntry* op = nullptr;
    std::string arg;
    int applies = 0;
};

} // namespace expr_test
