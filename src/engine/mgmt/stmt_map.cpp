// SQLStmtMap: registration, lookup and deletion of statements by handle.
#include "engine/mgmt/stmt_map.h"

#include "common/gdebug.h"
#include "engine/mgmt/sql_stmt.h"
#include "engine/util/qfail.h"

SQLStmtMap::~SQLStmtMap() {
    Reset();
}

void SQLStmtMap::Add(SQLStmt* stmt) {
    gdebug_printf('K', 3, "SQLStmtMap::Add() - Adding stmt handle %d", stmt->handle);
    last_ = nullptr;
    auto& slot = map_[stmt->handle];
    // A replaced entry is only forgotten: its statement still belongs to whoever deletes it.
    static_cast<void>(slot.release());
    slot.reset(stmt);
}

void SQLStmtMap::Delete(int handle) {
    last_ = nullptr;
    auto it = map_.find(handle);
    if (it == map_.end()) {
        gdebug_printf('K', 0, "SQLStmtMap::Delete() - unable to delete stmt handle %d", handle);
        return;
    }
    gdebug_printf('K', 3, "SQLStmtMap::Delete() - Deleting stmt handle %d", handle);
    // The statement is being destroyed by its owner (Destroy has already taken it out); the entry
    // must not delete it a second time.
    static_cast<void>(it->second.release());
    map_.erase(it);
}

SQLStmt* SQLStmtMap::Lookup(int handle) {
    auto it = map_.find(handle);
    if (it == map_.end() || !it->second) {
        QFAIL(Q_INVVAL, "stmtmap");
        return nullptr;
    }
    last_handle_ = handle;
    last_ = it->second.get();
    return last_;
}

void SQLStmtMap::Destroy(std::map<int, std::unique_ptr<SQLStmt>>::iterator it) {
    last_ = nullptr;
    int handle = it->first;
    std::unique_ptr<SQLStmt> stmt = std::move(it->second);
    stmt.reset();
    // A statement whose destructor did not take itself out leaves an empty entry behind.
    auto left = map_.find(handle);
    if (left != map_.end() && !left->second)
        map_.erase(left);
}

int SQLStmtMap::Drop(int handle) {
    if (Find(handle) == nullptr)
        return -1;
    Destroy(map_.find(handle));
    return 0;
}

void SQLStmtMap::Reset() {
    gdebug_printf('K', 3, "SQLStmtMap::Reset() - Deleting all statements");
    while (!map_.empty()) {
        auto it = map_.begin();
        gdebug_printf('K', 3, "SQLStmtMap::Reset() - Deleting stmt handle %d", it->first);
        Destroy(it);
    }
}
