// Readying a query's trees for an execution: parameters bound, result types derived, aggregates
// restarted, ORDER BY expressions evaluated.
#include "common/gdebug.h"
#include "engine/mgmt/sql_stmt.h"
#include "engine/query/query_spec.h"
#include "engine/util/qstatus.h"

namespace {

// Every tree of the query in the fixed order: result columns, ON conditions, where, GROUP BY items, having,
// ORDER BY items.
template <class F> void for_each_tree(QuerySpec& q, F&& f) {
    for (auto& c : q.columns)
        if (c->expr != nullptr)
            f(*c->expr);
    for (auto& on : q.joins)
        f(*on.cond);
    if (q.where != nullptr)
        f(*q.where);
    for (auto& g : q.groups)
        if (g->expr != nullptr)
            f(*g->expr);
    if (q.having != nullptr)
        f(*q.having);
    for (auto& o : q.orders)
        if (o->expr != nullptr)
            f(*o->expr);
}

} // namespace

int QuerySpec::InitExpr(SQLStmt* stmt) {
    QuerySpec* seg = u_sel_up != nullptr ? u_sel_up : u_sel_next.get();
    gdebug_printf('K', 2, " InitExpr: q=%p up=%p union=%p [qrspec:%d]", static_cast<void*>(this),
                  static_cast<void*>(query_up), static_cast<void*>(seg), __LINE__);
    for_each_tree(*this, [stmt](EXPR& e) {
        e.Reset(stmt);
        FieldInfo scratch;
        e.Info(&scratch);
    });
    if (q_status != 0)
        return -1;
    cur_occ = 0;
    Set(kSingleRowPending);
    fetch_trace = 0;
    return 0;
}

int QuerySpec::InitExprTree(SQLStmt* stmt) {
    if (InitExpr(stmt) != 0 || stmt == nullptr)
        return q_status == 0 ? 0 : -1;
    for (auto& sub : subqueries)
        if (sub->InitExprTree(stmt) != 0)
            return -1;
    if (Has(kUnionSel))
        for (QuerySpec* seg = u_sel_next.get(); seg != nullptr; seg = seg->u_sel_next.get())
            if (seg->InitExprTree(stmt) != 0)
                return -1;
    return 0;
}

int QuerySpec::EvalOrderExprs() {
    for (auto& o : orders)
        if (o->expr != nullptr && o->expr->Eval() != 0)
            return -1;
    return 0;
}

void QuerySpec::ResetCalcAll(bool final) {
    for_each_tree(*this, [final](EXPR& e) { e.ResetCalc(final); });
}
