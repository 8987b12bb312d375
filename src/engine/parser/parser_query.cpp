// The parser's aggregate actions with their context rules, and the opening and closing of
// subqueries: the state of the enclosing query is saved while the subquery is built and comes
// back whole when it closes.
#include <cstdio>

#include "common/gdebug.h"
#include "engine/parser/parser.h"
#include "engine/parser/sql_grammar.h"
#include "engine/util/qstatus.h"
#include "expr/aggregates/expr_calc.h"
#include "expr/values/val_setup.h"

namespace {

// The bits a subquery saves and restores: the NOT flag, the clause context, the aggregate and
// the '*' item marks.
constexpr uint32_t SAVED_BITS = 0x7f;

} // namespace

// PS_AGGREGATE works as a one-level nesting check: it is set here and cleared by FinishAggregate,
// so in SUM(MAX(x)) the inner call finds it set and fails with Q_INVEXPR. A subquery within the
// argument may have aggregates of its own, since StartSubquery clears the bit.
int Parser::BeginAggregateExpr() {
    if ((state_flags & PS_AGGREGATE) != 0) {
        gdebug_printf('Y', 2, "parser.BeginAggregateExpr() nested");
        std::snprintf(q_info, Q_INFO_SIZE, "Nested Aggregate function");
        return q_status = QERR(Q_INVEXPR);
    }
    gdebug_printf('Y', 3, "parser.BeginAggregateExpr()");
    state_flags |= PS_AGGREGATE;
    return 0;
}

// Shared end of the aggregate actions. The clause is checked here, once the argument has been
// read: outside the select list and HAVING the node is dropped and Q_INVEXPR returned.
int Parser::FinishAggregate(std::unique_ptr<EXPR_UNARY_CALC> node, bool distinct, bool count_star) {
    if ((state_flags & (PS_CTX_SELECT | PS_CTX_HAVING)) == 0) {
        std::snprintf(q_info, Q_INFO_SIZE, "Bad context for Aggregate function");
        return q_status = QERR(Q_INVEXPR);
    }
    gdebug_printf('Y', 3, "parser.EndAggregateExpr()");
    state_flags &= ~PS_AGGREGATE;
    // COUNT(*) brings no argument, so a constant 0 is pushed ahead of the node, where COUNT(x)
    // would have x.
    if (count_star) {
        ValPtr zero;
        if (int rc = SetupINT_VAL(&zero, 0); rc != 0)
            return q_status = rc;
        if (int rc = PushExpr(std::move(zero)); rc != 0)
            return rc;
    }
    if (distinct) {
        node->distinct = true;
        cur_spec->flags |= QuerySpec::kCalcDist;
    }
    cur_spec->flags |= QuerySpec::kAggFlag;
    return PushExpr(std::move(node));
}

int Parser::AddCountStar() {
    return FinishAggregate(std::make_unique<EXPR_CALC_COUNT>(), false, true);
}

int Parser::AddCount(bool distinct) {
    return FinishAggregate(std::make_unique<EXPR_CALC_COUNT>(), distinct, false);
}

int Parser::AddAggregateFunction(int fn, bool distinct) {
    std::unique_ptr<EXPR_UNARY_CALC> node;
    switch (fn) {
    case TOK_MIN:
        node = std::make_unique<EXPR_CALC_MIN>();
        break;
    case TOK_MAX:
        node = std::make_unique<EXPR_CALC_MAX>();
        break;
    case TOK_SUM:
        node = std::make_unique<EXPR_CALC_SUM>();
        break;
    case TOK_AVG:
        node = std::make_unique<EXPR_CALC_AVG>();
        break;
    default:
        std::snprintf(q_info, Q_INFO_SIZE, "AddAggregateFunction: unknown function %d", fn);
        return q_status = QERR(Q_FAILED);
    }
    return FinishAggregate(std::move(node), distinct, false);
}

int Parser::StartSubquery() {
    gdebug_printf('Y', 2, "Parser::StartSubquery [act:%d]", __LINE__);
    SavedState saved;
    saved.flags = state_flags & SAVED_BITS;
    saved.spec = std::move(cur_spec);
    saved.col_refs = std::move(col_ref_list);
    saved.exprs = std::move(expr_list);
    saved.depth = depth_;
    // The pointer is taken before saved is moved away, which would leave saved.spec null. The move
    // does not relocate the QuerySpec itself, so query_up stays valid.
    QuerySpec* up = saved.spec.get();
    save_state.push_back(std::move(saved));
    // The subquery starts clean: a NOT or an aggregate pending outside it is not its own.
    state_flags &= ~SAVED_BITS;
    // A moved-from container has no guaranteed content, so both lists are emptied explicitly.
    col_ref_list.clear();
    expr_list.clear();
    depth_ = ExprDepth{};
    cur_spec = std::make_unique<QuerySpec>();
    cur_spec->query_up = up;
    return 0;
}

int Parser::EndSubquery() {
    gdebug_printf('Y', 2, "Parser::EndSubquery [act:%d]", __LINE__);
    if (save_state.empty()) {
        std::snprintf(q_info, Q_INFO_SIZE, "no subquery is open");
        return q_status = QERR(Q_FAILED);
    }
    // Resolution must come before the restore: it reads cur_spec, col_ref_list and the '*' flag,
    // which still belong to the subquery here.
    if (int rc = ResolveSelect(cur_spec.get(), 0); rc != 0)
        return rc;
    std::unique_ptr<QuerySpec> sub = TakeQuery();
    last_subquery = sub.get();
    SavedState& saved = save_state.back();
    state_flags = (state_flags & ~SAVED_BITS) | saved.flags;
    cur_spec = std::move(saved.spec);
    col_ref_list = std::move(saved.col_refs);
    expr_list = std::move(saved.exprs);
    // The subquery's depth is read before depth_ is overwritten. The enclosing query keeps the
    // larger value: with sub at 3, an inner total of 5 raises it to 5, and one of 2 leaves it at
    // 3.
    const int inner = depth_.Total();
    depth_ = saved.depth;
    if (inner > depth_.sub)
        depth_.sub = inner;
    // saved refers to the top entry, so the pop waits until everything has been moved out of it.
    save_state.pop_back();
    cur_spec->AddSubquery(std::move(sub));
    return CheckDepth();
}
