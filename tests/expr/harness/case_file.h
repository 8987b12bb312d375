// The case tables of the expression tests: plain-text files under tests/expr/cases/, one case
// per line, blank lines and lines starting with '#' ignored.
//
//   EXPR [@ ROW | ROW ...] [? PARAM ...] => WANT [| WANT ...]
//
// EXPR is a postfix expression of literals (harness/literal.h), columns $1 $2 ... (the values
// of the current row), placeholders ?1 ?2 ... (bound to the PARAMs when given, else unbound)
// and operator tokens (harness/ops.h). Each ROW is a list of literals; the tree is evaluated
// once per row (once when there are none), and each evaluation is checked against its WANT: a
// literal for the expected type and value, or "error STATUS 'info text'".
//
// Threads: test-only, one thread.
#pragma once

#include <string>
#include <vector>

#include "expr/expr.h"
#include "expr/harness/test_nodes.h"

namespace expr_test {

// Splits a line into tokens at blanks; a quoted literal ('...', '' for a quote) is one token.
bool tokenize(const std::string& line, std::vector<std::string>* tokens, std::string* err);

// Builds the tree of a postfix expression; the columns it creates are listed in *columns.
bool parse_postfix(const std::vector<std::string>& tokens, const std::vector<ValPtr>& params, ExprPtr* root,
                   std::vector<TestColumn*>* columns, std::string* err);

// The node's text (Dump), checking that measuring and writing agree on its length.
std::string dump_text_of(EXPR* e);

// Runs every case of tests/expr/cases/<name>; each failing case is reported at its file and line.
void run_case_file(const std::string& name);

} // namespace expr_test
