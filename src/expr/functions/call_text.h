// The SQL text of a function call whose arguments are the operand followed by the slots, with one
// argument that may be a code the parser made of a keyword (a CONVERT type, an interval): that
// argument is written back as its keyword. Writing a text never evaluates anything, so only an
// Int value node holding a known code counts; any other argument is written as its own text.
//
// Threads: as every node, one thread per tree.
#pragma once

#include <cstdint>

#include "expr/expr_multparam.h"

// Keywords of the codes 1 .. count.
struct CodeKeywords {
    const char* const* names = nullptr;
    int32_t count = 0;
};

// The keyword of e's code, or null when e is not an Int value node holding a code 1 .. count.
const char* code_keyword(EXPR* e, CodeKeywords codes);

// Writes "<name>(", the operand and each slot separated by ", ", then ")". The argument at
// keyword_at (0: the operand, i + 1: slot i, -1: none) is written as its keyword when it has one.
// A missing operand panics "Expr()", a missing slot "Param(i)".
void dump_call_with_code(EXPR_UNARY_MULTPARAM& node, char* buffer, int* length, const char* name,
                         int32_t keyword_at, CodeKeywords codes);
