// MemDb: an in-memory database shaped like an IMAGE database, for engine tests without a database
// server. Tables are master or detail sets whose fields may be arrays; every table ends with the
// record-number column; masters have a key item, tables may have indexes, and paths lead from a
// master to its details. Renaming keeps the former name findable. Transaction calls are logged
// and the n-th begin, commit or rollback can be made to fail.
//
// Threads: test code, one thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/mgmt/vdb.h"

namespace engine_test {

struct MemField {
    std::string name;
    FieldType type = FldType_String;
    int display_width = 0;
    int storage_length = 0;
    int scale = 0;
    int elements = 1;   // 2 or more: an array item
    std::string former; // the name before an alias
};

struct MemIndex {
    std::string name;
    std::string column;
};

// A path from this (master) table to a detail table and its search item.
struct MemPath {
    std::string master_column;
    std::string detail_table;
    std::string detail_column;
};

struct MemTable {
    std::string name;
    bool master = false;
    std::string key; // a master's key item
    std::vector<MemField> fields;
    std::vector<MemIndex> indexes;
    std::vector<MemPath> paths;
    int rows = -1;
    std::string former;
};

struct MemSchema {
    std::string name; // the database's own name
    std::vector<MemTable> tables;
};

// Shorthands for fields: a string of display width w, an int, a double, a date.
MemField str_field(const char* name, int width, int elements = 1);
MemField int_field(const char* name, int elements = 1);
MemField dbl_field(const char* name);
MemField date_field(const char* name);

// Where the transaction calls of every MemDb go, in order, as "<name> begin <id>" and so on.
using TxLog = std::vector<std::string>;

// Which call (counted from 1 per database and kind) fails; 0 never.
struct TxFaults {
    int begin = 0;
    int commit = 0;
    int rollback = 0;
};

class MemDb : public VDb {
  public:
    // The databases a MemDb can open, by path.
    using Catalog = std::map<std::string, MemSchema>;

    MemDb(const Catalog* catalog, TxLog* log);
    ~MemDb() override;

    // Installs a maker of MemDbs over catalog (both outlive the databases) as the IMAGE6 maker.
    static void Install(const Catalog* catalog, TxLog* log);

    TxFaults faults;
    bool transactions = true; // what OffersTransactions answers
    int begins = 0;
    int commits = 0;
    int rollbacks = 0;
    std::string opened_path;
    std::string opened_login;

    const char* GetName() override;
    int DbType() override { return 2; }
    bool valid(const FieldHdl& hdl) override;
    bool valid(const TableHdl& hdl) override;
    int Open(const char* path, const char* login, const char* password, int rw_mode) override;
    int Close() override { return 0; }
    int SetItemAlias(const FieldHdl& hdl, const char* alias) override;
    int SetTableAlias(const TableHdl& hdl, const char* alias) override;
    int FieldCount(int table_idx) override;
    int TableCount() override;
    int ElementCount(int table_idx, int field_idx) override;
    int FindTable(const char* name) override;
    int FindField(int table_idx, const char* name, int kind) override;
    bool MatchName(const char* name) override;
    int GetFieldInfo(const FieldHdl& hdl, FieldInfo* info) override;
    int GetTableInfo(int table_idx, TableInfo* info) override;
    int GetIndexInfo(int table_idx, int index_no, IndexInfo* info) override;
    int GetForeignKeyInfo(int table_idx, int path_no, ForeignKeyInfo* info) override;
    int SetFieldMark(const FieldHdl&, int) override { return 0; }
    int StartAccess(VAccess*) override { return -1; }
    int FetchAccess(VAccess*, FieldList*) override { return -1; }
    void* GetAccess(VAccess*) override { return nullptr; }
    int GetIndexRef(const OptimKeyInfo&, IndexRef*) override { return 0; }
    VAccess* AddSeqAccess(const TableHdl&, const IdxHdl&, int) override { return nullptr; }
    int TxBegin(unsigned id) override;
    int TxCommit(unsigned id) override;
    int TxRollback(unsigned id) override;
    bool OffersTransactions() const override { return transactions; }

  private:
    // The field of the handle, or null for the record-number column.
    const MemField* Field(int table_idx, int field_idx) const;
    MemTable& Table(int table_idx) { return schema_.tables[static_cast<size_t>(table_idx)]; }
    int TxCall(const char* what, unsigned id, int* count, int fail_at);

    const Catalog* catalog_;
    TxLog* log_;
    MemSchema schema_;
    MemField rowid_; // the record-number column, named when the database opens
};

} // namespace engine_test
