// The size of a tree as a full copy makes it: how many nodes the copy holds and how deep its walks
// go. A column reference that carries an expression (a view column, an alias, a column of a FROM
// subquery) is copied with that expression, so the reference stands for it, as many times as the
// tree reaches it; the measure follows each expression once, so measuring takes time in
// proportion to the nodes that exist, however many times the copy would repeat them.
//
// Threads: none of its own; a tree belongs to one statement and one thread.
#pragma once

#include <cstdint>

class EXPR;

struct ExprSize {
    // Nodes of the full copy; a column reference with its link counts once, as the parser counts
    // it. Saturates at kMaxNodes.
    int64_t nodes = 0;
    // Levels from the root to the deepest leaf, a lone node being 1 deep, as EXPR::BuildExpr counts
    // them; a reference with an expression is one level above its expression's root.
    int depth = 0;

    static constexpr int64_t kMaxNodes = int64_t{1} << 40;
};

// The size of the full copy of root; {0, 0} for none.
ExprSize expr_copy_size(EXPR* root);
