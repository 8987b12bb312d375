// The abstract bases of the string functions: EXPR_UNARY_STRING for those with one argument (and
// the LIKE predicate), EXPR_UNARY_STRING_MULTPARAM for those with parameter slots (and date
// formatting). Each gives the argument check every Apply of its functions starts with: a NULL
// argument makes the result a NULL string, an operand that is not a string is refused.
//
// Threads: as every node, one thread per tree.
#pragma once

#include "expr/expr_multparam.h"
#include "expr/expr_unary.h"

class EXPR_UNARY_STRING : public EXPR_UNARY {
  public:
    // val is the operand's value. NULL: the result becomes a NULL string and 0 is answered; not a
    // string: "string argument required" with Q_INVEXPR; else 0.
    int CheckArg(VAL_ENTRY* val);

  protected:
    explicit EXPR_UNARY_STRING(uint16_t code) : EXPR_UNARY(code) {}
};

class EXPR_UNARY_STRING_MULTPARAM : public EXPR_UNARY_MULTPARAM {
  public:
    // val is the operand's value. Evaluates every slot (a failure is answered unchanged); a NULL
    // operand or a NULL or missing slot value makes the result a NULL string and answers 0; an
    // operand that is not a string gives "string argument required" with Q_INVEXPR; else 0.
    int CheckArgs(VAL_ENTRY* val);
    // The condition CheckArgs made the result NULL for, tested again by the callers after a 0.
    bool AnyArgNull(VAL_ENTRY* val);

  protected:
    EXPR_UNARY_STRING_MULTPARAM(uint16_t code, int32_t n) : EXPR_UNARY_MULTPARAM(code, n) {}
};

// The prepare-time check of a string operand: *info holds its derived description. A derived
// unbound parameter becomes a String of width 0; any type but String is refused with "string
// argument required" and Q_INVEXPR.
int string_operand_info(FieldInfo* info);
