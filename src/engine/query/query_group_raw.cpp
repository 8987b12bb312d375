// The group pass reading its rows straight from the records: over one table and nothing else
// reading the rows' values (no WHERE, no subquery, no DISTINCT aggregate), the group table may
// take each row's integer columns from the record the path fetched, and the path then stops
// loading those columns into their references until the pass ends.
#include "common/gdebug.h"
#include "engine/mgmt/vdb.h"
#include "engine/query/direct_column.h"
#include "engine/query/query_tmp.h"

void QuerySpec::PlanRawGroup() {
    DropRawGroup();
    if (!lone_path_ || where != nullptr || subquery_cnt != 0 || !corr_list.empty() || Has(kCalcDist) ||
        group_tmp == nullptr)
        return;
    TableRef& table = *tables[0];
    if (table.view != nullptr || table.db == nullptr || table.access == nullptr)
        return;
    std::vector<FIELD_VALUE*> read;
    auto source = [&](EXPR* e, TmpTable::RawInt* out) {
        FIELD_VALUE* col = direct_column(e);
        DirectColumn c;
        if (col == nullptr || !table.db->PlanDirect(table.access, col, true, &c) || c.host_int == 0)
            return false;
        out->offset = c.offset;
        out->size = c.host_int;
        read.push_back(col);
        return true;
    };
    DirectCursor cursor = table.db->DirectRecord(table.access);
    if (!group_tmp->PlanRawRows(cursor.record, source))
        return;
    // Nothing else reads these columns until the pass ends.
    for (FIELD_VALUE* col : read) {
        DirectColumn c;
        table.db->PlanDirect(table.access, col, false, &c);
    }
    raw_group_ = true;
    gdebug_printf('K', 3, "Group rows read from the records (%zu columns)", read.size());
}

void QuerySpec::DropRawGroup() {
    if (!raw_group_)
        return;
    raw_group_ = false;
    TableRef& table = *tables[0];
    table.db->LoadEveryColumn(table.access);
    if (group_tmp != nullptr)
        group_tmp->DropRawRows();
}
