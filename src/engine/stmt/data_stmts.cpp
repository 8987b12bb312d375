// DeleteStmt, UpdateStmt and InsertStmt: construction, counts, close and parameters.
#include "engine/stmt/data_stmts.h"

#include "engine/mgmt/mgmt.h"
#include "engine/stmt/select_stmt.h"
#include "engine/util/qstatus.h"

DeleteStmt::DeleteStmt() {
    mgmt().AddStmt(this);
}

DeleteStmt::~DeleteStmt() {
    mgmt().DeleteStmt(handle);
}

// Closing ends the query's run but keeps the query object, and the count drops to 0, as it also
// does at the start of execute().
int DeleteStmt::close() {
    row_count = 0;
    if (select != nullptr)
        select->Close();
    return 0;
}

int DeleteStmt::GetParamValue(int param_no, std::unique_ptr<VAL_ENTRY>* out) {
    // execute() sets params just while it spools the query and nulls it again before the first
    // write.
    return stmt_param_value(params, param_no, Q_INVVAL, out);
}

UpdateStmt::UpdateStmt() {
    mgmt().AddStmt(this);
}

UpdateStmt::~UpdateStmt() {
    mgmt().DeleteStmt(handle);
}

int UpdateStmt::close() {
    row_count = 0;
    if (select != nullptr)
        select->Close();
    return 0;
}

int UpdateStmt::GetParamValue(int param_no, std::unique_ptr<VAL_ENTRY>* out) {
    return stmt_param_value(params, param_no, Q_INVVAL, out);
}

void UpdateStmt::AddSetColumn(const char* name) {
    // A null name is stored as an empty string, so the column keeps its position among the SET
    // columns.
    set_columns.emplace_back(name != nullptr ? name : "");
    // execute() requires set_count + 1 query columns: two SET columns need three, the last being
    // the record number.
    set_count++;
}

InsertStmt::InsertStmt() {
    mgmt().AddStmt(this);
}

InsertStmt::~InsertStmt() {
    mgmt().DeleteStmt(handle);
    // The value trees may read the query's columns; they go first.
    values.clear();
}

int InsertStmt::close() {
    row_count = 0;
    // Null for the VALUES form, which has no query to close.
    if (select != nullptr)
        select->Close();
    return 0;
}

int InsertStmt::GetParamValue(int param_no, std::unique_ptr<VAL_ENTRY>* out) {
    return stmt_param_value(params, param_no, Q_INVVAL, out);
}
