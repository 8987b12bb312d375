// The set test as an index-access candidate: column = ANY (uncorrelated subquery), i.e. column IN
// (SELECT ...), is offered with the node itself as its value, from which the IN access reads the
// cached values. Every refusal writes its reason to the optimiser's trace.
#include "common/gdebug.h"
#include "engine/util/panic.h"
#include "expr/optim_key.h"
#include "expr/query_hooks.h"
#include "expr/subquery/expr_query.h"

bool EXPR_QUERY_SET::Optimize(QueryHooks* query, IdxHdl occ) {
    if (query == nullptr)
        PANIC("select");
    QueryHooks& sub = Query();
    if (expr == nullptr)
        PANIC("expr");
    if (sub.IsCorrelated()) {
        gdebug_printf('O', 2, "EXPR_QUERY_SET::Optimize(occ_idx=%d) CORRELATED --> cannot optimize", occ.occ);
        return false;
    }
    if (all_flag) {
        gdebug_printf('O', 2, "EXPR_QUERY_SET::Optimize(occ_idx=%d) ALL --> cannot optimize", occ.occ);
        return false;
    }
    if (cmp_type != 3 || not_flag) {
        gdebug_printf('O', 2, "EXPR_QUERY_SET::Optimize(occ_idx=%d) NOT EQUAL --> cannot optimize", occ.occ);
        return false;
    }
    gdebug_printf('O', 2, "EXPR_QUERY_SET::Optimize(occ_idx=%d)", occ.occ);
    OptimKeyInfo key;
    if (!expr->GetKeyInfo(&key, occ)) {
        gdebug_printf('O', 3, "EXPR_QUERY_SET::Optimize(occ_idx=%d) --> cannot optimize", occ.occ);
        return false;
    }
    gdebug_printf('O', 2, " %s: CONST <-> FIELD(\"%s\") == OCC --> OK", ExprTypeVerbose(this), key.KeyName());
    key.value = this;
    key.op = Expr_QUERY_SET;
    query->AddOptimCandidate(occ, key);
    return true;
}

bool EXPR_QUERY_SET::GetKeyInfo(OptimKeyInfo* key, IdxHdl occ) {
    if (expr == nullptr)
        PANIC("expr");
    return expr->GetKeyInfo(key, occ);
}
