// The scalar functions of the SQL dialect: one record per function keyword with the number of
// arguments it takes and the node that computes it. The parser checks a call's argument count
// against its record before it builds the node, so no node ever sees a count it cannot take.
//
// Threads: constant data; any thread.
#pragma once

#include <span>

#include "expr/expr.h"

struct ScalarFunctionDef {
    int keyword; // the keyword's token code
    int least;   // fewest arguments
    int most;    // most arguments; -1: no upper bound
    const char* name;
    // The node for a call with count arguments; null for a function that is refused.
    ExprPtr (*make)(int count);
};

// Every row: the grammar's function names in their order, then IF and CAST.
std::span<const ScalarFunctionDef> scalar_function_table();
// The row of keyword, or null.
const ScalarFunctionDef* scalar_function_def(int keyword);
