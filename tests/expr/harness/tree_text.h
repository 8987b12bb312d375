// Trees, parser stacks and texts for the expression tests, written as postfix texts of the case
// tables (harness/case_file.h): a tree with its operands linked, a parser's node stack of nodes
// without operands (for EXPR::BuildExpr), and a node's SQL text measured and written.
//
// Threads: test-only, one thread.
#pragma once

#include <string>
#include <vector>

#include "expr/expr.h"

namespace expr_test {

// The tree of a postfix text with its placeholders bound to params (literals; empty: unbound).
ExprPtr tree(const std::string& text, const std::vector<std::string>& params = {});

// A parser's node stack: literals and operator nodes ("name" or "name:arg") without operands,
// in postfix order.
ExprStack stack_of(const std::string& text);

// Builds the tree of stack_of(stack) with EXPR::BuildExpr under trace Y3 and checks that the
// stack is used up, the tree's text and, when trace is not null, the trace lines ("|" between
// lines, without their "Y3: " heads).
void expect_built(const std::string& stack, const std::string& text, const char* trace);

// The tree EXPR::BuildExpr builds from stack_of(text); checks that the stack is used up.
ExprPtr built_tree(const std::string& text);

// Resets the tree without parameters and evaluates it: the canonical text of its value, or
// "status N info-text".
std::string eval_fresh(EXPR* root);

// The length of the node's text (the measuring pass of Dump).
int dump_length(EXPR* node);

// The node's text; checks that the measuring and the writing pass agree.
std::string text_of(EXPR* node);

} // namespace expr_test
