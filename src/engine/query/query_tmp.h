// The temporary tables of a query's passes: making one, and the expressions a GROUP BY or ORDER BY
// item stands for.
//
// Threads: as the query, one thread.
#pragma once

#include "engine/query/query_spec.h"
#include "engine/query/tmp_table.h"

// A new empty table (its deleter set); null after the failure is reported (Q_FAILED).
QueryTmpPtr query_tmp_new();
// After a failed set-up: the table is closed, q_status holds the status (rc when none was set);
// returns rc.
int query_tmp_setup_failed(TmpTable& t, int rc);
// The table's current record back into its expressions; 0, or -1 with q_status set.
int query_tmp_load(TmpTable& t);

// The expression of a GROUP BY or ORDER BY item: the result column it numbers, else its own.
// what names the item kind in the panic text.
template <class Item> EXPR* query_item_expr(QuerySpec& q, const Item& item, const char* what) {
    if (item.col_idx > 0 && item.col_idx <= q.col_cnt)
        return q.columns[static_cast<size_t>(item.col_idx - 1)]->expr.get();
    if (item.expr == nullptr)
        PANIC(what);
    return item.expr.get();
}
