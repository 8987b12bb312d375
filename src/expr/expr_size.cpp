// The size of a tree's full copy, measured over the operands and through every strong link whose
// column carries an expression. Each such expression is measured once and its size reused wherever
// the tree reaches it again, through the same column or through another that carries it too (the
// references to one column of a FROM subquery all carry that column's tree).
#include "expr/expr_size.h"

#include <algorithm>
#include <unordered_map>

#include "expr/field_value.h"

namespace {

using SizeMemo = std::unordered_map<const EXPR*, ExprSize>;

int64_t saturated_sum(int64_t a, int64_t b) {
    return std::min(a + b, ExprSize::kMaxNodes);
}

// The column a link leads to when the copy follows it into an expression; null for a stored column
// (copied as one node) and for a weak link, which no copy follows.
FIELD_VALUE* named_column(EXPR* node) {
    const uint16_t type = node->ExprType();
    if (type != Expr_FIELD_LINK && type != Expr_REF_LINK)
        return nullptr;
    auto* link = static_cast<FIELD_LINK*>(node);
    if (link->weak_link || link->link == nullptr || link->link->expr == nullptr)
        return nullptr;
    return link->link;
}

ExprSize measure(EXPR* node, SizeMemo& memo) {
    if (FIELD_VALUE* col = named_column(node)) {
        auto known = memo.find(col->expr);
        ExprSize inner;
        if (known != memo.end()) {
            inner = known->second;
        } else {
            inner = measure(col->expr, memo);
            memo.emplace(col->expr, inner);
        }
        return {saturated_sum(inner.nodes, 1), inner.depth + 1};
    }
    ExprSize size{1, 0};
    int deepest = 0;
    node->AnyChild([&](EXPR& child) {
        const ExprSize c = measure(&child, memo);
        size.nodes = saturated_sum(size.nodes, c.nodes);
        deepest = std::max(deepest, c.depth);
        return false;
    });
    size.depth = deepest + 1;
    return size;
}

} // namespace

ExprSize expr_copy_size(EXPR* root) {
    if (root == nullptr)
        return {};
    SizeMemo memo;
    return measure(root, memo);
}
