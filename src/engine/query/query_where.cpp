// The conditions of a query: the truth of WHERE and HAVING, the WHERE's conjuncts judged at an
// outer level of the join, and the ON conjuncts judged on the rows of the entry each belongs to.
#include <cstdio>

#include "engine/query/query_spec.h"
#include "engine/util/qstatus.h"
#include "expr/expr_binary.h"

namespace {

// The truth of a condition's current value: -1 NULL, 0 false, 1 true. A value that is not an Int
// ends the statement: no condition the engine builds gives one.
int cond_truth(EXPR* cond, int* value) {
    if (int rc = cond->Eval(); rc != 0) {
        if (q_status == 0)
            q_status = rc;
        return -1;
    }
    VAL_ENTRY* v = cond->Result();
    if (v == nullptr || v->ValType() != FldType_Int) {
        std::snprintf(q_info, Q_INFO_SIZE, "condition value of type %d is not a truth value",
                      v == nullptr ? -1 : static_cast<int>(v->ValType()));
        q_status = QERR(Q_INVEXPR);
        return -1;
    }
    if (v->Null()) {
        *value = -1;
        return 0;
    }
    int32_t i = 0;
    if (v->GetInt(&i) != 0) {
        q_status = QERR(Q_INVEXPR);
        return -1;
    }
    *value = i != 0 ? 1 : 0;
    return 0;
}

// The AND-conjuncts of a condition, left to right, and (when asked) the AND nodes joining them.
void split_and(EXPR* cond, std::vector<EXPR*>* out, std::vector<EXPR*>* joins = nullptr) {
    if (cond == nullptr)
        return;
    if (cond->ExprType() == Expr_COND_AND) {
        auto* b = static_cast<EXPR_BINARY*>(cond);
        if (joins != nullptr)
            joins->push_back(cond);
        split_and(b->left.get(), out, joins);
        split_and(b->right.get(), out, joins);
        return;
    }
    out->push_back(cond);
}

IdxHdl entry_occ(const TableRef& t) {
    return t.access != nullptr ? t.access->Context()->occ : IdxHdl{t.from_idx};
}

int cached_truth(EXPR* cond, int cached, int* value) {
    if (cached != -1) {
        *value = cached;
        return 0;
    }
    if (cond == nullptr) {
        *value = 1;
        return 0;
    }
    return cond_truth(cond, value);
}

} // namespace

int QuerySpec::WhereValue(int* value) {
    return cached_truth(where.get(), where_val, value);
}

int QuerySpec::HavingValue(int* value) {
    return cached_truth(having.get(), having_val, value);
}

void QuerySpec::PlanConditions() {
    where_conj_.clear();
    where_ands_.clear();
    split_and(where.get(), &where_conj_, &where_ands_);
    on_at_.assign(static_cast<size_t>(table_cnt), {});
    lone_path_ = table_cnt == 1 && joins.empty() && tables[0]->subquery == nullptr && tables[0]->oj_dep == 0;
    if (joins.empty() || access_order.empty())
        return;
    for (const JoinOn& on : joins) {
        // An ON condition is judged on the rows of the entry its join brings in, and only there:
        // a conjunct that reads no column of that entry (a constant, a parameter, a column of an
        // earlier entry) decides whether the entry joins, never which earlier rows are kept.
        // Should the entry not be outer-joined, the condition filters as a WHERE would, once
        // every entry it reads is there.
        int owner = -1;
        for (int pos = 0; pos < table_cnt; pos++)
            if (EntryAt(pos).from_idx == on.from_idx)
                owner = pos;
        if (owner < 0)
            PANIC("ON condition of an entry not in the join order");
        if (EntryAt(owner).oj_dep == 0)
            for (int pos = owner + 1; pos < table_cnt; pos++) {
                IdxHdl occ = entry_occ(EntryAt(pos));
                if (on.cond->RefersToOcc(&occ))
                    owner = pos;
            }
        split_and(on.cond.get(), &on_at_[static_cast<size_t>(owner)]);
    }
}

int QuerySpec::OuterLevelTest(bool* pass) {
    *pass = true;
    if (where_val != -1)
        return 0;
    bool judged = false;
    int rc = 0;
    for (EXPR* conj : where_conj_) {
        if (conj->NeedsFieldData())
            continue;
        judged = true;
        int v = -1;
        if (cond_truth(conj, &v) != 0) {
            rc = -1;
            break;
        }
        if (v == 0) {
            *pass = false;
            break;
        }
    }
    // An AND node keeps the answer it gave for the row it last judged and takes it as current
    // while its operands' values are: the conjuncts just judged on their own for this row would
    // make it give the last row's answer (a NULL date's NULL, say) for the whole WHERE.
    if (judged)
        for (EXPR* node : where_ands_)
            if (ValPtr* r = node->ResultAddr(); *r != nullptr)
                (*r)->evaluated = false;
    return rc;
}

int QuerySpec::OnTest(int pos, bool* pass) {
    *pass = true;
    for (EXPR* conj : on_at_[static_cast<size_t>(pos)]) {
        int v = -1;
        if (cond_truth(conj, &v) != 0)
            return -1;
        if (v != 1) {
            *pass = false;
            return 0;
        }
    }
    return 0;
}
