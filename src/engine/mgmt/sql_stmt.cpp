// SQLStmt's out-of-line members: the destructor's trace and the base parameter hook.
#include "engine/mgmt/sql_stmt.h"

#include "common/gdebug.h"

SQLStmt::~SQLStmt() {
    gdebug_printf('K', 3, "SQLStmt::~SQLStmt() - hdl %d", handle);
}

int SQLStmt::GetParamValue(int, std::unique_ptr<VAL_ENTRY>*) {
    return QFAIL(Q_FAILED, "api");
}
