// Mgmt: the engine's one management object. It owns the open databases, the FIELD definitions,
// the live statements and the views, numbers tables and columns for the catalog, resolves names
// for the parser and keeps the transaction level across all databases. The engine interface and
// the statement objects reach it through mgmt().
//
// Threads: process-global and unguarded; one thread at a time uses the engine.
#pragma once

#include <functional>
#include <memory>

#include "engine/mgmt/db_list.h"
#include "engine/mgmt/field_def.h"
#include "engine/mgmt/stmt_map.h"
#include "engine/mgmt/view.h"

// Makes a closed database object of one kind.
using VDbMaker = std::function<std::unique_ptr<VDb>()>;

class Mgmt {
  public:
    Mgmt() = default;
    Mgmt(const Mgmt&) = delete;
    Mgmt& operator=(const Mgmt&) = delete;
    ~Mgmt();

    // The maker of "IMAGE6" databases; none until the database binding installs one.
    void SetImage6Maker(VDbMaker maker);

    // Opens a database of type "IMAGE6" and appends it; 0, or -1 with the failure in q_status.
    int OpenDb(const char* type, const char* path, const char* login, const char* password, const char* alias,
               int rw_mode, int lock_mode);
    // Deletes every statement, rolls back open transaction levels, deletes the views and the
    // databases and drops the FIELD definitions.
    void CloseDb();

    void AddStmt(SQLStmt* stmt) { stmts_.Add(stmt); }
    void DeleteStmt(int handle) { stmts_.Delete(handle); }
    SQLStmt* FindStmt(int handle) { return stmts_.Find(handle); }
    // Deletes the statement of handle; 0, or -1 with Q_INVVAL.
    int DropStmt(int handle) { return stmts_.Drop(handle); }
    int StmtCount() const { return stmts_.size(); }

    // Catalog by 1-based numbers.
    int GetTableInfo(int n, TableInfo* info) const { return dbs_.GetTableInfo(n - 1, info); }
    int GetColumnInfo(int n, int c, ColumnInfo* info) { return dbs_.GetColumnInfo(n - 1, c - 1, info); }
    int GetIndexInfo(int n, int i, IndexInfo* info) const { return dbs_.GetIndexInfo(n - 1, i - 1, info); }
    int GetForeignKeyInfo(int n, int p, ForeignKeyInfo* info) const {
        return dbs_.GetForeignKeyInfo(n - 1, p - 1, info);
    }

    int GetFieldInfo(const FieldHdl& hdl, FieldInfo* info) const { return dbs_.GetFieldInfo(hdl, info); }
    int LookupTable(const char* db_name, const char* table_name, TableHdl* out) const {
        return dbs_.LookupTable(db_name, table_name, out);
    }
    int LookupField(const TableHdl& tab, const char* name, FieldHdl* out, FieldInfo* info) const {
        return dbs_.LookupField(tab, name, out, info);
    }
    int FieldCount(const TableHdl& tab) const { return dbs_.FieldCount(tab); }
    int ElementCount(const TableHdl& tab, int field_idx) const { return dbs_.ElementCount(tab, field_idx); }
    const DbList& Dbs() const { return dbs_; }

    // Stores a FIELD definition (replacing an earlier one for the column) and gives the column
    // the definition's alias.
    int SetFieldInfo(const FieldHdl& hdl, FieldDefRef def);
    FieldDef* FindFieldInfo(const FieldHdl& hdl) const { return field_infos_.Find(hdl); }

    int AddView(ViewRef view) { return views_.Add(std::move(view)); }
    int DropView(const char* qualifier, const char* owner, const char* name) {
        return views_.Delete(qualifier, owner, name);
    }
    View* FindView(const char* qualifier, const char* owner, const char* name) const {
        return views_.Find(qualifier, owner, name);
    }
    ViewRef FindViewRef(const char* qualifier, const char* owner, const char* name) const {
        return views_.FindRef(qualifier, owner, name);
    }
    int ViewCount() const { return views_.count(); }
    // View n (0-based): its table entry; -1 with Q_INVVAL for no such view.
    int GetViewTableInfo(int n, TableInfo* info) const;
    // Column c of view n: the view's answer; -1 with Q_NOTFOUND (no trace) for no such view.
    int GetViewColumnInfo(int n, int c, ColumnInfo* info) const;

    // Transactions across every open database (see DbList).
    int TxBegin(int flag, int target_db = -1) { return dbs_.TxBegin(flag, target_db); }
    int TxCommit() { return dbs_.TxCommit(); }
    int TxRollback() { return dbs_.TxRollback(); }
    int TxLevel() const { return dbs_.TxLevel(); }
    int TxAutocommit(int mode) { return dbs_.TxAutocommit(mode); }

  private:
    // Members are destroyed after the destructor body has deleted the statements, which still
    // unregister themselves here.
    DbList dbs_;
    FieldInfoMap field_infos_;
    SQLStmtMap stmts_;
    ViewList views_;
    VDbMaker image6_maker_;
};

// The process's one management object.
inline Mgmt& mgmt() {
    // Inline: every row of a result set reaches it several times.
    static Mgmt instance;
    return instance;
}
