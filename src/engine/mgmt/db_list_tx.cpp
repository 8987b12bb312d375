// DbList's transaction level across every open database. A failing begin is undone on the
// databases that began; a failing commit or rollback stops the process, because after a partial
// commit the databases would disagree and only the database servers' own recovery of the ended
// client can bring them back to one state.
//
// A database without transactions keeps each change at once: its changes are refused inside a
// transaction (and BEGIN WORK and autocommit off when no database offers one), so that a rollback
// the engine reports as done never leaves one of them behind.
#include <cstdio>

#include "common/gdebug.h"
#include "engine/mgmt/db_list.h"
#include "engine/util/panic.h"
#include "engine/util/qfail.h"

namespace {

int refuse(const char* text) {
    std::snprintf(q_info, Q_INFO_SIZE, "%s", text);
    q_status = qerr(Q_READONLY, "Q_READONLY", "dblist", __LINE__);
    return Q_READONLY;
}

// hint, when not empty, tells the client what to do instead.
int refuse_without_transactions(VDb* db, const char* hint = "") {
    std::snprintf(q_info, Q_INFO_SIZE, "Database %s offers no transactions%s", db->GetName(), hint);
    q_status = qerr(Q_NOTRANS, "Q_NOTRANS", "dblist", __LINE__);
    return Q_NOTRANS;
}

} // namespace

bool DbList::OffersTransactions() const {
    for (const auto& db : list_)
        if (db->OffersTransactions())
            return true;
    return false;
}

int DbList::TransactionRefusal(int flag, int target_db) const {
    if (flag != 1)
        return OffersTransactions() ? 0 : refuse_without_transactions(At(0));
    // Outside a transaction the change is committed on its own, which such a database does anyway.
    const bool inside = tx_level_ > 0 || autocommit_ == 0;
    VDb* db = At(target_db) ? At(target_db) : At(0);
    return inside && !db->OffersTransactions() ? refuse_without_transactions(db) : 0;
}

int DbList::AccessRefusal(int flag, int target_db) const {
    if (flag == 1) {
        // A data change is checked on the database it writes, at every level.
        const VDb* db = At(target_db) ? At(target_db) : At(0);
        if (db->rw_mode == 0)
            return refuse("Database opened for READONLY access");
        if (db->rw_mode == 2 && tx_level_ == 0)
            return refuse("Database opened for LIMITED write access");
        return 0;
    }
    if (tx_level_ == 0 && At(0)->rw_mode == 0)
        return refuse("Database opened for READONLY access");
    return 0;
}

int DbList::BeginAll() {
    for (int d = 0; d < size(); ++d) {
        if (list_[static_cast<size_t>(d)]->TxBegin(tx_id_) == 0)
            continue;
        ++tx_id_;
        for (int u = d - 1; u >= 0; --u)
            if (list_[static_cast<size_t>(u)]->TxRollback(tx_id_) != 0)
                PANIC("VDb::TxRollback() failed");
        return -1;
    }
    return 0;
}

int DbList::TxBegin(int flag, int target_db) {
    ++tx_id_;
    gdebug_printf('S', 2, "DbList::TxBegin(id=%d)", static_cast<int>(tx_id_));
    if (list_.empty()) {
        std::snprintf(q_info, Q_INFO_SIZE, "%s", "No database open");
        q_status = qerr(Q_DBNOTOPEN, "Q_DBNOTOPEN", "dblist", __LINE__);
        return Q_DBNOTOPEN;
    }
    if (int refused = AccessRefusal(flag, target_db))
        return refused;
    if (int refused = TransactionRefusal(flag, target_db))
        return refused;
    if (BeginAll() != 0)
        return -1;
    ++tx_level_;
    if (tx_level_ == 1 && autocommit_ == 0 && flag == 1) {
        // Autocommit off: the outer level stays open after the data change ends its own.
        ++tx_id_;
        if (BeginAll() != 0)
            return -1;
        ++tx_level_;
    }
    return 0;
}

int DbList::TxCommit() {
    if (tx_level_ == 0) {
        gdebug_printf('S', 2, "DbList::TxCommit() TX not active");
        return 0;
    }
    ++tx_id_;
    gdebug_printf('S', 2, "DbList::TxCommit(id=%d)", static_cast<int>(tx_id_));
    for (auto& db : list_)
        if (db->TxCommit(tx_id_) != 0)
            PANIC("VDb::TxCommit() failed");
    --tx_level_;
    return 0;
}

int DbList::TxRollback() {
    if (tx_level_ == 0) {
        gdebug_printf('S', 2, "DbList::TxRollback() TX not active");
        return 0;
    }
    ++tx_id_;
    gdebug_printf('S', 2, "DbList::TxRollback(id=%d)", static_cast<int>(tx_id_));
    for (auto& db : list_)
        if (db->TxRollback(tx_id_) != 0)
            PANIC("VDb::TxRollback() failed");
    --tx_level_;
    return 0;
}

int DbList::TxLevel() const {
    gdebug_printf('S', 2, "DbList::TxLevel() TX level is %d", tx_level_);
    return tx_level_;
}

int DbList::TxAutocommit(int mode) {
    gdebug_printf('S', 2, "DbList::TxAutocommit() TX mode %d", mode);
    // Many applications (pyodbc among them) switch autocommit off unless told otherwise.
    if (mode == 0 && !list_.empty() && !OffersTransactions())
        return refuse_without_transactions(At(0), ": connect with autocommit on");
    autocommit_ = mode;
    return 0;
}
