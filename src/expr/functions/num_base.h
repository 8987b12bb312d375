// The bases of the scalar functions whose arguments are numbers or date-type values (the numeric
// functions and the date and time functions). A function of these families has a fixed result
// type whatever its argument types; the bases give it the argument check that begins every
// Apply (NULL propagation, type test of the values) and the derivation that every DeriveInfo
// delegates to (type test of the derived types, then the result type's standard description).
//
// Result types are named by FieldType: FldType_String, FldType_Int, FldType_Double, FldType_Date,
// FldType_Time or FldType_Timestamp.
//
// Threads: as every node, one thread per tree.
#pragma once

#include "expr/expr_multparam.h"
#include "expr/expr_unary.h"

// Writes the standard description of a function result type into info (type, display width,
// scale, storage length; a String is 255 wide in 256 bytes); the other members stay.
void set_num_result_info(FieldInfo* info, FieldType result_type);

class EXPR_UNARY_NUM : public EXPR_UNARY {
  public:
    bool AcceptsResultType() override { return true; }

    // The check that begins Apply: a NULL operand value sets the result to a NULL of
    // result_type and answers 0 (the caller then computes nothing); a non-numeric one fails
    // with "numeric argument required".
    int CheckArg(VAL_ENTRY* val, FieldType result_type);
    // Derives the operand into info and, when it is numeric or an unbound placeholder, writes
    // the result type's description.
    int DeriveNumInfo(FieldInfo* info, FieldType result_type);

  protected:
    explicit EXPR_UNARY_NUM(uint16_t code) : EXPR_UNARY(code) {}
};

class EXPR_UNARY_NUM_MULTPARAM : public EXPR_UNARY_MULTPARAM {
  public:
    bool AcceptsResultType() override { return true; }

    // The check that begins Apply: evaluates and type-tests every slot first, then a NULL
    // operand or slot value sets the result to a NULL of result_type and answers 0, and a
    // non-numeric operand fails with "numeric argument required".
    int CheckArgs(VAL_ENTRY* val, FieldType result_type);
    // Derives and checks the slots, derives the operand into info and, when it is numeric or an
    // unbound placeholder, writes the result type's description.
    int DeriveNumInfo(FieldInfo* info, FieldType result_type);

  protected:
    // n slots, each requiring a numeric argument.
    EXPR_UNARY_NUM_MULTPARAM(uint16_t code, int32_t n);
};
