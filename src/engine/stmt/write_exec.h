// The steps DELETE, UPDATE and INSERT share when they execute: the statement's own transaction
// level with the table's lock taken before its query runs, the rows of the query read to the end
// into a RowSpool before the first write, the target columns of a write, and the end of the
// level (commit when every row was written, else roll back).
//
// Threads: used by the one thread that runs the statement.
#pragma once

#include <string>
#include <vector>

#include "engine/query/query_spec.h"
#include "engine/stmt/data_stmts.h"
#include "engine/stmt/row_spool.h"

// Opens a transaction level for a change of db's table hdl and locks the table; 0, or the
// failing result with the level rolled back.
int write_begin(VDb* db, const TableHdl& hdl);
// Ends the level write_begin opened: with rc 0, q_status becomes 0 and the level is committed;
// otherwise it is rolled back and rc is returned.
int write_end(int rc);

// Runs select (params as the statement holds them) and reads every row into spool: the record
// number from column recno_col (-1: none) and the current values of values. Traces the run's
// result as " select done, rc = %d (%d)". 0, or the failure of the run or a fetch.
int spool_query(QuerySpec* select, SQLStmt* stmt, int recno_col, const std::vector<EXPR*>& values,
                RowSpool* spool);

// Points every target's value at the spool's value for it (after RowSpool::Load).
void point_at_spool(const RowSpool& spool, std::vector<ColumnValue>* targets);

// Writes the spooled rows in delivery order: loads each, points targets (may be null) at its
// values and calls write(recno); counts each written row in *row_count. 0, or the first failure.
template <class Write>
int write_spooled(RowSpool& spool, std::vector<ColumnValue>* targets, int* row_count, Write write) {
    for (uint64_t n = 0; n < spool.size(); ++n) {
        int recno = 0;
        if (int rc = spool.Load(n, &recno))
            return rc;
        if (targets != nullptr)
            point_at_spool(spool, targets);
        if (int rc = write(recno))
            return rc;
        ++*row_count;
    }
    return 0;
}

// Whether any query of the tree of select reads db's table hdl.
bool query_reads_table(const QuerySpec& select, const VDb* db, const TableHdl& hdl);

// Whether hdl is the record-number column: the last field of its table, known by its place and
// not by the name setting, which may have changed since the database opened.
bool is_rowid_column(const FieldHdl& hdl);

// A target column for hdl, its value from value (described by value_info).
ColumnValue make_target(const FieldHdl& hdl, const FieldInfo& info, EXPR* value, const FieldInfo& value_info);

// The slot widths of a spool for targets.
std::vector<int> spool_widths(const std::vector<ColumnValue>& targets);
