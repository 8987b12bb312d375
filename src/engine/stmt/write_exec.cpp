// The shared steps of the writing statements' execution.
#include "engine/stmt/write_exec.h"

#include "common/gdebug.h"
#include "engine/mgmt/mgmt.h"
#include "engine/util/panic.h"
#include "engine/util/qstatus.h"

namespace {

// Frames a write: write_begin opens and locks, spool_query can drain the query, and write_end
// commits or rolls back. Each successful write_begin needs one write_end. Targets first point at
// the statement's expressions and move to spool holders through point_at_spool. A rollback that
// fails is a PANIC.
void rollback() {
    if (mgmt().TxRollback() != 0)
        PANIC("mgmt.TxRollback failed");
}

} // namespace

int write_begin(VDb* db, const TableHdl& hdl) {
    if (int rc = mgmt().TxBegin(1, hdl.db_idx))
        return rc;
    // A failed lock closes the level here, so the caller must not call write_end after a failure.
    if (int rc = db->Lock(hdl)) {
        rollback();
        return rc;
    }
    return 0;
}

int write_end(int rc) {
    if (rc == 0) {
        // The query's end may have left Q_NOTFOUND behind; clearing it before the commit keeps a
        // status the commit sets.
        q_status = 0;
        return mgmt().TxCommit();
    }
    rollback();
    return rc;
}

int spool_query(QuerySpec* select, SQLStmt* stmt, int recno_col, const std::vector<EXPR*>& values,
                RowSpool* spool) {
    int rc = select->Run(stmt);
    gdebug_printf('K', 2, " select done, rc = %d (%d)", rc, q_status);
    if (rc != 0)
        return rc;
    while ((rc = select->Fetch()) == 0) {
        int recno = 0;
        if (recno_col >= 0) {
            VAL_ENTRY* v = select->columns[static_cast<size_t>(recno_col)]->expr->Result();
            // The number picks the record to be written, so a NULL or another type stops here.
            if (v == nullptr || v->Null())
                PANIC("!colval->Null()");
            if (v->ValType() != FldType_Int)
                PANIC("colval->ValType() == FldType_Int");
            int32_t n = 0;
            v->GetInt(&n);
            recno = n;
        }
        if (int failed = spool->Append(recno, values.data()))
            return failed;
    }
    // Only a nonzero Fetch gets here, and Q_NOTFOUND marks the end of the rows.
    return q_status == Q_NOTFOUND ? 0 : rc;
}

// The targets only borrow the holders, so the spool must outlive their use.
void point_at_spool(const RowSpool& spool, std::vector<ColumnValue>* targets) {
    for (size_t i = 0; i < targets->size(); ++i)
        (*targets)[i].value = spool.value(static_cast<int>(i));
}

namespace {

// Searches tables, nested and listed subqueries, then the next query of a union. A target inside a
// FROM subquery is found at depth 1.
bool reads_table(const QuerySpec* q, const VDb* db, const TableHdl& hdl, int depth) {
    // Queries nest as deep as the parser lets them; the bound keeps a broken tree from looping.
    if (q == nullptr || depth > 256)
        return false;
    for (const auto& t : q->tables) {
        if (t->db == db && t->hdl.table_idx == hdl.table_idx)
            return true;
        if (reads_table(t->subquery, db, hdl, depth + 1))
            return true;
    }
    for (const auto& sub : q->subqueries)
        if (reads_table(sub.get(), db, hdl, depth + 1))
            return true;
    return reads_table(q->u_sel_next.get(), db, hdl, depth + 1);
}

} // namespace

bool query_reads_table(const QuerySpec& select, const VDb* db, const TableHdl& hdl) {
    return reads_table(&select, db, hdl, 0);
}

bool is_rowid_column(const FieldHdl& hdl) {
    int count = mgmt().FieldCount(TableHdl{hdl.db_idx, hdl.table_idx});
    // With 5 fields the record number is index 4; a failed or zero count gives false.
    return count > 0 && hdl.field_idx == count - 1;
}

ColumnValue make_target(const FieldHdl& hdl, const FieldInfo& info, EXPR* value,
                        const FieldInfo& value_info) {
    ColumnValue cv;
    cv.hdl = hdl;
    cv.def = mgmt().FindFieldInfo(hdl);
    cv.info = info;
    cv.value = value;
    cv.value_info = value_info;
    return cv;
}

std::vector<int> spool_widths(const std::vector<ColumnValue>& targets) {
    std::vector<int> widths;
    // Widths keep target order, since slot i later feeds target i.
    for (const ColumnValue& t : targets)
        widths.push_back(spool_width(t.value_info, t.info));
    return widths;
}
