// The registry of operator tables and the building of operator nodes.
#include "expr/harness/ops.h"

#include <cctype>

#include "expr/expr_multparam.h"
#include "expr/harness/test_nodes.h"

namespace expr_test {
namespace {

// Keeps a list of registered operator tables and turns an entry into a node with its operands
// attached. Registration fills the list before the tests run; afterwards find_op searches it,
// op_arity tells how many operands to pop, and build_op makes the node through make_op and fills
// it.
struct Table {
    const OpEntry* entries;
    size_t count;
};

// A function-local static is created on first use, so registrations from other source files work
// whatever their initialisation order.
std::vector<Table>& tables() {
    static std::vector<Table> all;
    return all;
}

} // namespace

OpRegistration::OpRegistration(const OpEntry* entries, size_t count) {
    tables().push_back({entries, count});
}

// If a name is registered twice, the table registered first wins.
const OpEntry* find_op(const std::string& name) {
    for (const Table& t : tables())
        for (size_t i = 0; i < t.count; i++)
            if (name == t.entries[i].name)
                return &t.entries[i];
    return nullptr;
}

// For a list operator the arg counts the operands after the first, so 3 gives 4. Four digits at
// most keep stoi from overflowing.
int op_arity(const OpEntry& op, const std::string& arg) {
    if (op.arity >= 0)
        return op.arity;
    if (arg.empty() || arg.size() > 4)
        return -1;
    for (char c : arg)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return -1;
    return 1 + std::stoi(arg);
}

ExprPtr make_op(const OpEntry& op, const std::string& arg) {
    if (op.make != nullptr)
        return op.make(op, arg);
    if (op.arity == 1) {
        auto* u = new TestUnary();
        u->op = &op;
        u->arg = arg;
        return ExprPtr(u);
    }
    auto* b = new TestBinary();
    b->op = &op;
    b->arg = arg;
    return ExprPtr(b);
}

bool build_op(const OpEntry& op, const std::string& arg, std::vector<ExprPtr> operands, ExprPtr* out,
              std::string* err) {
    ExprPtr node = make_op(op, arg);
    if (auto* b = dynamic_cast<EXPR_BINARY*>(node.get()); b != nullptr && operands.size() == 2) {
        b->SetLeft(std::move(operands[0]));
        b->SetRight(std::move(operands[1]));
    } else if (auto* m = dynamic_cast<EXPR_UNARY_MULTPARAM*>(node.get());
               m != nullptr && operands.size() == static_cast<size_t>(m->count) + 1) {
        // a function: the first operand, then one per slot in order
        m->expr = std::move(operands[0]);
        // With count 2, operands 1 and 2 go to slots 0 and 1.
        for (int32_t i = 0; i < m->count; i++)
            m->SetParam(i, std::move(operands[static_cast<size_t>(i) + 1]));
    } else if (auto* u = dynamic_cast<EXPR_UNARY*>(node.get()); u != nullptr && operands.size() == 1) {
        u->expr = std::move(operands[0]);
    } else if (op.arity == 0 && operands.empty()) {
        // A function of no arguments stands as it was made.
    } else {
        *err = std::string("operator ") + op.name + " cannot take its operands";
        return false;
    }
    *out = std::move(node);
    return true;
}

} // namespace expr_test
