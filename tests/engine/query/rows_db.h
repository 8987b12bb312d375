// RowsDb: a database double whose tables are rows held in memory, read by serial access paths. It
// records what the executor asks of it (path starts, fetches, initialisations, resets) and can be
// told to fail a start, a fetch or an initialisation, so that the query executor can be tested
// without a database server.
//
// Threads: test code, one thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/mgmt/vaccess.h"
#include "engine/mgmt/vdb.h"

namespace query_test {

// One value of a row: NULL, an Int or a String.
struct Cell {
    enum Kind { kNull, kInt, kText } kind = kNull;
    int i = 0;
    std::string s;
};
Cell I(int v);
Cell S(const char* text);
Cell N();

struct RowsTable {
    std::string name;
    std::vector<std::string> columns; // Int columns end in '#', String columns do not
    std::vector<std::vector<Cell>> rows;
    int starts = 0;     // StartAccess calls on paths of this table
    int fetches = 0;    // rows delivered (NULL rows of outer joins included)
    int fail_start = 0; // the n-th start fails (0: never)
    int fail_fetch = 0; // the n-th fetch fails (0: never)
};

class RowsDb : public VDb {
  public:
    explicit RowsDb(std::vector<RowsTable> tables) : tables(std::move(tables)) {}

    RowsTable& Table(const char* name);

    const char* GetName() override { return "ROWS"; }
    bool valid(const FieldHdl& hdl) override;
    bool valid(const TableHdl& hdl) override;
    int Open(const char*, const char*, const char*, int) override { return 0; }
    int Close() override { return 0; }
    int FieldCount(int table_idx) override;
    int TableCount() override { return static_cast<int>(tables.size()); }
    int ElementCount(int, int) override { return 1; }
    int FindTable(const char* name) override;
    int FindField(int table_idx, const char* name, int kind) override;
    bool MatchName(const char* name) override;
    int GetFieldInfo(const FieldHdl& hdl, FieldInfo* info) override;
    int GetTableInfo(int, TableInfo*) override { return -1; }
    int GetIndexInfo(int, int, IndexInfo*) override { return -1; }
    int GetForeignKeyInfo(int, int, ForeignKeyInfo*) override { return 1; }
    int SetFieldMark(const FieldHdl&, int) override { return 0; }
    int StartAccess(VAccess* access) override;
    int FetchAccess(VAccess* access, FieldList* fields) override;
    int InitAccess(VAccess* access, FieldList* fields) override;
    void ResetAccess(VAccess* access) override;
    void* GetAccess(VAccess* access) override;
    int GetIndexRef(const OptimKeyInfo&, IndexRef*) override { return 0; }
    VAccess* AddSeqAccess(const TableHdl& hdl, const IdxHdl& occ, int outer) override;

    std::vector<RowsTable> tables;
    int inits = 0;
    int resets = 0;
    int fail_init = 0;            // the n-th InitAccess fails (0: never)
    std::vector<std::string> log; // "start T", "init T", "reset T" in call order
};

} // namespace query_test
