// Trees over the columns of two numbered FROM entries, built from a postfix text the way the
// parser's node stack is built: column tokens t<occ>.<name> (name a or b: Int, s: String, d: Date,
// c: a computed column t<occ>.a + 1), literals, placeholders ?N (bound to the given values when
// there are enough of them), "subq" for a scalar subquery over the given query, and the operator
// tokens of the case tables' operator tables.
//
// Threads: test-only, one thread.
#pragma once

#include <string>
#include <vector>

#include "expr/expr.h"
#include "expr/query_hooks.h"

namespace expr_test {

// The tree of text (null, with a test failure, when it cannot be built).
ExprPtr occ_tree(const std::string& text, const std::vector<std::string>& params = {},
                 QueryHooks* subquery = nullptr);

// The node's SQL text, checked to be as long as measured.
std::string occ_text(EXPR* node);

// Every column stored in the tree gets its value for the current row: values maps a column
// token (t1.a) to a literal; columns not named are loaded NULL.
void load_columns(EXPR* root, const std::vector<std::pair<std::string, std::string>>& values);

} // namespace expr_test
