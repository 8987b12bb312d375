// Fetching the rows of one query: plain rows straight from the join, or the one row of
// aggregates over the whole result. Sorted and grouped rows come from their passes.
#include "common/gdebug.h"
#include "engine/query/query_spec.h"
#include "engine/util/qstatus.h"
#include "expr/aggregates/expr_calc.h"

namespace {

// Kept in fetch_trace so that a run of fetches traces its branch once, not for every row; InitExpr
// resets it to 0, which matches no branch.
enum FetchBranch {
    kOrderBranch = 1,
    kGroupBranch = 2,
    kRecordBranch = 3,
    kAggBranch = 4,
    kDistAggBranch = 5
};

} // namespace

int QuerySpec::Fetch() {
    return Has(kUnionSel) ? FetchUnion() : Fetch2();
}

namespace {

// A status set deeper down is more precise and stays; rc fills in only when q_status is still 0.
int eval_failed(int rc) {
    if (q_status == 0)
        q_status = rc;
    return -1;
}

} // namespace

// With take_row the current row is first folded into the aggregates of calc_list, so the columns
// evaluated afterwards see it; without it the columns are only computed from the values as they
// stand.
int QuerySpec::EvalColumns(bool take_row) {
    if (take_row) {
        // Cleared all first: a node listed twice (a column named again through its title) takes
        // the row once.
        for (EXPR_UNARY_CALC* calc : calc_list)
            calc->ClearCalcDone();
        for (EXPR_UNARY_CALC* calc : calc_list)
            if (int rc = calc->Eval(); rc != 0)
                return eval_failed(rc);
    }
    if (all_direct)
        return 0;
    for (auto& c : columns) {
        if (c->direct)
            continue;
        if (int rc = c->expr->Eval(); rc != 0)
            return eval_failed(rc);
    }
    return 0;
}

int QuerySpec::Fetch2() {
    if (Has(kEof)) {
        gdebug_printf('K', 2, "fetch: EOF [qrspec:%d]", __LINE__);
        q_status = Q_NOTFOUND;
        return -1;
    }
    // Tested before grouping because the group pass sorts its finished groups too: a query with
    // both GROUP BY and ORDER BY delivers from the sort. In a union ORDER BY is passed over here,
    // while DISTINCT still counts.
    if ((!Has(kUnionSel) && order_cnt > 0) || Has(kDistinct)) {
        if (fetch_trace != kOrderBranch)
            gdebug_printf('K', 2, "fetch order result ... [qrspec:%d]", __LINE__);
        fetch_trace = kOrderBranch;
        return FetchOrder();
    }
    if (group_cnt > 0) {
        if (fetch_trace != kGroupBranch)
            gdebug_printf('K', 2, "fetch group result ...[qrspec:%d]", __LINE__);
        fetch_trace = kGroupBranch;
        if (FetchGroup() == 0)
            return 0;
        // Only the end of the groups is remembered as the end; after another failure q_status
        // keeps its cause and kEof stays clear.
        if (q_status == Q_NOTFOUND)
            Set(kEof);
        return -1;
    }
    if (Has(kAggFlag) && Has(kCalcDist)) {
        if (fetch_trace != kDistAggBranch)
            gdebug_printf('K', 2, "fetch aggregate result from group ... [qrspec:%d]", __LINE__);
        fetch_trace = kDistAggBranch;
        return FetchDistinctAggregate();
    }
    if (Has(kAggFlag))
        return FetchAggregate();
    return FetchPlain();
}

int QuerySpec::FetchAggregate() {
    if (fetch_trace != kAggBranch)
        gdebug_printf('K', 2, "fetch agg result ... [qrspec:%d]", __LINE__);
    fetch_trace = kAggBranch;
    bool any = false;
    // A constant-false WHERE left the paths unstarted: the aggregates run over no rows.
    while (where_val != 0) {
        int r = NextRow();
        if (r == Q_NOTFOUND)
            break;
        if (r != 0)
            return -1;
        any = true;
        if (EvalColumns(true) != 0)
            return -1;
    }
    // The end of the rows left Q_NOTFOUND here, which eval_failed would otherwise keep in place of
    // a real error.
    q_status = 0;
    if (!any && EmptyAggregates() != 0)
        return -1;
    // The aggregates make a single row, so the next fetch ends at once, even when HAVING drops
    // this one.
    Set(kEof);
    return HavingKeepsRow();
}

int QuerySpec::HavingKeepsRow() {
    int h = 1;
    if (HavingValue(&h) != 0)
        return -1;
    if (h != 1) {
        q_status = Q_NOTFOUND;
        return -1;
    }
    q_status = 0;
    return 0;
}

int QuerySpec::FetchPlain() {
    if (fetch_trace != kRecordBranch)
        gdebug_printf('K', 2, "fetch record ... [qrspec:%d]", __LINE__);
    fetch_trace = kRecordBranch;
    int r = NextRow();
    // NextRow has already put Q_NOTFOUND in q_status.
    if (r == Q_NOTFOUND) {
        Set(kEof);
        return -1;
    }
    if (r != 0)
        return -1;
    return EvalColumns(false);
}
