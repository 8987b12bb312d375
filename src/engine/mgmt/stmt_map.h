// SQLStmtMap: the live statements by handle. It owns them: a statement hands itself over in its
// constructor (Mgmt::AddStmt) and takes itself out in its destructor (Mgmt::DeleteStmt); the map
// deletes a statement only through Drop and Reset.
//
// Threads: process-global through Mgmt; one thread at a time uses the engine.
#pragma once

#include <map>
#include <memory>

#include "engine/mgmt/sql_stmt.h"

class SQLStmtMap {
  public:
    SQLStmtMap() = default;
    SQLStmtMap(const SQLStmtMap&) = delete;
    SQLStmtMap& operator=(const SQLStmtMap&) = delete;
    ~SQLStmtMap();

    // Takes over stmt under its handle (an entry under that handle is replaced).
    void Add(SQLStmt* stmt);
    // Removes the entry of handle without deleting anything; traced when there is none.
    void Delete(int handle);
    // The statement, or null with q_status Q_INVVAL. The last one found is answered inline: the
    // row calls name the same statement again and again.
    SQLStmt* Find(int handle) {
        if (last_ != nullptr && handle == last_handle_)
            return last_;
        return Lookup(handle);
    }
    // Deletes the statement of handle (its destructor removes the entry); 0, or -1 with Q_INVVAL.
    int Drop(int handle);
    // Deletes every statement, lowest handle first.
    void Reset();

    int size() const { return static_cast<int>(map_.size()); }

  private:
    SQLStmt* Lookup(int handle);
    void Destroy(std::map<int, std::unique_ptr<SQLStmt>>::iterator it);

    std::map<int, std::unique_ptr<SQLStmt>> map_;
    // The last statement found: a result set is read by many calls on one handle. Forgotten by
    // every change of the map.
    int last_handle_ = -1;
    SQLStmt* last_ = nullptr;
};
