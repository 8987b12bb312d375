// The offer rules of the predicates for the index optimiser, with their trace lines.
#include "expr/predicates/optim_rules.h"

#include "common/gdebug.h"
#include "engine/util/panic.h"
#include "expr/expr_binary.h"
#include "expr/expr_multparam.h"
#include "expr/optim_key.h"
#include "expr/predicates/compare.h"
#include "expr/query_hooks.h"

namespace {

// The node's class name in the traces: its type name with "EXPR" for "Expr".
const char* class_suffix(const EXPR& node) {
    // Skips the four letters of "Expr": "Expr_REL_IN" leaves "_REL_IN", which the "EXPR%s" formats
    // complete.
    return EXPR::ExprTypeVerbose(&node) + 4;
}

void require_query(const QueryHooks* query) {
    if (query == nullptr)
        PANIC("select");
}

// Offers key with value as the other side: its occurrences collected, op as given.
void offer(QueryHooks* query, IdxHdl occ, OptimKeyInfo* key, EXPR* value, int32_t op) {
    value->SetupOccList(key->occs);
    key->value = value;
    key->op = op;
    query->AddOptimCandidate(occ, *key);
}

void trace_not_a_key(const char* type) {
    gdebug_printf('O', 3, " %s: not a FIELD or FIELD != OCC or CORRELATED --> cannot optimize", type);
}

} // namespace

// Tries each operand in turn as the key column of occ, with the opposite operand as the value.
// That value must neither refer to occ nor be correlated: col = 5 is offered, while a comparison
// of two columns of occ is refused from both sides. The result is true when at least one candidate
// was handed to query.
bool optimize_comparison(EXPR_BINARY& node, QueryHooks* query, IdxHdl occ) {
    require_query(query);
    gdebug_printf('O', 2, "EXPR%s::Optimize(occ_idx=%d)", class_suffix(node), occ.occ);
    if (node.left == nullptr)
        PANIC("Left()");
    if (node.right == nullptr)
        PANIC("Right()");
    EXPR& left = *node.left;
    EXPR& right = *node.right;
    const char* type = EXPR::ExprTypeVerbose(&node);
    bool offered = false;

    OptimKeyInfo lkey;
    if (left.GetKeyInfo(&lkey, occ)) {
        // A value that reads occ itself would need the very row the index is meant to find, so it
        // cannot supply the key.
        if (right.RefersToOcc(&occ)) {
            gdebug_printf('O', 2, " %s: FIELD(\"%s\") == OCC <-> EXPR == OCC --> cannot optimize", type,
                          lkey.KeyName());
        } else if (right.IsCorrelated()) {
            gdebug_printf('O', 2, " %s: FIELD(\"%s\") == OCC <-> EXPR CORRELATED --> cannot optimize", type,
                          lkey.KeyName());
        } else {
            gdebug_printf('O', 2, " %s: FIELD(\"%s\") == OCC <-> %s --> OK", type, lkey.KeyName(),
                          right.IsConstExpr() ? "CONST" : "EXPR");
            offer(query, occ, &lkey, &right, node.ExprType());
            offered = true;
        }
    }

    // A fresh record, because lkey may already carry a column, flags or a prefix length from the
    // left side.
    OptimKeyInfo rkey;
    if (right.GetKeyInfo(&rkey, occ)) {
        if (left.RefersToOcc(&occ)) {
            gdebug_printf('O', 2, " %s: EXPR == OCC <-> FIELD(\"%s\") == OCC --> cannot optimize", type,
                          rkey.KeyName());
        } else if (left.IsCorrelated()) {
            gdebug_printf('O', 2, " %s: EXPR CORRELATED <-> FIELD(\"%s\") == OCC --> cannot optimize", type,
                          rkey.KeyName());
        } else {
            gdebug_printf('O', 2, " %s: %s <-> FIELD(\"%s\") == OCC --> OK", type,
                          left.IsConstExpr() ? "CONST" : "EXPR", rkey.KeyName());
            // The operator is turned round because the column stands on the right: 5 < col is
            // offered as col > 5, with mirrored mapping Expr_REL_LT to Expr_REL_GT. Equality maps
            // to itself.
            offer(query, occ, &rkey, &left, rel_op_info(node.ExprType()).mirrored);
            return true;
        }
    }

    // The right side was not offered if control gets here, but the left one may have been, so the
    // trace is written only when neither was.
    if (!offered)
        trace_not_a_key(type);
    return offered;
}

bool optimize_slots(EXPR_UNARY_MULTPARAM& node, bool not_flag, QueryHooks* query, IdxHdl occ) {
    require_query(query);
    if (node.expr == nullptr)
        PANIC("Expr()");
    const char* cls = class_suffix(node);
    // Decided before the column is examined, since the values of a negated test name the rows to
    // leave out, not the ones to look up.
    if (not_flag) {
        gdebug_printf('O', 2, "NOT EXPR%s::Optimize(occ_idx=%d) --> cannot optimize", cls, occ.occ);
        return false;
    }
    gdebug_printf('O', 2, "EXPR%s::Optimize(occ_idx=%d)", cls, occ.occ);
    const char* type = EXPR::ExprTypeVerbose(&node);
    OptimKeyInfo key;
    if (!node.expr->GetKeyInfo(&key, occ)) {
        trace_not_a_key(type);
        return false;
    }
    // One unsuitable slot refuses the whole node, because its values are offered together: col IN
    // (1, c2) with c2 from the same occ gives no candidate.
    if (node.AnyParamRefersToOcc(&occ)) {
        gdebug_printf('O', 2, " %s: FIELD(\"%s\") == OCC <-> EXPR == OCC --> cannot optimize", type,
                      key.KeyName());
        return false;
    }
    if (node.AnyParamCorrelated()) {
        gdebug_printf('O', 2, " %s: FIELD(\"%s\") == OCC <-> EXPR CORRELATED --> cannot optimize", type,
                      key.KeyName());
        return false;
    }
    gdebug_printf('O', 2, " %s: %s <-> FIELD(\"%s\") == OCC --> OK", type,
                  node.AllParamsConst() ? "CONST" : "EXPR", key.KeyName());
    // Only the slots are asked for their occurrences, because the tested column belongs to occ
    // itself and is not part of the value. The node is offered as the value, which lets the
    // optimiser reach all its slots.
    node.SetupOccListParams(key.occs);
    key.value = &node;
    key.op = node.ExprType();
    query->AddOptimCandidate(occ, key);
    return true;
}

bool optimize_like(EXPR_UNARY& node, bool not_flag, QueryHooks* query, IdxHdl occ) {
    require_query(query);
    if (node.expr == nullptr)
        PANIC("Expr()");
    if (not_flag) {
        gdebug_printf('O', 2, "NOT EXPR_REL_LIKE::Optimize(occ_idx=%d) --> cannot optimize", occ.occ);
        return false;
    }
    gdebug_printf('O', 2, "EXPR_REL_LIKE::Optimize(occ_idx=%d)", occ.occ);
    const char* type = EXPR::ExprTypeVerbose(&node);
    OptimKeyInfo key;
    if (!node.expr->GetKeyInfo(&key, occ)) {
        gdebug_printf('O', 3, " %s: not a FIELD or FIELD != OCC --> cannot optimize", type);
        return false;
    }
    gdebug_printf('O', 2, " %s: FIELD(\"%s\") == OCC <-> CONST --> OK", type, key.KeyName());
    // occs stays empty, as the pattern is a literal or a parameter and reads no FROM entry.
    key.value = &node;
    key.op = node.ExprType();
    query->AddOptimCandidate(occ, key);
    return true;
}

// Offers nothing whatever the operands are; query is still required, so a null one panics here as
// in the other rules.
bool optimize_refused(const char* class_name, QueryHooks* query, IdxHdl occ) {
    require_query(query);
    gdebug_printf('O', 3, "%s::Optimize(occ_idx=%d) --> cannot optimize", class_name, occ.occ);
    return false;
}
