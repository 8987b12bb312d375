// The group pass: every joined row folds into group_tmp (one record per GROUP BY key, or per key
// and DISTINCT-aggregate value), then the groups are delivered one by one, or sorted into
// order_tmp first when the result is ordered or DISTINCT.
#include "common/gdebug.h"
#include "engine/query/query_tmp.h"
#include "engine/util/qfail.h"
#include "expr/aggregates/expr_calc.h"

namespace {

// A failure of the group table: its status, else Q_FAILED.
int group_table_failed() {
    if (q_status == 0)
        q_status = QERR(Q_FAILED);
    return -1;
}

// A failure at a later row: the rows still waiting for their groups are taken first, and a
// failure of theirs stands instead, as it came first.
int later_row_failed(TmpTable* t) {
    if (t != nullptr)
        t->GroupFlushBefore(q_status);
    return -1;
}

} // namespace

int QuerySpec::PassRow() {
    if (where_val == 0) {
        q_status = Q_NOTFOUND;
        return Q_NOTFOUND;
    }
    return NextRow();
}

int QuerySpec::SetupGrouping() {
    gdebug_printf('K', 3, "QuerySpec::SetupGrouping() [qrspec:%d]", __LINE__);
    group_tmp = query_tmp_new();
    if (group_tmp == nullptr)
        return q_status;
    TmpTable& t = *group_tmp;
    t.ClearDataFields();
    t.ClearKeyParts();
    int rc = t.AddDataFields(field_list);
    if (rc == 0) {
        t.SetupExprList(&calc_list);
        for (auto& g : groups)
            if ((rc = t.AddKeyPart(query_item_expr(*this, *g, "group[i]->expr != NULL"), 0)) != 0)
                break;
    }
    if (rc == 0 && Has(kCalcDist)) {
        EXPR* arg = nullptr;
        for (auto& c : columns)
            if (arg == nullptr)
                arg = c->expr->DistinctCalcExpr();
        if (arg == nullptr && having != nullptr)
            arg = having->DistinctCalcExpr();
        if (arg == nullptr)
            PANIC("distinct_calc_expr");
        if ((rc = arg->Eval()) == 0 && (rc = t.AddKeyPart(arg, 0)) == 0)
            t.calcdist_sz = t.key_parts.back().size + 1;
    }
    if (rc == 0)
        rc = t.GroupInit(group_cnt > 0 && !Has(kUnionSel) && !Has(kCalcDist) && !Has(kDistinct) &&
                         order_cnt == 0);
    return rc != 0 ? query_tmp_setup_failed(t, rc) : 0;
}

int QuerySpec::EmptyAggregates() {
    // Over no rows an aggregate shows its empty-set value, not what an earlier execution left.
    for (EXPR_UNARY_CALC* calc : calc_list)
        if (calc->SetEmptyResult() != 0)
            return -1;
    if (EvalColumns(false) != 0 || EvalOrderExprs() != 0)
        return -1;
    return 0;
}

int QuerySpec::SortCurrentRow(bool first) {
    if (first && SetupOrderBy() != 0)
        return -1;
    return (first_tmp != nullptr ? *first_tmp : *order_tmp).SortRecord() != 0 ? -1 : 0;
}

int QuerySpec::LoadGroupRecord() {
    // Conversions that links made of the previous group's values are stale.
    for (FIELD_VALUE* f : field_list)
        f->PrepareResult();
    if (query_tmp_load(*group_tmp) != 0)
        return -1;
    for (FIELD_VALUE* f : field_list)
        f->value_loaded = true;
    return 0;
}

int QuerySpec::GroupPass() {
    bool sorted = (!Has(kUnionSel) && order_cnt > 0) || Has(kDistinct);
    gdebug_printf('K', 2, "Perform group pass (D%d/C%d/G%d) ...", Has(kDistinct) ? 1 : 0,
                  Has(kCalcDist) ? 1 : 0, group_cnt);
    // A table of an earlier execution must not deliver its groups again.
    group_tmp.reset();
    int r = PassRow();
    if (r == Q_NOTFOUND) {
        q_status = 0;
        number_result_rows = 0;
        if (group_cnt > 0) {
            Set(kEof);
            return 0;
        }
        // A DISTINCT aggregate without GROUP BY still gives its one row over no rows.
        number_result_rows = having != nullptr ? -1 : 1;
        if (!sorted)
            return 0;
        int h = 1;
        if (EmptyAggregates() != 0 || HavingValue(&h) != 0)
            return -1;
        if (h != 1) {
            Set(kEof);
            number_result_rows = 0;
            return 0;
        }
        number_result_rows = 1;
        return SortCurrentRow(true) != 0 ? -1 : SortFirstRows();
    }
    int rows = 0;
    int rc = GroupRows(r, &rows);
    // The paths load every column again, whatever ended the pass.
    DropRawGroup();
    if (rc != 0)
        return rc;
    q_status = 0;
    Clear(kGroupStartPending);
    Clear(kGroupEndPending);
    gdebug_printf('K', 2, " rows = %d, groups = %u", rows, static_cast<unsigned>(group_tmp->count));
    int c = Has(kCalcDist) ? 1 : static_cast<int>(group_tmp->count);
    if (!sorted) {
        // Groups combined from several records while fetching, or dropped by HAVING, are not
        // known in advance.
        number_result_rows = having == nullptr && (group_cnt == 0 || !Has(kCalcDist)) ? c : -1;
        return 0;
    }
    gdebug_printf('K', 2, "Sort grouped results ...");
    int n = 0;
    for (;;) {
        int rc = FetchGroup();
        if (rc == Q_NOTFOUND)
            break;
        if (rc != 0 || SortCurrentRow(n == 0) != 0)
            return -1;
        n++;
    }
    q_status = 0;
    if (n == 0) {
        Set(kEof);
        number_result_rows = 0;
        return 0;
    }
    number_result_rows = Has(kDistinct) ? -1 : n;
    return SortFirstRows();
}

int QuerySpec::GroupRows(int r, int* rows) {
    for (; r != Q_NOTFOUND; r = PassRow()) {
        if (r != 0 || q_status != 0)
            return later_row_failed(group_tmp.get());
        // Rows read from the records evaluate nothing (the key is the group table's own).
        for (size_t i = 0; !raw_group_ && i < groups.size(); i++)
            if (query_item_expr(*this, *groups[i], "group[i]->expr != NULL")->Eval() != 0)
                return later_row_failed(group_tmp.get());
        if (*rows == 0) {
            if (SetupGrouping() != 0)
                return -1;
            PlanRawGroup();
        }
        // The key takes the DISTINCT argument's value before its aggregate evaluates it.
        if (Has(kCalcDist) && group_tmp->key_parts.back().expr->Eval() != 0)
            return later_row_failed(group_tmp.get());
        // A row may wait for its group while later rows are read, so fetching the group from
        // memory overlaps their work.
        if (group_tmp->GroupRecord(true) != 0)
            return group_table_failed();
        *rows += 1;
    }
    if (group_tmp->GroupFlush() != 0)
        return group_table_failed();
    return 0;
}

int QuerySpec::FetchGroup() {
    if (group_tmp == nullptr)
        PANIC("group_tmp");
    if (Has(kCalcDist))
        return FetchGroupDistinct();
    for (;;) {
        if (group_tmp->NextRecord() != 0)
            return q_status == Q_NOTFOUND ? Q_NOTFOUND : -1;
        if (group_direct)
            return 0;
        if (LoadGroupRecord() != 0)
            return -1;
        int h = 1;
        if (HavingValue(&h) != 0)
            return q_status;
        if (h != 1)
            continue;
        if (EvalColumns(false) != 0 || EvalOrderExprs() != 0)
            return -1;
        return 0;
    }
}

int QuerySpec::FetchGroupDistinct() {
    int h = 0; // HAVING of the group being finished
    for (;;) {
        if (Has(kGroupStartPending) || Has(kGroupEndPending)) {
            ResetCalcAll(true);
            if (!Has(kGroupStartPending)) {
                q_status = Q_NOTFOUND;
                return Q_NOTFOUND;
            }
            Clear(kGroupStartPending);
            Clear(kGroupEndPending);
            if (LoadGroupRecord() != 0)
                return -1;
            if (HavingValue(&h) != 0)
                return q_status;
            // Every aggregate starts its combination here, read by a column on this record or not.
            if (EvalColumns(true) != 0 || EvalOrderExprs() != 0)
                return q_status;
        }
        int changed = 0;
        int rc = group_tmp->NextRecord(&changed);
        if (rc != 0 && q_status != Q_NOTFOUND)
            return rc == Q_NOTFOUND ? -1 : rc;
        if (rc != 0 || changed) {
            // The end of the table, or a record of the next group: the group is finished.
            Set(rc != 0 ? kGroupEndPending : kGroupStartPending);
            Clear(rc != 0 ? kGroupStartPending : kGroupEndPending);
            if (h == 1) {
                q_status = 0;
                return 0;
            }
            continue;
        }
        if (LoadGroupRecord() != 0)
            return -1;
        if (HavingValue(&h) != 0)
            return q_status;
        if (EvalColumns(true) != 0 || EvalOrderExprs() != 0)
            return q_status;
    }
}

int QuerySpec::FetchDistinctAggregate() {
    Set(kEof);
    if (group_tmp == nullptr) {
        if (EmptyAggregates() != 0)
            return -1;
    } else if (FetchGroupDistinct() != 0) {
        // The table is one group: every record's stored states combine into the row, which
        // HAVING may have dropped (Q_NOTFOUND).
        return -1;
    }
    return HavingKeepsRow();
}
