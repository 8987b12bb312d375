// The walk that collects full-text conditions, over every node kind that holds operands: the
// logical operators decide how conditions combine; every other node makes its operands a place
// where no full-text condition can be served.
#include "expr/fts_setup.h"

#include <algorithm>

#include "engine/util/panic.h"
#include "expr/expr_logical.h"
#include "expr/field_value.h"

FtsOperandWalk::FtsOperandWalk(FtsList& list, FtsSetupState* state)
    : list_(list), state_(state), saved_(state->context) {
    state_->context = FtsContext_Operand;
}

bool FtsOperandWalk::Walk(EXPR& operand) {
    ok_ = ok_ && operand.SetupFtsList(list_, state_);
    return ok_;
}

bool FtsOperandWalk::Finish() {
    if (ok_)
        state_->context = saved_;
    return ok_;
}

bool EXPR::SetupFtsList(FtsList& list, FtsSetupState* state) {
    FtsOperandWalk walk(list, state);
    AnyChild([&walk](EXPR& child) { return !walk.Walk(child); });
    return walk.Finish();
}

bool FIELD_LINK::SetupFtsList(FtsList& list, FtsSetupState* state) {
    FIELD_VALUE& col = To();
    if (weak_link || col.expr == nullptr)
        return true;
    FtsOperandWalk walk(list, state);
    walk.Walk(col);
    return walk.Finish();
}

namespace {

// Conditions of both sides joined by AND in the search text. A group of OR'ed conditions can
// only stand first there (the text has no parentheses), so two of them cannot be AND'ed.
bool walk_and(EXPR& l, EXPR& r, FtsList& list, FtsSetupState* state) {
    state->or_group = false;
    const size_t p0 = list.size();
    if (!l.SetupFtsList(list, state))
        return false;
    const bool or_left = state->or_group;
    state->or_group = false;
    const size_t p1 = list.size();
    if (!r.SetupFtsList(list, state))
        return false;
    const bool or_right = state->or_group;
    if (p1 > p0 && list.size() > p1) {
        if (or_left && or_right) {
            state->context = FtsContext_NoCombine;
            return false;
        }
        size_t second = p1;
        if (or_right) {
            std::rotate(list.begin() + static_cast<ptrdiff_t>(p0), list.begin() + static_cast<ptrdiff_t>(p1),
                        list.end());
            second = p0 + (list.size() - p1);
        }
        list[second]->condition = Expr_COND_AND;
    }
    state->or_group = or_left || or_right;
    return true;
}

// Conditions of both sides joined by OR in the search text.
bool walk_or(EXPR& l, EXPR& r, FtsList& list, FtsSetupState* state) {
    const size_t p0 = list.size();
    if (!l.SetupFtsList(list, state))
        return false;
    const size_t p1 = list.size();
    if (!r.SetupFtsList(list, state))
        return false;
    const bool left_added = p1 > p0;
    const bool right_added = list.size() > p1;
    if (!left_added && !right_added)
        return true;
    // The full-text index cannot answer "condition OR any row where x holds".
    if (left_added != right_added) {
        state->context = FtsContext_NoCombine;
        return false;
    }
    list[p1]->condition = Expr_COND_OR;
    state->or_group = true;
    return true;
}

} // namespace

// Under an odd number of NOTs each condition is listed negated, so the joins swap as De Morgan
// has it: NOT (a AND b) is NOT a OR NOT b, and NOT (a OR b) is NOT a AND NOT b. Listing
// "NOT a AND NOT b" for NOT (a AND b) would drop the rows that hold a but not b.
bool EXPR_COND_AND::SetupFtsList(FtsList& list, FtsSetupState* state) {
    EXPR& l = Left();
    EXPR& r = Right();
    return state->negated ? walk_or(l, r, list, state) : walk_and(l, r, list, state);
}

bool EXPR_COND_OR::SetupFtsList(FtsList& list, FtsSetupState* state) {
    EXPR& l = Left();
    EXPR& r = Right();
    return state->negated ? walk_and(l, r, list, state) : walk_or(l, r, list, state);
}

bool EXPR_UNARY_NOT::SetupFtsList(FtsList& list, FtsSetupState* state) {
    if (expr == nullptr)
        return true;
    state->negated = !state->negated;
    bool ok = expr->SetupFtsList(list, state);
    if (ok)
        state->negated = !state->negated;
    return ok;
}
