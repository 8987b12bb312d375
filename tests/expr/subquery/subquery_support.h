// Building blocks of the subquery node tests: a subquery double filled from literal tokens, and
// the text and value of a node.
//
// Threads: test-only, one thread.
#pragma once

#include <string>
#include <vector>

#include "expr/harness/literal.h"
#include "expr/support/engine_doubles.h"
#include "expr/values/val_entry.h"

namespace expr_test {

// Replaces the double's rows by the values of the literal tokens.
inline void set_rows(SubqueryDouble* sub, const std::vector<std::string>& tokens) {
    sub->rows.clear();
    for (const std::string& t : tokens)
        sub->rows.push_back(literal_value(t));
}

// The node's text.
inline std::string dump_text(EXPR* node) {
    int length = 0;
    node->Dump(nullptr, &length);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    length = 0;
    node->Dump(text.data(), &length);
    text.resize(static_cast<size_t>(length));
    return text;
}

// Evaluates the node: its canonical result, or "status N" on failure.
inline std::string eval_text(EXPR* node) {
    if (int rc = node->Eval())
        return "status " + std::to_string(rc);
    return canonical(node->Result());
}

} // namespace expr_test
