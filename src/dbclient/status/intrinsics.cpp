// The table of intrinsics (see intrinsics.h).
#include "dbclient/status/intrinsics.h"

namespace {

// Looks up an intrinsic's number in one constant table and hands back its names. Both name
// functions go through idb__intrinsic, which scans the rows in order and returns a pointer into
// the table, so nothing is allocated or freed. A null third column marks an intrinsic that has a
// status name but no call name.
const IdbIntrinsic kIntrinsics[] = {
    {IDB_OPEN_INTRINSIC, "DBOPEN", "idb_open()"},
    {IDB_INFO_INTRINSIC, "DBINFO", "idb_info()"},
    {IDB_CLOSE_INTRINSIC, "DBCLOSE", "idb_close()"},
    {IDB_FIND_INTRINSIC, "DBFIND", nullptr},
    {IDB_GET_INTRINSIC, "DBGET", "idb_get()"},
    {IDB_UPDATE_INTRINSIC, "DBUPDATE", "idb_update()"},
    {IDB_PUT_INTRINSIC, "DBPUT", "idb_put()"},
    {IDB_DELETE_INTRINSIC, "DBDELETE", "idb_delete()"},
    {IDB_LOCK_INTRINSIC, "DBLOCK", "idb_lock()"},
    {IDB_UNLOCK_INTRINSIC, "DBUNLOCK", "idb_unlock()"},
    {IDB_CREATE_INTRINSIC, "DBCREATE", nullptr},
    {IDB_ERASE_INTRINSIC, "DBERASE", nullptr},
    {IDB_PURGE_INTRINSIC, "DBPURGE", nullptr},
    {IDB_LOGON_INTRINSIC, "DBLOGON", "idb_logon()"},
    {IDB_BEGIN_INTRINSIC, "DBBEGIN", "idb_begin()"},
    {IDB_ROLLBACK_INTRINSIC, "DBROLLBACK", "idb_rollback()"},
    {IDB_COMMIT_INTRINSIC, "DBCOMMIT", "idb_commit()"},
    {IDB_AUDIT_INTRINSIC, "DBAUDIT", "idb_audit()"},
    {IDB_FTCFIND_INTRINSIC, "FTCFIND", nullptr},
    {IDB_FTCGET_INTRINSIC, "FTCGET", nullptr},
    {IDB_FTCGETW_INTRINSIC, "FTCGETW", "idb_ftcgetw()"},
};

} // namespace

const IdbIntrinsic* idb__intrinsic(int32_t number) {
    for (const IdbIntrinsic& i : kIntrinsics)
        if (i.number == number)
            return &i;
    return nullptr;
}

const char* idb__intrinsic_name(int32_t number) {
    const IdbIntrinsic* i = idb__intrinsic(number);
    return i != nullptr ? i->status_name : nullptr;
}

const char* idb__intrinsic_call(int32_t number) {
    const IdbIntrinsic* i = idb__intrinsic(number);
    // An unknown number and a row without a call name both give the placeholder, so the result is
    // never null and can go straight into a trace line.
    return i != nullptr && i->call_name != nullptr ? i->call_name : "idb_?()";
}
