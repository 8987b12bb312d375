// STRINGFMT(format, value...): values formatted under a printf-like format (format_scan.h) into
// a text of at most 1023 bytes; a longer result fails instead of being cut. The format is the
// operand, each value a slot of any type whose conversion letter decides how it is read. The
// declared width is the widest text the format can give for its arguments' types, at most 1023.
//
// Threads: as every node, one thread per tree.
#pragma once

#include "expr/functions/string_base.h"

// The longest result, and the size of the area it is written in.
inline constexpr size_t SPRINTF_RESULT_MAX = 1023;

class EXPR_SCALAR_SPRINTF : public EXPR_UNARY_STRING_MULTPARAM {
  public:
    // pcount is the SQL argument count: the format alone (1) or with values.
    explicit EXPR_SCALAR_SPRINTF(int32_t pcount);
    bool AcceptsResultType() override { return true; }
    int Copy(ExprPtr* out, uint32_t mode) override {
        return CopyAs<EXPR_SCALAR_SPRINTF>(out, mode, count + 1);
    }
    int DeriveInfo(FieldInfo* info) override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;
    int Apply(VAL_ENTRY* val) override;
};
