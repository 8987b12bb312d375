// The table of the aggregate kinds: their class and SQL names, the name of their intermediate
// value and the panic text of a failed combination of stored states.
//
// Threads: constants only.
#pragma once

#include <cstdint>

struct CalcKind {
    uint16_t code;
    const char* class_name;   // the build trace names the class
    const char* sql;          // the text before the operand
    const char* intermediate; // panic text of a missing intermediate value; null for COUNT
    bool numeric;             // the operand must be a number or a date type
    bool zero_start;          // the intermediate value starts as zero, not NULL
    const char* next_panic;   // a stored state that cannot be combined
};

// The entry of code; another code panics "invalid aggregate".
const CalcKind& calc_kind(uint16_t code);
