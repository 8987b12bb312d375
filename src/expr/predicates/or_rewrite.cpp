// The rewrite of equalities joined by OR into IN lists, run once when a statement is prepared:
// col = v directly under an OR becomes col IN (v), and an OR of two IN lists over the same column
// becomes one list (left values first, duplicates kept), so that a chain of equalities on one
// column reaches the index optimiser as a single IN candidate however the ORs are nested.
#include <new>

#include "engine/util/panic.h"
#include "expr/expr_logical.h"
#include "expr/field_value.h"
#include "expr/predicates/between_in.h"
#include "expr/predicates/compare.h"

namespace {

// A link to a column of the query the tree belongs to. A column of an enclosing query, read by a
// correlated subquery through a weak link, is a value for each of that query's rows and never a
// key here; its link can be neither copied nor followed, so the rewrite leaves it as it stands.
bool own_column(EXPR* node) {
    return node->ExprType() == Expr_FIELD_LINK && !static_cast<FIELD_LINK*>(node)->weak_link;
}

// The column link of a (link, value) pair in either order, with the value; false for any other
// shape.
bool link_and_value(EXPR* l, EXPR* r, EXPR** link, EXPR** value) {
    if (own_column(l) && r->ExprType() == Expr_VAL) {
        *link = l;
        *value = r;
        return true;
    }
    if (own_column(r) && l->ExprType() == Expr_VAL) {
        *link = r;
        *value = l;
        return true;
    }
    return false;
}

// The IN list node can take part in a merge: not negated, over a plain column link.
EXPR_REL_IN* mergeable_in(EXPR* node) {
    if (node->ExprType() != Expr_REL_IN)
        return nullptr;
    auto* in = static_cast<EXPR_REL_IN*>(node);
    if (in->not_flag || in->expr == nullptr || !own_column(in->expr.get()))
        return nullptr;
    return in;
}

} // namespace

ExprPtr EXPR_REL_EQ::Rewrite(EXPR* parent) {
    if (left == nullptr)
        PANIC("Left()");
    if (right == nullptr)
        PANIC("Right()");
    EXPR_BINARY::Rewrite(parent);
    if (parent == nullptr || parent->ExprType() != Expr_COND_OR)
        return nullptr;
    EXPR* link = nullptr;
    EXPR* value = nullptr;
    if (!link_and_value(left.get(), right.get(), &link, &value))
        return nullptr;
    ExprPtr link_copy;
    if (link->Copy(&link_copy, COPY_REF) != 0)
        return nullptr;
    ValPtr value_copy;
    if (static_cast<VAL_ENTRY*>(value)->AssignTo(&value_copy, FldType_Invalid) != 0 || value_copy == nullptr)
        return nullptr;
    auto* in = new (std::nothrow) EXPR_REL_IN(0);
    if (in == nullptr)
        PANIC("nexpr");
    ExprPtr list(in);
    if (link_copy == nullptr)
        PANIC("pexpr");
    in->expr = std::move(link_copy);
    in->AddValue(std::move(value_copy));
    return list;
}

ExprPtr EXPR_COND_OR::Rewrite(EXPR* parent) {
    if (left == nullptr)
        PANIC("Left()");
    if (right == nullptr)
        PANIC("Right()");
    EXPR_BINARY::Rewrite(parent);
    EXPR_REL_IN* l = mergeable_in(left.get());
    EXPR_REL_IN* r = mergeable_in(right.get());
    if (l == nullptr || r == nullptr)
        return nullptr;
    if (!FIELD_VALUE::SameField(FIELD_LINK::Target(static_cast<FIELD_LINK*>(l->expr.get())),
                                FIELD_LINK::Target(static_cast<FIELD_LINK*>(r->expr.get()))))
        return nullptr;
    ExprPtr merged;
    if (l->Copy(&merged, COPY_REF) != 0 || merged == nullptr)
        return nullptr;
    auto* in = static_cast<EXPR_REL_IN*>(merged.get());
    // Each walk over the right list starts at its first value.
    for (r->value_cursor = 0; r->value_cursor < r->count; r->value_cursor++) {
        EXPR* v = r->Param(r->value_cursor);
        if (v == nullptr)
            break;
        ExprPtr copy;
        v->Copy(&copy, COPY_REF);
        if (copy == nullptr)
            PANIC("nval");
        in->AddValue(std::move(copy));
    }
    r->value_cursor = -1;
    return merged;
}
