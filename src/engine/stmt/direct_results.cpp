// DirectResults: choosing the result columns written straight from the fetched record, and
// writing them.
#include "engine/stmt/direct_results.h"

#include <algorithm>

#include "engine/mgmt/value_conv.h"
#include "engine/query/direct_column.h"
#include "engine/query/query_spec.h"
#include "expr/field_value.h"

namespace {

// The stored column behind result expression e when its value is the record's as it is: a link
// (the column itself is not a result expression) to a column direct_column takes.
FIELD_VALUE* direct_target(EXPR* e) {
    return e != nullptr && e->ExprType() == Expr_FIELD_LINK ? direct_column(e) : nullptr;
}

// Plain rows of one FROM entry that is a table: no pass over a temporary table, no UNION.
bool plain_query(const QuerySpec& q) {
    uint32_t passes =
        QuerySpec::kUnionSel | QuerySpec::kDistinct | QuerySpec::kCalcDist | QuerySpec::kAggFlag;
    if ((q.flags & passes) != 0 || q.group_cnt != 0 || q.order_cnt != 0 || q.u_sel_next ||
        q.u_sel_up != nullptr)
        return false;
    if (q.table_cnt != 1)
        return false;
    const TableRef& t = *q.tables[0];
    return t.subquery == nullptr && t.view == nullptr && t.db != nullptr && t.access != nullptr;
}

} // namespace

void DirectResults::Drop(QuerySpec& query) {
    for (auto& c : query.columns)
        c->direct = false;
    query.all_direct = false;
    if (db_ != nullptr)
        db_->LoadEveryColumn(access_);
    db_ = nullptr;
    access_ = nullptr;
    columns_.clear();
    cursor_ = {};
    row_ = false;
}

void DirectResults::Plan(QuerySpec& query) {
    Drop(query);
    if (!allowed || !plain_query(query))
        return;
    TableRef& table = *query.tables[0];
    std::vector<FIELD_VALUE*> targets(query.columns.size(), nullptr);
    std::vector<EXPR*> direct_links;
    for (size_t i = 0; i < query.columns.size(); ++i) {
        targets[i] = direct_target(query.columns[i]->expr.get());
        if (targets[i] != nullptr)
            direct_links.push_back(query.columns[i]->expr.get());
    }
    if (direct_links.empty())
        return;
    columns_.assign(query.columns.size(), DirectColumn{});
    int served = 0;
    for (size_t i = 0; i < targets.size(); ++i) {
        FIELD_VALUE* col = targets[i];
        if (col == nullptr)
            continue;
        // The column stays loaded when anything but a direct result reads it: a condition, an
        // expression, a subquery or a holder outside the trees.
        bool load = query.subquery_cnt != 0 || col->ref_unlinked != 0 || col->weak_count != 0;
        for (FIELD_LINK* l : col->links)
            if (std::find(direct_links.begin(), direct_links.end(), l) == direct_links.end())
                load = true;
        if (!table.db->PlanDirect(table.access, col, load, &columns_[i]))
            continue;
        query.columns[i]->direct = true;
        ++served;
    }
    if (served == 0) {
        columns_.clear();
        return;
    }
    db_ = table.db;
    access_ = table.access;
    cursor_ = db_->DirectRecord(access_);
    if (cursor_.record == nullptr || cursor_.recno == nullptr)
        return Drop(query);
    query.all_direct = served == static_cast<int>(query.columns.size());
}

void DirectResults::WriteNull(const DirectColumn& c, ResultValue* out, std::unique_ptr<char[]>* buffer,
                              int* buffer_size) {
    PlainValue v;
    v.type = c.info->type;
    conv_plain(v, out, buffer, buffer_size);
}

int DirectResults::count() const {
    return static_cast<int>(std::count_if(columns_.begin(), columns_.end(),
                                          [](const DirectColumn& c) { return c.info != nullptr; }));
}
