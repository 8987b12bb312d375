// CONVERT(value, type), which CAST(value AS type) is made into: a value converted to one of the
// SQL types. The type is a code in a numeric slot (the parser turns the type keyword into an Int
// constant); it must be constant, not NULL and a known code already when the statement is
// prepared. The SMALLINT and TINYINT codes give the same 32-bit Int as INTEGER, FLOAT is DOUBLE,
// and the three character codes are one String target.
//
// Texts converted to numbers must hold a number and nothing else (white space around it
// allowed): anything else fails with "CONVERT: invalid number '<text>'" instead of reading as
// 0. Date and time texts that are not valid give NULL.
//
// Threads: as every node, one thread per tree.
#pragma once

#include "expr/expr_multparam.h"

// The type codes, 1 .. CONVERT_CODE_LAST, and their keywords.
enum ConvertCode : int32_t {
    CONVERT_SQL_CHAR = 1,
    CONVERT_SQL_DATE = 2,
    CONVERT_SQL_DOUBLE = 3,
    CONVERT_SQL_FLOAT = 4,
    CONVERT_SQL_INTEGER = 5,
    CONVERT_SQL_LONGVARCHAR = 6,
    CONVERT_SQL_SMALLINT = 7,
    CONVERT_SQL_TIME = 8,
    CONVERT_SQL_TIMESTAMP = 9,
    CONVERT_SQL_TINYINT = 10,
    CONVERT_SQL_VARCHAR = 11,
};
inline constexpr int32_t CONVERT_CODE_LAST = CONVERT_SQL_VARCHAR;

// The keyword of a code ("SQL_CHAR" ...), null outside 1 .. CONVERT_CODE_LAST.
const char* convert_code_name(int32_t code);
// The target type of a code, FldType_Invalid outside 1 .. CONVERT_CODE_LAST.
FieldType convert_code_target(int32_t code);

class EXPR_SCALAR_CONVERT : public EXPR_UNARY_MULTPARAM {
  public:
    EXPR_SCALAR_CONVERT();
    bool AcceptsResultType() override { return true; }
    int Copy(ExprPtr* out, uint32_t mode) override { return CopySlotsAs<EXPR_SCALAR_CONVERT>(out, mode); }
    int DeriveInfo(FieldInfo* info) override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;
    int Apply(VAL_ENTRY* val) override;

  private:
    // The target of the type slot, whose value has been computed; fails on NULL or unknown codes.
    int Target(FieldType* out);
    int ToString(VAL_ENTRY* v);
    int ToNumber(VAL_ENTRY* v, FieldType target);
    int ToXtime(VAL_ENTRY* v, FieldType target);
};
