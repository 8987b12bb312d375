// ImageDb6's transactions and locks. The client library keeps one stack of transaction levels
// for every database it has open, so the first database a DbList call reaches does the library
// call and the others only follow the level; locks belong to each database and are released when
// the level returns to 0.
#include "common/gdebug.h"
#include "dbclient/idb.h"
#include "engine/image/db_call.h"
#include "engine/image/image_db.h"
#include "engine/util/panic.h"

namespace {

int tx_lvl = 0;          // levels this binding began in the library and has not ended
unsigned last_tx_id = 0; // the id of the last begin, commit or rollback that reached the binding

} // namespace

int image_tx_level() {
    return tx_lvl;
}

void image_reset_tx_state() {
    tx_lvl = 0;
    last_tx_id = 0;
}

int ImageDb6::TxBegin(unsigned id) {
    gdebug_printf('S', 2, "ImageDb6::TxBegin(id=%d)", static_cast<int>(id));
    if (id == last_tx_id)
        return 0;
    last_tx_id = id;
    int32_t status[10] = {};
    if (idb_begin("", 1, status) != 0)
        return REPORT_DB_ERROR(status);
    ++tx_lvl;
    if (status[2] != tx_lvl)
        PANIC("status[2] == tx_lvl");
    return 0;
}

int ImageDb6::TxEnd(unsigned id, bool commit) {
    gdebug_printf('S', 2, commit ? "ImageDb6::TxCommit(id=%d)" : "ImageDb6::TxRollback(id=%d)",
                  static_cast<int>(id));
    if (id != last_tx_id) {
        last_tx_id = id;
        int32_t status[10] = {};
        int rc = commit ? idb_commit(1, status) : idb_rollback(0, 1, status);
        if (rc != 0)
            return REPORT_DB_ERROR(status);
        --tx_lvl;
    }
    return tx_lvl == 0 ? Unlock() : 0;
}

int ImageDb6::TxCommit(unsigned id) {
    return TxEnd(id, true);
}

int ImageDb6::TxRollback(unsigned id) {
    return TxEnd(id, false);
}

int ImageDb6::Lock(const TableHdl& hdl) {
    int32_t key = 0;
    switch (lock_mode) {
    case 0:
        return 0;
    case 1:
        break;
    case 3:
        if (!valid(hdl))
            PANIC("valid(thdl)");
        key = Table(hdl.table_idx)->setno;
        break;
    default:
        PANIC("ImageDb6::Lock: Unexpected lock mode");
    }
    if (locks.count(key) != 0)
        return 0;
    int32_t status[10] = {};
    if (idb_lock(static_cast<uint32_t>(dbid_), &key, lock_mode, status) != 0)
        return REPORT_DB_ERROR(status);
    locks[key] = 1;
    return 0;
}

int ImageDb6::Unlock() {
    if (lock_mode == 0)
        return 0;
    int32_t status[10] = {};
    if (idb_unlock(static_cast<uint32_t>(dbid_), nullptr, 1, status) != 0)
        return REPORT_DB_ERROR(status);
    locks.clear();
    return 0;
}
