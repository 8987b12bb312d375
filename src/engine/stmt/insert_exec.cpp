// INSERT execution: the target columns (the column list, or every column and array element of
// the table but the record number) paired with the VALUES list or the query's columns, then one
// record per row inside the statement's own transaction level. A query that reads the target
// table is read to the end first, so the rows it adds are never read again.
#include <cstdio>

#include "common/gdebug.h"
#include "engine/mgmt/mgmt.h"
#include "engine/stmt/data_stmts.h"
#include "engine/stmt/write_exec.h"
#include "engine/util/panic.h"
#include "engine/util/qstatus.h"

namespace {

// Runs an INSERT by pairing each value source with a target column and then writing records
// between write_begin and write_end. execute looks up the database and picks the VALUES path or
// the query path, and both call Targets before a level is opened, so a bad column or count returns
// with nothing to roll back. The params member is set only while expressions are evaluated and is
// cleared afterwards. Each target points at the expression that feeds it, so evaluating or
// fetching changes what the next InsertRecord stores.
int columns_do_not_match() {
    std::snprintf(q_info, sizeof q_info, "%s", "Number of columns do no match");
    return q_status = QERR(Q_INVREL);
}

} // namespace

// Appends one target per source, in source order, and returns 0 or the status it set. out must
// come in empty, because its size also serves as the index of the next source.
int InsertStmt::Targets(const std::vector<Source>& sources, std::vector<ColumnValue>* out) {
    if (!columns.empty()) {
        if (columns.size() != sources.size())
            PANIC(select ? "ins_col_cnt == select->col_cnt" : "!ins_col_cnt || ins_col_cnt == ins_val_cnt");
        for (size_t i = 0; i < columns.size(); ++i) {
            FieldInfo info;
            if (mgmt().GetFieldInfo(columns[i].hdl, &info) != 0)
                return q_status = QERR(Q_INVREL);
            // Naming the record number is an error here, while the walk without a column list
            // passes over it silently.
            if (is_rowid_column(columns[i].hdl)) {
                std::snprintf(q_info, sizeof q_info, "Can't insert column %s", info.name);
                return q_status = QERR(Q_INVREL);
            }
            out->push_back(make_target(columns[i].hdl, info, sources[i].expr, *sources[i].info));
        }
        return 0;
    }
    int field_cnt = mgmt().FieldCount(hdl);
    if (field_cnt < 0)
        return q_status = QERR(Q_INVVAL);
    for (int n = 0; n < field_cnt; ++n) {
        int element_cnt = mgmt().ElementCount(hdl, n);
        for (int e = 0; e < element_cnt; ++e) {
            // Element -1 stands for the whole of a column that is not an array. A table with a
            // plain column, an array of 3 and the record number gives elements -1, 0, 1 and 2, so
            // it needs 4 sources.
            FieldHdl f{hdl.db_idx, hdl.table_idx, n, element_cnt == 1 ? -1 : e};
            FieldInfo info;
            if (mgmt().GetFieldInfo(f, &info) != 0)
                return q_status = QERR(Q_INVREL);
            if (is_rowid_column(f)) {
                if (!(n == field_cnt - 1 && e == 0 && element_cnt == 1))
                    PANIC("n == field_cnt-1 && e == 0 && element_cnt == 1");
                continue;
            }
            // Checked before sources is indexed, so too few values end here instead of reading
            // past the vector.
            size_t next = out->size();
            if (next >= sources.size())
                return columns_do_not_match();
            out->push_back(make_target(f, info, sources[next].expr, *sources[next].info));
        }
    }
    // The walk stops at the last column, so values left over show up only in this comparison.
    if (out->size() != sources.size())
        return columns_do_not_match();
    return 0;
}

int InsertStmt::execute(ParamList* p) {
    gdebug_printf('K', 2, "InsertStmt::execute()");
    // Reset first, so a run that fails early does not report the count of the previous one.
    row_count = 0;
    gdebug_printf('K', 2, " table %s", table.c_str());
    db = mgmt().Dbs().At(hdl.db_idx);
    if (db == nullptr)
        PANIC("db");
    return select != nullptr ? ExecuteQuery(p) : ExecuteValues(p);
}

int InsertStmt::ExecuteValues(ParamList* p) {
    if (values.empty())
        PANIC("ins_val_cnt");
    std::vector<Source> sources;
    for (Value& v : values)
        sources.push_back(Source{v.expr.get(), &v.info});
    std::vector<ColumnValue> targets;
    if (int rc = Targets(sources, &targets))
        return rc;

    params = p;
    q_status = 0;
    // Evaluation happens before the transaction level opens. Eval's result is not looked at, so a
    // failure is seen only through q_status, which is why it is cleared just above.
    for (ColumnValue& t : targets) {
        t.value->Reset(this);
        // Replaces the description make_target copied from the statement with the one the
        // expression gives after Reset.
        t.value->Info(&t.value_info);
        t.value->Eval();
        if (q_status != 0) {
            params = nullptr;
            return q_status;
        }
    }
    params = nullptr;

    if (int rc = write_begin(db, hdl))
        return rc;
    int rc = db->InsertRecord(hdl, static_cast<int>(targets.size()), targets.data());
    if (rc == 0 && q_status == 0) {
        row_count = 1;
        return write_end(0);
    }
    // A zero rc with q_status set must still reach write_end as nonzero, or the level would be
    // committed.
    return write_end(rc != 0 ? rc : q_status);
}

int InsertStmt::ExecuteQuery(ParamList* p) {
    if (!values.empty())
        PANIC("!ins_val_cnt");
    std::vector<Source> sources;
    for (auto& col : select->columns)
        sources.push_back(Source{col->expr.get(), &col->info});
    std::vector<ColumnValue> targets;
    if (int rc = Targets(sources, &targets))
        return rc;
    int count = static_cast<int>(targets.size());

    // The lock is taken before the query runs, so reading and writing both happen inside the
    // level.
    if (int rc = write_begin(db, hdl))
        return rc;
    int rc = 0;
    params = p;
    if (query_reads_table(*select, db, hdl)) {
        // The rows the statement adds must not reach its own query.
        std::vector<EXPR*> exprs;
        // The expressions are collected now because write_spooled later points the targets at the
        // spool's holders instead.
        for (const ColumnValue& t : targets)
            exprs.push_back(t.value);
        RowSpool spool(spool_widths(targets));
        rc = spool_query(select.get(), this, -1, exprs, &spool);
        // The spooled rows hold finished values, so writing them needs no parameters.
        params = nullptr;
        if (rc == 0)
            rc = write_spooled(spool, &targets, &row_count,
                               [&](int) { return db->InsertRecord(hdl, count, targets.data()); });
    } else {
        rc = select->Run(this);
        gdebug_printf('K', 2, " select done, rc = %d (%d)", rc, q_status);
        // Rows are written as they are fetched. With 3 rows, row_count reaches 3 and the fourth
        // Fetch ends the loop with a nonzero rc.
        while (rc == 0 && (rc = select->Fetch()) == 0) {
            rc = db->InsertRecord(hdl, count, targets.data());
            if (rc == 0)
                ++row_count;
        }
        // Running out of rows is the normal end, so it becomes 0 and write_end commits.
        if (rc != 0 && q_status == Q_NOTFOUND)
            rc = 0;
        params = nullptr;
    }
    if (rc != 0)
        row_count = 0; // rolled back: no row stays added
    return write_end(rc);
}
