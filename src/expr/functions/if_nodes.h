// IF(condition, a, b) and IFNULL(a, b): a value chosen by a condition or by a NULL. Only the
// chosen argument is evaluated. The result type is derived once when the statement is prepared
// (derived_info) and the chosen value converted to it; a condition that needs a column of a row
// not yet loaded gives NULL instead of choosing.
//
// Threads: as every node, one thread per tree.
#pragma once

#include "engine/util/field_info.h"
#include "expr/expr_multparam.h"

// What IF and IFNULL share: the derived description and the step that makes the result.
class EXPR_SCALAR_CHOICE : public EXPR_UNARY_MULTPARAM {
  public:
    bool AcceptsResultType() override { return true; }

    // The result description DeriveInfo derived last (FldType_Invalid before).
    FieldInfo derived_info;

  protected:
    EXPR_SCALAR_CHOICE(uint16_t code, int32_t n);

    // The NULL result of a row whose column data is not loaded yet.
    int NullResult();
    // Evaluates only the slot idx and makes the result from its value.
    int Choose(int32_t idx);
    // The result made from a chosen value, converted to derived_info's type.
    int Take(VAL_ENTRY* v);
    // Slot idx, which must be there.
    EXPR& Arg(int32_t idx);
};

class EXPR_SCALAR_IF : public EXPR_SCALAR_CHOICE {
  public:
    EXPR_SCALAR_IF() : EXPR_SCALAR_CHOICE(Expr_SCALAR_IF, 2) {}
    int Copy(ExprPtr* out, uint32_t mode) override { return CopySlotsAs<EXPR_SCALAR_IF>(out, mode); }
    int DeriveInfo(FieldInfo* info) override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;
    int Apply(VAL_ENTRY* val) override;
};

class EXPR_SCALAR_IFNULL : public EXPR_SCALAR_CHOICE {
  public:
    EXPR_SCALAR_IFNULL() : EXPR_SCALAR_CHOICE(Expr_SCALAR_IFNULL, 1) {}
    int Copy(ExprPtr* out, uint32_t mode) override { return CopySlotsAs<EXPR_SCALAR_IFNULL>(out, mode); }
    int DeriveInfo(FieldInfo* info) override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;
    int Apply(VAL_ENTRY* val) override;
};
