// The operator table of the case tables: each postfix operator token names an entry that builds
// a node and takes its operands from the stack (a function node: its operand, then its slots). Later
// expression issues register their operators and functions in tables of their own (one OpRegistration per
// table), so the harness itself never changes for them.
//
// An operator token is "name" or "name:arg"; the arg is handed to the entry (a type word, say).
// The case trees are built from a node stack with EXPR::BuildExpr, so an entry's node takes its
// `arity` operands through its BuildExprItem, as the parser's nodes do; one that does not leaves
// the stack non-empty and the build panics "stack.empty()".
//
// Threads: registration happens during static initialisation; the tests run on one thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "expr/expr.h"

namespace expr_test {

struct OpEntry {
    const char* name;
    // Operands taken from the stack, the last one pushed being the last operand; -1: one operand
    // and then as many as the arg's number (a list).
    int arity;
    // Builds the node without operands (null: TestUnary or TestBinary with the functions below).
    ExprPtr (*make)(const OpEntry& op, const std::string& arg);
    // For the generic test nodes: the result computed from the operand values.
    int (*apply1)(EXPR& node, VAL_ENTRY* val, const std::string& arg);
    int (*apply2)(EXPR& node, VAL_ENTRY* lval, VAL_ENTRY* rval, const std::string& arg);
    // For the generic test nodes: the natural result type (FldType_Invalid: the first operand's).
    FieldType result_type;
};

// Registers a table of entries for the lifetime of the program.
class OpRegistration {
  public:
    OpRegistration(const OpEntry* entries, size_t count);
};

// The entry named name, or null.
const OpEntry* find_op(const std::string& name);

// The operands op takes with the given arg; -1 when the arg gives no count.
int op_arity(const OpEntry& op, const std::string& arg);

// The node of op without operands: op.make's, else a TestUnary or TestBinary computing op.
ExprPtr make_op(const OpEntry& op, const std::string& arg);

// Builds the node of op with its operands (popped by the caller, in order); false with *err when
// the node cannot take them. A node with argument slots takes its operand and then one value per
// slot.
bool build_op(const OpEntry& op, const std::string& arg, std::vector<ExprPtr> operands, ExprPtr* out,
              std::string* err);

// A node of class T, for entries of real node classes.
template <class T> ExprPtr make_node(const OpEntry&, const std::string&) {
    return ExprPtr(new T());
}

} // namespace expr_test
