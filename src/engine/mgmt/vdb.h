// VDb: the abstract database that the engine reads and writes through. Each database kind (the
// IMAGE binding) implements it; the engine numbers its tables and fields, asks it for catalog
// answers, access paths and record writes, and runs transactions on it.
//
// FtsKeyList: the full-text search keys handed to a database by one access path.
//
// Results that say "status" are 0 or a positive Q_* code with the reason set through qerr.
// Threads: a database belongs to the process's one engine thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/mgmt/host_records.h"
#include "engine/util/field_info.h"
#include "engine/util/handles.h"
#include "engine/util/plain_value.h"

struct TableInfo;
struct IndexInfo;
struct ForeignKeyInfo;
struct IndexRef;
struct OptimKeyInfo;
struct OptimCandidate;
struct ColumnValue;
class VAccess;
class FtsExprList;
class FIELD_VALUE;

// The column references of a query that an access path loads (not owned).
using FieldList = std::vector<FIELD_VALUE*>;

struct DirectColumn;
// Writes column c from its bytes at src (for the record number: its four bytes) in the client
// form of its type into out, the data into *buffer (replaced when *buffer_size is too small).
using DirectWriter = void (*)(const DirectColumn& c, const char* src, ResultValue* out,
                              std::unique_ptr<char[]>* buffer, int* buffer_size);

// A result column written straight from the record its access path fetched.
struct DirectColumn {
    const void* column = nullptr;    // the database's own description of the stored column
    const FieldInfo* info = nullptr; // the column reference's description (type, date format)
    int offset = -1;                 // in the fetched record; -1: the record number
    int size = 0;                    // bytes of the stored element
    // 2 or 4: an Int column whose element is a host integer of that many bytes, its value as it
    // is (signed, never NULL); 0 for any other column and for the record number.
    int host_int = 0;
    DirectWriter write = nullptr;
};

// The value of a host integer of size (2 or 4) bytes at src, as host_int means it: signed, in the
// host's order.
inline int32_t direct_host_int(const char* src, int size) {
    if (size == 2) {
        int16_t v;
        std::memcpy(&v, src, sizeof v);
        return v;
    }
    int32_t v;
    std::memcpy(&v, src, sizeof v);
    return v;
}

// Where a path keeps the record it holds since its last fetch (null when none) and its number:
// read after each fetch, valid while the path exists and is not started again.
struct DirectCursor {
    const char* const* record = nullptr;
    const int* recno = nullptr;
};

class VDb {
  public:
    VDb() = default;
    VDb(const VDb&) = delete;
    VDb& operator=(const VDb&) = delete;

    // 0: the alias when set, else the database's own name.
    virtual const char* GetName() = 0;
    // 1
    virtual ~VDb();
    // 2: database type code (0 for the base).
    virtual int DbType();
    // 3, 4: whether the handle's table (and field) lie in this database.
    virtual bool valid(const FieldHdl& hdl) = 0;
    virtual bool valid(const TableHdl& hdl) = 0;
    // 5: status.
    virtual int Open(const char* path, const char* login, const char* password, int rw_mode) = 0;
    // 6: status.
    virtual int Close() = 0;
    // 7, 8: the field or table answers to the alias as well as to its former name; status
    // (Q_SORRY in the base).
    virtual int SetItemAlias(const FieldHdl& hdl, const char* alias);
    virtual int SetTableAlias(const TableHdl& hdl, const char* alias);
    // 9-11: counts; ElementCount is 1 for a plain field.
    virtual int FieldCount(int table_idx) = 0;
    virtual int TableCount() = 0;
    virtual int ElementCount(int table_idx, int field_idx) = 0;
    // 12: table index or -1; the name or the name before an alias matches.
    virtual int FindTable(const char* name) = 0;
    // 13: field index or -1; kind 0 looks among plain fields, 1 among array fields.
    virtual int FindField(int table_idx, const char* name, int kind) = 0;
    // 14: true for the alias or the database's own name.
    virtual bool MatchName(const char* name) = 0;
    // 15-18: catalog answers; 0, or -1 (GetIndexInfo past the last index). GetForeignKeyInfo
    // gives 1 past the last path or for a table without paths of its own.
    virtual int GetFieldInfo(const FieldHdl& hdl, FieldInfo* info) = 0;
    virtual int GetTableInfo(int table_idx, TableInfo* info) = 0;
    virtual int GetIndexInfo(int table_idx, int index_no, IndexInfo* info) = 0;
    virtual int GetForeignKeyInfo(int table_idx, int path_no, ForeignKeyInfo* info) = 0;
    // 19: weight of the column's index entries, handed on by GetIndexRef.
    virtual int SetFieldMark(const FieldHdl& hdl, int value) = 0;
    // 20, 21: the full-text field number of a column or name, or -1 (base: -1).
    virtual int GetFtsField(const FieldHdl& hdl, int* out1, int* out2);
    virtual int FindFtsField(int table_idx, const char* name);
    // 22-26: driving an access path.
    virtual int StartAccess(VAccess* access) = 0;
    virtual int FetchAccess(VAccess* access, FieldList* fields) = 0;
    virtual int InitAccess(VAccess* access, FieldList* fields);
    virtual void ResetAccess(VAccess* access);
    virtual void* GetAccess(VAccess* access) = 0;
    // 27: non-zero when an index, key or chain serves the request.
    virtual int GetIndexRef(const OptimKeyInfo& request, IndexRef* out) = 0;
    // 28-33: access-path factories. The base offers only what no database announces through
    // GetIndexRef, so asking it for one is an engine fault (panic).
    virtual VAccess* AddSeqAccess(const TableHdl& hdl, const IdxHdl& occ, int outer) = 0;
    virtual VAccess* AddInAccess(const TableHdl& hdl, const IdxHdl& occ, OptimCandidate* cand, int outer);
    virtual VAccess* AddLikeAccess(const TableHdl& hdl, const IdxHdl& occ, OptimCandidate* cand, int outer);
    virtual VAccess* AddBetweenAccess(const TableHdl& hdl, const IdxHdl& occ, OptimCandidate* cand,
                                      int outer);
    virtual VAccess* AddRelAccess(const TableHdl& hdl, const IdxHdl& occ, int relop, OptimCandidate* cand,
                                  int outer);
    // Takes over the list.
    virtual VAccess* AddFtsAccess(const TableHdl& hdl, const IdxHdl& occ, std::unique_ptr<FtsExprList>&& list,
                                  int outer);
    // 34-36: record writes; status (Q_READONLY in the base).
    virtual int DeleteRecord(const TableHdl& hdl, int recno);
    virtual int InsertRecord(const TableHdl& hdl, int count, const ColumnValue* values);
    virtual int UpdateRecord(const TableHdl& hdl, int recno, int count, const ColumnValue* values);
    // 37-39: transaction levels; status (0 in the base).
    virtual int TxBegin(unsigned id);
    virtual int TxCommit(unsigned id);
    virtual int TxRollback(unsigned id);
    // Whether a rollback undoes this database's changes (true in the base). A database without
    // transactions keeps each change at once, so the engine refuses its changes inside a
    // transaction instead of reporting a rollback that left them in place.
    virtual bool OffersTransactions() const;
    // 40, 41: table locks; Unlock releases every lock since the last Unlock; status (Q_READONLY in
    // the base).
    virtual int Lock(const TableHdl& hdl);
    virtual int Unlock();

    // Result columns written straight from the fetched record (the base serves none).
    // PlanDirect: the stored column reference f of the path's FROM entry into *out, true when
    // served; with load false the path stops loading f's value (only direct results read it)
    // until LoadEveryColumn.
    virtual bool PlanDirect(VAccess* access, FIELD_VALUE* f, bool load, DirectColumn* out);
    virtual void LoadEveryColumn(VAccess* access);
    // Where the path keeps its current record (null members when the base serves none).
    virtual DirectCursor DirectRecord(VAccess* access);

    // Replaces the alias by an upper-cased copy; null or empty clears it.
    void SetName(const char* name);
    // The alias, or null.
    const char* Alias() const { return name_.empty() ? nullptr : name_.c_str(); }

    // Makes every column of fields read by FROM entry occ NULL and loaded: the NULL row of an
    // outer-joined entry.
    void ResetBoundExprs(FieldList* fields, const IdxHdl& occ);

    int rw_mode = 0;   // 0 read-only, 1 full access, 2 limited write access
    int lock_mode = 0; // as given at open; 0: never locked

  protected:
    // Table locks taken since the last Unlock: table index -> lock mode.
    std::map<int, int> locks;

  private:
    std::string name_;
};

// The full-text keys of one access path: one entry per condition {full-text field number, key
// bytes padded to a multiple of four}, all for one table.
class FtsKeyList {
  public:
    struct Entry {
        int field_no = 0;
        int length = 0;
        std::unique_ptr<char[]> bytes; // length bytes, room rounded up to a multiple of 4
        int room = 0;
    };

    FtsKeyList() = default;
    FtsKeyList(const FtsKeyList&) = delete;
    FtsKeyList& operator=(const FtsKeyList&) = delete;
    FtsKeyList(FtsKeyList&& other) noexcept { *this = std::move(other); }
    // Takes over the other list's entries; the other list is left cleared.
    FtsKeyList& operator=(FtsKeyList&& other) noexcept;
    ~FtsKeyList() = default;

    // Frees every entry; db_idx and table_idx -1, count 0.
    void Clear();
    // Clears and stores one entry; 0 or Q_NOMEMORY.
    int SetValue(const char* bytes, int length, int field_no);
    // Clears and stores one entry per MATCHES condition, all of one table; 0, Q_INVEXPR for a
    // condition without a search text, or Q_NOMEMORY.
    int SetFromExprs(const FtsExprList& list);

    int db_idx = -1;
    int table_idx = -1;
    int count() const { return static_cast<int>(entries_.size()); }
    const Entry& at(int i) const { return entries_[static_cast<size_t>(i)]; }

  private:
    int Append(const char* bytes, int length, int field_no);

    std::vector<Entry> entries_;
};
