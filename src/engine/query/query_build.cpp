// Building a query: the parser adds result columns, FROM entries, GROUP BY and ORDER BY items and
// subqueries.
#include "common/gdebug.h"
#include "engine/query/query_spec.h"

void QuerySpec::InsertColumn(int index, std::unique_ptr<QueryColumn> column) {
    if (index < 0 || index > col_cnt)
        PANIC("index >= 0 && index <= col_cnt");
    columns.insert(columns.begin() + index, std::move(column));
    col_cnt = static_cast<int>(columns.size());
}

void QuerySpec::AddTable(std::unique_ptr<TableRef> table) {
    table->from_idx = table_cnt;
    tables.push_back(std::move(table));
    table_cnt = static_cast<int>(tables.size());
}

void QuerySpec::AddGroup(std::unique_ptr<GroupItem> item) {
    groups.push_back(std::move(item));
    group_cnt = static_cast<int>(groups.size());
}

void QuerySpec::AddOrder(std::unique_ptr<OrderItem> item) {
    orders.push_back(std::move(item));
    order_cnt = static_cast<int>(orders.size());
}

void QuerySpec::AddSubquery(std::unique_ptr<QuerySpec> query) {
    // A subquery hangs off the query it stands in, so the subqueries of a statement form a tree
    // at any depth: each query is finished and checked after every query inside it, when their
    // column types are known.
    QuerySpec* q = query.get();
    subqueries.push_back(std::move(query));
    subquery_cnt = static_cast<int>(subqueries.size());
    gdebug_printf('Y', 2, "AddSubquery %p up=%p [%d] q=%p [qrspec:%d]", static_cast<void*>(this),
                  static_cast<void*>(query_up), subquery_cnt, static_cast<void*>(q), __LINE__);
}
