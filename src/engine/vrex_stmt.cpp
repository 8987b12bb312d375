// Statements by handle through the engine interface.
#include "engine/mgmt/mgmt.h"
#include "engine/mgmt/sql_stmt.h"
#include "engine/vrex.h"
#include "engine/vrex_prologue.h"

// The calls below turn an integer handle into a statement through mgmt().FindStmt, then forward to
// it; an unknown handle gives -1. vrex_execute alone reshapes the statement's code, while fetch,
// close and the result getters return it as it comes. Dropping bypasses the lookup and leaves the
// handle to the manager.
int vrex_execute(int hdl, ParamList* params) {
    VREX_PROLOGUE("vrex_execute(hdl=%d, #param=%d)", hdl, params ? params->count : 0);
    SQLStmt* stmt = mgmt().FindStmt(hdl);
    if (stmt == nullptr)
        return -1;
    int rc = stmt->execute(params);
    if (rc == 0)
        return 0;
    // A failure that came back as a positive code without being recorded still reaches the caller.
    if (rc > 0 && q_status == 0)
        q_status = rc;
    // Failures reach the caller as -1, with the detail in q_status. An rc of 7 sets q_status to 7
    // if it was 0, but an earlier 3 stays; a negative rc leaves q_status alone.
    return -1;
}

int vrex_num_result_columns(int hdl) {
    VREX_PROLOGUE("vrex_num_result_columns(hdl=%d)", hdl);
    SQLStmt* stmt = mgmt().FindStmt(hdl);
    return stmt ? stmt->num_result_columns() : -1;
}

int vrex_result_column(int hdl, int idx, ResultColumnDesc* desc) {
    VREX_PROLOGUE("vrex_result_column(hdl=%d, idx=%d)", hdl, idx);
    SQLStmt* stmt = mgmt().FindStmt(hdl);
    return stmt ? stmt->result_column(idx, desc) : -1;
}

int vrex_fetch(int hdl) {
    VREX_PROLOGUE("vrex_fetch(hdl=%d)", hdl);
    SQLStmt* stmt = mgmt().FindStmt(hdl);
    return stmt ? stmt->fetch() : -1;
}

int vrex_get_result(int hdl, int idx, ResultValue* value) {
    VREX_PROLOGUE("vrex_get_result(hdl=%d, idx=%d)", hdl, idx);
    SQLStmt* stmt = mgmt().FindStmt(hdl);
    return stmt ? stmt->get_result(idx, value) : -1;
}

int vrex_num_rows(int hdl) {
    VREX_PROLOGUE("vrex_num_rows(hdl=%d)", hdl);
    SQLStmt* stmt = mgmt().FindStmt(hdl);
    return stmt ? stmt->num_rows() : -1;
}

int vrex_close_stmt(int hdl) {
    VREX_PROLOGUE("vrex_close_stmt(hdl=%d)", hdl);
    SQLStmt* stmt = mgmt().FindStmt(hdl);
    return stmt ? stmt->close() : -1;
}

int vrex_drop_stmt(int hdl) {
    VREX_PROLOGUE("vrex_drop_stmt(hdl=%d)", hdl);
    return mgmt().DropStmt(hdl);
}
