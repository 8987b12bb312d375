// A tree built from a postfix text of the case tables for tests that inspect nodes directly:
// its columns can be loaded with new row values, and its description and text read.
//
// Threads: test-only, one thread.
#pragma once

#include <string>
#include <vector>

#include "expr/harness/test_nodes.h"

namespace expr_test {

struct BuiltTree {
    ExprPtr root;
    std::vector<TestColumn*> columns;

    // Loads column $n with the literal values[n - 1].
    void Load(const std::vector<std::string>& values);
    // "Int", "Double", "Date", "Time", "Timestamp", "String/W" (checking storage W + 1), or
    // "error <info text>".
    std::string Described();
    // Evaluates the root: the canonical text of its value, or "error <info text>".
    std::string Evaluated();
};

// Builds text (an ADD_FAILURE for a malformed one) and loads its columns with values.
BuiltTree built_tree(const std::string& text, const std::vector<std::string>& values = {});

} // namespace expr_test
