// The sort pass: the result rows of the join (or the one aggregate row) go into order_tmp in
// ORDER BY order, without duplicates for DISTINCT, and are fetched from there.
#include "common/gdebug.h"
#include "engine/query/query_tmp.h"
#include "engine/util/qfail.h"

namespace {

// Whether an ORDER BY item orders by a value that no result column shows.
bool orders_unshown(const QuerySpec& q) {
    for (const auto& o : q.orders)
        if (o->col_idx <= 0)
            return true;
    return false;
}

} // namespace

int QuerySpec::SetupOrderBy() {
    gdebug_printf('K', 3, "QuerySpec::SetupOrderBy() [qrspec:%d]", __LINE__);
    // DISTINCT rows that differ only in an ORDER BY value they do not show are one row: each row
    // goes first into first_tmp, keyed by a hash of its columns and then by the ORDER BY, which
    // keeps the first of each distinct row; order_tmp then sorts those by their ORDER BY values.
    // The columns are no key parts, so a row wider than a key still sorts.
    bool first_of = Has(kDistinct) && orders_unshown(*this);
    if (first_of) {
        first_tmp = query_tmp_new();
        if (first_tmp == nullptr)
            return q_status;
        TmpTable& f = *first_tmp;
        f.ClearDataFields();
        int rc = 0;
        for (size_t i = 0; rc == 0 && i < columns.size(); i++)
            rc = f.AddDataField(columns[i]->expr.get());
        for (size_t i = 0; rc == 0 && i < orders.size(); i++) {
            EXPR* e = query_item_expr(*this, *orders[i], "order[i]->expr != NULL");
            // The ORDER BY values travel with the row, to key it in order_tmp.
            if ((rc = f.AddDataField(e)) == 0)
                rc = f.AddKeyPart(e, orders[i]->desc);
        }
        if (rc == 0)
            rc = f.SortInitFirstOf(col_cnt);
        if (rc != 0)
            return query_tmp_setup_failed(f, rc);
    }
    order_tmp = query_tmp_new();
    if (order_tmp == nullptr)
        return q_status;
    TmpTable& t = *order_tmp;
    t.ClearDataFields();
    int rc = 0;
    for (auto& c : columns)
        if ((rc = t.AddDataField(c->expr.get())) != 0)
            break;
    for (size_t i = 0; rc == 0 && i < orders.size(); i++)
        rc = t.AddKeyPart(query_item_expr(*this, *orders[i], "order[i]->expr != NULL"), orders[i]->desc);
    if (rc == 0)
        rc = t.SortInit(Has(kDistinct) && !first_of ? 1 : 0);
    return rc != 0 ? query_tmp_setup_failed(t, rc) : 0;
}

int QuerySpec::SortFirstRows() {
    if (first_tmp == nullptr)
        return 0;
    TmpTable& f = *first_tmp;
    for (;;) {
        if (f.SortNext() != 0)
            break;
        if (query_tmp_load(f) != 0 || order_tmp->SortRecord() != 0)
            return -1;
    }
    if (q_status != Q_NOTFOUND)
        return -1;
    q_status = 0;
    first_tmp.reset();
    return 0;
}

int QuerySpec::SortPass() {
    bool agg = Has(kAggFlag);
    gdebug_printf('K', 2, "Sort db results (D%d/O%d) ...", Has(kDistinct) ? 1 : 0, order_cnt);
    // A table of an earlier execution must not deliver its rows again.
    order_tmp.reset();
    int rows = 0;
    for (int r = PassRow(); r != Q_NOTFOUND; r = PassRow()) {
        if (r != 0 || q_status != 0)
            return -1;
        if (EvalColumns(agg) != 0 || EvalOrderExprs() != 0)
            return -1;
        if (!agg && SortCurrentRow(rows == 0) != 0)
            return -1;
        rows++;
    }
    q_status = 0;
    gdebug_printf('K', 2, " rows = %d", rows);
    int n = Has(kDistinct) ? -1 : rows;
    if (agg) {
        // One aggregate row to sort; HAVING keeps or drops it as in an unsorted aggregate.
        if (rows == 0 && EmptyAggregates() != 0)
            return -1;
        int h = 1;
        if (HavingValue(&h) != 0)
            return -1;
        if (h == 1 && SortCurrentRow(true) != 0)
            return -1;
        n = h == 1 ? 1 : 0;
    } else if (rows == 0) {
        n = 0;
    }
    if (n == 0)
        Set(kEof);
    number_result_rows = n;
    q_status = 0;
    return n == 0 ? 0 : SortFirstRows();
}

int QuerySpec::FetchOrder() {
    if (order_tmp == nullptr)
        PANIC("order_tmp");
    if (order_tmp->SortNext() != 0) {
        if (q_status == Q_NOTFOUND)
            Set(kEof);
        return -1;
    }
    return query_tmp_load(*order_tmp);
}
