// View: the catalog answers of a view.
#include "engine/mgmt/view.h"

#include "engine/mgmt/engine_type.h"
#include "engine/mgmt/host_records.h"
#include "engine/query/query_spec.h"
#include "engine/util/panic.h"
#include "engine/util/qfail.h"

View::View() = default;
View::~View() = default;

int View::GetColumnInfo(int i, ColumnInfo* info) const {
    // An explicit column list sets the count even when the query has a different number of
    // columns.
    int n = column_count() != 0 ? column_count() : (select ? select->col_cnt : 0);
    // i == n passes this test because it is the regular end of the list. With three columns, 0 to
    // 2 are described, 3 gives Q_NOTFOUND, and -1 or 4 give Q_INVVAL.
    if (i < 0 || i > n)
        return QFAIL(Q_INVVAL, "crview");
    if (i == n) {
        // The end returns -1 just as an error does, so a caller walking the columns must look at
        // q_status to tell them apart.
        q_status = Q_NOTFOUND;
        return -1;
    }
    // A column list longer than the query has no description of its own beyond the query's end.
    if (!select || i >= select->col_cnt)
        return QFAIL(Q_INVVAL, "crview");
    const FieldInfo& col = select->columns[static_cast<size_t>(i)]->info;
    int type = engine_value_type(col);
    if (type < 0)
        PANIC("DbList::GetColumnInfo(): unexpected info.type");
    *info = ColumnInfo{};
    // A listed name points into the view's own string, so the answer must not be used after the
    // view is freed.
    info->name = column_count() != 0 ? column_names[static_cast<size_t>(i)].c_str() : col.name;
    info->type = type;
    info->length = col.storage_length;
    info->display = col.display_width;
    info->scale = col.scale;
    info->remarks = nullptr;
    info->nullable = 1;
    return 0;
}

int View::GetTableInfo(TableInfo* info) const {
    *info = TableInfo{};
    info->kind = VREX_VIEW;
    // Owner and name are borrowed from the view, not copied.
    info->owner = owner.c_str();
    info->name = name.c_str();
    info->remarks = nullptr;
    info->cardinality = -1;
    return 0;
}
