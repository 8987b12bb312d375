// DATEFMT(format, value): a date value written through the engine's date formatter (format_date)
// into a text of at most 1023 characters. The format is the operand, the value a numeric slot
// read as a date. A value outside the calendar range gives NULL; a format the formatter cannot
// complete fails with "DATEFMT: formatting failed" rather than giving part of the text. The
// declared width holds every result: the measured text for a constant format, 1023 otherwise.
//
// Threads: as every node, one thread per tree.
#pragma once

#include "expr/functions/string_base.h"

// The longest result, and the size of the area it is written in (with its terminator).
inline constexpr int DATEFMT_RESULT_MAX = 1023;

class EXPR_SCALAR_STRFTIME : public EXPR_UNARY_STRING_MULTPARAM {
  public:
    EXPR_SCALAR_STRFTIME();
    bool AcceptsResultType() override { return true; }
    int Copy(ExprPtr* out, uint32_t mode) override { return CopyAs<EXPR_SCALAR_STRFTIME>(out, mode); }
    int DeriveInfo(FieldInfo* info) override;
    EXPR* BuildExprItem(ExprStack& stack) override;
    void Dump(char* buffer, int* length) override;
    int Apply(VAL_ENTRY* val) override;

  private:
    // The declared width for the constant format text.
    int DeriveWidth(const char* format, int64_t* width);
};
