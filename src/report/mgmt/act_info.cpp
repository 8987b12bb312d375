// VIEW statements: the catalog requests of VIEW TABLES, COLUMNS, [TABLE] PRIVILEGES and
// STATISTICS on a statement of their own, written through its device like a report.

#include "report/format/outdev.h"
#include "report/mgmt/act_engine.h"
#include "report/mgmt/engine_state.h"
#include "report/odbc/stmt.h"

namespace rpt {

// Runs a catalog request on a new statement and sends its result down the same path as a query's.
// info_begin has to come first, since it makes the statement and the output device that the view
// routines work with. Each view routine then asks the statement for its catalog data and, if that
// succeeds, hands over to write_result; a failure at any step returns q_status.
int EngineActions::info_begin() {
    if (!new_statement())
        return q_status;
    qdev_into = qdev_out->Clone();
    return 0;
}

int EngineActions::info_output() {
    return write_result();
}

int EngineActions::view_tables(const char* catalog, const char* schema, const char* table, const char* type) {
    DbStmt* s = stmt();
    // The null test must stay first: stmt() gives null after recording a failure, and || then
    // skips the call through s.
    if (s == nullptr || s->Tables(catalog, schema, table, type) != 0)
        return q_status;
    return info_output();
}

int EngineActions::view_columns(const char* catalog, const char* schema, const char* table,
                                const char* column) {
    DbStmt* s = stmt();
    if (s == nullptr || s->Columns(catalog, schema, table, column) != 0)
        return q_status;
    return info_output();
}

int EngineActions::view_table_privileges(const char* catalog, const char* schema, const char* table) {
    DbStmt* s = stmt();
    if (s == nullptr || s->TablePrivileges(catalog, schema, table) != 0)
        return q_status;
    return info_output();
}

int EngineActions::view_statistics(const char* catalog, const char* schema, const char* table) {
    DbStmt* s = stmt();
    if (s == nullptr || s->Statistics(catalog, schema, table) != 0)
        return q_status;
    return info_output();
}

} // namespace rpt
