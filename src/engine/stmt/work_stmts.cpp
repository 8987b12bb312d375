// BEGIN WORK, COMMIT WORK and ROLLBACK WORK.
#include "engine/stmt/work_stmts.h"

#include "common/gdebug.h"
#include "engine/mgmt/mgmt.h"

// Each statement passes its work to one Mgmt transaction call and returns that result, joining
// Mgmt's statements when constructed and leaving them when destroyed.
BeginWorkStmt::BeginWorkStmt() {
    mgmt().AddStmt(this);
}

BeginWorkStmt::~BeginWorkStmt() {
    mgmt().DeleteStmt(handle);
}

int BeginWorkStmt::execute(ParamList*) {
    gdebug_printf('K', 2, "BeginWorkStmt::execute()");
    // No database index is given, unlike in write_begin, which names one.
    return mgmt().TxBegin(0);
}

CommitWorkStmt::CommitWorkStmt() {
    mgmt().AddStmt(this);
}

CommitWorkStmt::~CommitWorkStmt() {
    mgmt().DeleteStmt(handle);
}

int CommitWorkStmt::execute(ParamList*) {
    gdebug_printf('K', 2, "CommitWorkStmt::execute()");
    // A failed commit is returned as it is, with no rollback tried here.
    return mgmt().TxCommit();
}

RollbackWorkStmt::RollbackWorkStmt() {
    mgmt().AddStmt(this);
}

RollbackWorkStmt::~RollbackWorkStmt() {
    mgmt().DeleteStmt(handle);
}

int RollbackWorkStmt::execute(ParamList*) {
    gdebug_printf('K', 2, "RollbackWorkStmt::execute()");
    return mgmt().TxRollback();
}
