// The Optimize answers of the comparison, range, list, pattern and NULL-test nodes: each applies its
// offer rule.
#include "expr/predicates/between_in.h"
#include "expr/predicates/compare.h"
#include "expr/predicates/isnull.h"
#include "expr/predicates/like.h"
#include "expr/predicates/optim_rules.h"

// Comparison nodes that do not override this share the one rule, which tells them apart by their
// op-code.
bool EXPR_BINARY_REL::Optimize(QueryHooks* query, IdxHdl occ) {
    return optimize_comparison(*this, query, occ);
}

// Overrides the comparison rule, because <> offers no key.
bool EXPR_REL_NE::Optimize(QueryHooks* query, IdxHdl occ) {
    return optimize_refused("EXPR_REL_NE", query, occ);
}

bool EXPR_REL_BETWEEN::Optimize(QueryHooks* query, IdxHdl occ) {
    return optimize_slots(*this, not_flag, query, occ);
}

bool EXPR_REL_IN::Optimize(QueryHooks* query, IdxHdl occ) {
    return optimize_slots(*this, not_flag, query, occ);
}

// The refusal does not depend on the flag; not_flag only picks the name in the trace line, so IS
// NOT NULL is reported as EXPR_UNARY_NOT_ISNULL.
bool EXPR_UNARY_ISNULL::Optimize(QueryHooks* query, IdxHdl occ) {
    return optimize_refused(not_flag ? "EXPR_UNARY_NOT_ISNULL" : "EXPR_UNARY_ISNULL", query, occ);
}

// Passing not_flag on leaves the treatment of NOT LIKE to the rule.
bool EXPR_REL_LIKE::Optimize(QueryHooks* query, IdxHdl occ) {
    return optimize_like(*this, not_flag, query, occ);
}
