// GroupResults: choosing whether a grouped query's columns are written from its group records,
// and writing them.
#include "engine/stmt/group_results.h"

#include "engine/mgmt/value_conv.h"
#include "engine/query/query_spec.h"
#include "engine/util/plain_value.h"

namespace {

// One pass over the groups and nothing after it that reads the decoded values.
bool plain_grouping(const QuerySpec& q) {
    uint32_t passes = QuerySpec::kUnionSel | QuerySpec::kDistinct | QuerySpec::kCalcDist;
    return (q.flags & passes) == 0 && q.group_cnt > 0 && q.group_tmp != nullptr && q.having == nullptr &&
           q.order_cnt == 0 && q.subquery_cnt == 0 && !q.u_sel_next && q.u_sel_up == nullptr;
}

} // namespace

void GroupResults::Drop(QuerySpec& query) {
    query.group_direct = false;
    table_ = nullptr;
    fields_.clear();
    row_ = false;
}

void GroupResults::Plan(QuerySpec& query) {
    Drop(query);
    if (!plain_grouping(query))
        return;
    std::vector<TmpTable::ResultField> fields(query.columns.size());
    for (size_t i = 0; i < query.columns.size(); ++i) {
        if (!query.group_tmp->GroupResultField(query.columns[i]->expr.get(), &fields[i]))
            return;
        // A column whose values come in another type than it was described with (an aggregate
        // over a parameter bound with another type) takes the general path, which holds them to
        // the description.
        FieldType described = query.columns[i]->info.type;
        if (described != FldType_Param && fields[i].type != described)
            return;
    }
    fields_ = std::move(fields);
    table_ = query.group_tmp.get();
    query.group_direct = true;
}

void GroupResults::Write(int i, ResultValue* out, std::unique_ptr<char[]>* buffer, int* buffer_size) const {
    const TmpTable::ResultField& f = fields_[static_cast<size_t>(i)];
    PlainValue v;
    if (row_)
        table_->GroupResultValue(f, &v);
    else
        v.type = f.type;
    conv_plain(v, out, buffer, buffer_size);
}
