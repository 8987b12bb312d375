// QuantifiedTruth: one comparison at a time, in three-valued logic.
#include "expr/subquery/quantified_truth.h"

#include "expr/values/val_entry.h"

bool cmp_holds(int32_t cmp_type, int k) {
    switch (cmp_type) {
    case 1:
        return k < 0;
    case 2:
        return k <= 0;
    case 3:
        return k == 0;
    case 4:
        return k != 0;
    case 5:
        return k >= 0;
    case 6:
        return k > 0;
    default:
        return false;
    }
}

// Adding after the answer is decided is harmless: the value is not compared.
int QuantifiedTruth::Add(VAL_ENTRY* x, VAL_ENTRY* v) {
    if (decided_)
        return 0;
    // Compare ranks NULLs as values (two NULLs give 0), so they must be caught before it.
    if (x->Null() || v->Null()) {
        unknown_ = true;
        return 0;
    }
    int k = 0;
    if (int rc = x->Compare(v, &k))
        return rc;
    // 5 > ALL (7): k is -1, type 6 fails, false differs from all_, so decided.
    if (cmp_holds(cmp_type_, k) != all_)
        decided_ = true;
    return 0;
}

int QuantifiedTruth::Answer() const {
    if (decided_)
        return all_ ? TRUTH_FALSE : TRUTH_TRUE;
    if (unknown_)
        return TRUTH_UNKNOWN;
    return all_ ? TRUTH_TRUE : TRUTH_FALSE;
}
