// DbList: the open databases in the order of opening (the position is the database index), the
// engine-wide numbering of their tables and columns for the catalog, name lookup for the parser,
// and the one transaction level that spans every open database.
//
// Global table numbers (0-based here): the tables of database 0, then of database 1, ..., then
// the views in creation order. Column numbers: fields in order, an array field (two elements or
// more) one number per element.
//
// Threads: process-global through Mgmt; one thread at a time uses the engine.
#pragma once

#include <memory>
#include <vector>

#include "engine/mgmt/vdb.h"

struct ColumnInfo;

class DbList {
  public:
    DbList() = default;
    DbList(const DbList&) = delete;
    DbList& operator=(const DbList&) = delete;
    ~DbList();

    void Add(std::unique_ptr<VDb> db);
    // The database, or null for an index out of range.
    VDb* At(int db_idx) const;
    int size() const { return static_cast<int>(list_.size()); }
    // Deletes every database.
    void Clear();

    // Global table number n to (database, table); a db_idx equal to size() means table_idx is a
    // view number. 0; -1 with Q_NOTFOUND (no trace) one past the end, Q_INVVAL beyond or below 0.
    int MapTable(int n, int* db_idx, int* table_idx) const;

    // Catalog answers by global table number and 0-based column, index or path number.
    int GetTableInfo(int n, TableInfo* info) const;
    int GetColumnInfo(int n, int c, ColumnInfo* info);
    int GetIndexInfo(int n, int i, IndexInfo* info) const;
    int GetForeignKeyInfo(int n, int p, ForeignKeyInfo* info) const;

    // The column's description with its FIELD definition applied; -1 (no status) for a handle
    // with a -1 part.
    int GetFieldInfo(const FieldHdl& hdl, FieldInfo* info) const;
    // With a database name: its table; without: the first database that has the table. 0 or -1.
    int LookupTable(const char* db_name, const char* table_name, TableHdl* out) const;
    // A plain field by name, or one element of an array field as NAME<separator><number>. 0 or -1.
    int LookupField(const TableHdl& tab, const char* name, FieldHdl* out, FieldInfo* info) const;
    // -1 for a handle with a -1 part.
    int FieldCount(const TableHdl& tab) const;
    int ElementCount(const TableHdl& tab, int field_idx) const;
    int SetFieldAlias(const FieldHdl& hdl, const char* alias) const;

    // Transactions. flag 1: the implicit begin of a data change on database target_db; flag 0:
    // BEGIN WORK (target_db unused). 0, -1, or a positive status: refused by the access mode, or
    // Q_NOTRANS for BEGIN WORK when no database offers transactions and for a change inside a
    // transaction (a level open, or autocommit off) to a database that offers none.
    int TxBegin(int flag, int target_db);
    int TxCommit();
    int TxRollback();
    int TxLevel() const;
    // 0; Q_NOTRANS (the mode unchanged) for autocommit off when databases are open and none of
    // them offers transactions.
    int TxAutocommit(int mode);
    // Whether some open database offers transactions.
    bool OffersTransactions() const;

  private:
    VDb* CheckedDb(int db_idx, const char* assertion) const;
    void ApplyFieldDef(const FieldHdl& hdl, FieldInfo* info) const;
    int AccessRefusal(int flag, int target_db) const;
    int TransactionRefusal(int flag, int target_db) const;
    // Begins one level on every database; undoes the begun ones on a failure (-1).
    int BeginAll();

    std::vector<std::unique_ptr<VDb>> list_;
    // Name of an array element made by the last GetColumnInfo.
    std::unique_ptr<char[]> element_name_;

    int tx_level_ = 0;
    unsigned tx_id_ = 0;
    int autocommit_ = 0;
};
