// DELETE and UPDATE execution: the statement's level and the table's lock first, then the query
// read to the end (record numbers and, for UPDATE, the new values), then one write per row in the
// order the query delivered them. Each row is therefore changed once, from its values before the
// statement, whatever the writes do to the access path the query walked.
#include <cstdio>

#include "common/gdebug.h"
#include "engine/mgmt/mgmt.h"
#include "engine/stmt/data_stmts.h"
#include "engine/stmt/write_exec.h"
#include "engine/util/panic.h"
#include "engine/util/qstatus.h"

int DeleteStmt::execute(ParamList* p) {
    gdebug_printf('K', 2, "DeleteStmt::execute()");
    row_count = 0;
    if (select == nullptr)
        PANIC("select");
    if (select->col_cnt != 1)
        PANIC("select->col_cnt == 1");
    const TableRef& from = *select->tables[0];
    gdebug_printf('K', 2, " table %s", from.table.c_str());
    if (select->columns[0]->info.type != FldType_Int)
        PANIC("col->info.type == FldType_Int");

    if (int rc = write_begin(from.db, from.hdl))
        return rc;
    RowSpool spool({});
    params = p;
    int rc = spool_query(select.get(), this, 0, {}, &spool);
    params = nullptr;
    if (rc == 0)
        rc = write_spooled(spool, nullptr, &row_count,
                           [&](int recno) { return from.db->DeleteRecord(from.hdl, recno); });
    if (rc != 0)
        row_count = 0; // rolled back: no row stays changed
    return write_end(rc);
}

int UpdateStmt::execute(ParamList* p) {
    gdebug_printf('K', 2, "UpdateStmt::execute()");
    row_count = 0;
    if (select == nullptr || select->table_cnt != 1)
        PANIC("select && select->table_cnt == 1");
    if (set_count == 0 || select->col_cnt != set_count + 1)
        PANIC("upd_col_cnt && select->col_cnt == upd_col_cnt+1");
    if (select->columns[static_cast<size_t>(set_count)]->info.type != FldType_Int)
        PANIC("col->info.type == FldType_Int");
    const TableRef& from = *select->tables[0];
    gdebug_printf('K', 2, " table %s", from.table.c_str());

    // The SET columns resolve before anything runs, so a wrong name changes nothing.
    std::vector<ColumnValue> targets;
    std::vector<EXPR*> values;
    for (int i = 0; i < set_count; ++i) {
        const std::string& name = set_columns[static_cast<size_t>(i)];
        FieldHdl hdl;
        FieldInfo info;
        if (mgmt().LookupField(from.hdl, name.c_str(), &hdl, &info) != 0) {
            std::snprintf(q_info, sizeof q_info, "Unable to resolve %.40s", name.c_str());
            return q_status = QERR(Q_INVREL);
        }
        if (is_rowid_column(hdl)) {
            std::snprintf(q_info, sizeof q_info, "Can't update column %s", info.name);
            return q_status = QERR(Q_INVREL);
        }
        const QueryColumn& col = *select->columns[static_cast<size_t>(i)];
        targets.push_back(make_target(hdl, info, col.expr.get(), col.info));
        values.push_back(col.expr.get());
    }

    if (int rc = write_begin(from.db, from.hdl))
        return rc;
    RowSpool spool(spool_widths(targets));
    params = p;
    int rc = spool_query(select.get(), this, set_count, values, &spool);
    params = nullptr;
    if (rc == 0)
        rc = write_spooled(spool, &targets, &row_count, [&](int recno) {
            return from.db->UpdateRecord(from.hdl, recno, set_count, targets.data());
        });
    if (rc != 0)
        row_count = 0; // rolled back: no row stays changed
    return write_end(rc);
}
