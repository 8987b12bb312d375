// ImageDb6: the engine's view of an IMAGE-style network database reached through the client
// library. Data sets are tables, their items columns (an array item counts once) with the record
// number last, the master key item and the indexes of a set its index entries, and the paths from
// a master to its details its foreign keys. Open loads the whole schema once; Close frees it.
//
// The conversions between item bytes and values come from ImageConv; reading a fetched record
// into a query's column references is ConvertField / LoadFields.
//
// Threads: one thread at a time uses the engine; the process-wide state below (api_state, the
// DBINFO 506/502 choice) is unguarded and shared by every database object.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/image/image_conv.h"
#include "engine/image/schema_sets.h"
#include "engine/mgmt/vdb.h"

class EXPR;
class FIELD_VALUE;

// Results of ImageDb6::ConvertKey.
enum KeyConv {
    KeyConv_Ok = 0,
    KeyConv_Null = 1,  // no record can match
    KeyConv_Range = 2, // a number outside the item's range: no record can be equal
    KeyConv_Bad = -1,  // the value cannot be stored in the item
};

// One column reference of a FROM entry in a fetched batch entry: its checked column and its
// offset in the entry (-1: the record number). The access paths make them once per field list.
struct LoadSlot {
    FIELD_VALUE* field = nullptr;
    const ColumnEntry* column = nullptr;
    int offset = -1;
    bool load = true; // false: only results written straight from the record read the column
};

class ImageDb6 : public VDb, public ImageConv {
  public:
    class Access;
    class FieldAccess;
    class SeqAccess;
    class FtsAccess;
    class RelAccess;
    class BetweenAccess;
    class InAccess;
    class LikeAccess;
    class IndexOp;
    class ChainOp;

    ImageDb6() = default;
    ~ImageDb6() override;

    const char* GetName() override;
    int DbType() override { return 2; }
    bool valid(const FieldHdl& hdl) override;
    bool valid(const TableHdl& hdl) override;
    // Initialises the library once, logs on when a login is given, submits the audit text once
    // per process, opens the database (read only for rw_mode 0) and loads its schema. 0, or
    // Q_DBNOTOPEN with q_info saying why, Q_FAILED for a failed DBINFO, Q_NOMEMORY.
    int Open(const char* path, const char* login, const char* password, int rw_mode) override;
    // 0 (also when not open), or Q_FAILED with the database left open.
    int Close() override;
    int SetItemAlias(const FieldHdl& hdl, const char* alias) override;
    int SetTableAlias(const TableHdl& hdl, const char* alias) override;
    int FieldCount(int table_idx) override;
    int TableCount() override { return static_cast<int>(tables_.size()); }
    int ElementCount(int table_idx, int field_idx) override;
    int FindTable(const char* name) override;
    int FindField(int table_idx, const char* name, int kind) override;
    bool MatchName(const char* name) override;
    int GetFieldInfo(const FieldHdl& hdl, FieldInfo* info) override;
    int GetTableInfo(int table_idx, TableInfo* info) override;
    int GetIndexInfo(int table_idx, int index_no, IndexInfo* info) override;
    int GetForeignKeyInfo(int table_idx, int path_no, ForeignKeyInfo* info) override;
    int SetFieldMark(const FieldHdl& hdl, int value) override;
    int GetFtsField(const FieldHdl& hdl, int* max_len, int* min_len) override;
    int FindFtsField(int table_idx, const char* name) override;

    // Access paths (access.h).
    int StartAccess(VAccess* access) override;
    int FetchAccess(VAccess* access, FieldList* fields) override;
    int InitAccess(VAccess* access, FieldList* fields) override;
    void ResetAccess(VAccess* access) override;
    void* GetAccess(VAccess* access) override;
    int GetIndexRef(const OptimKeyInfo& request, IndexRef* out) override;
    VAccess* AddSeqAccess(const TableHdl& hdl, const IdxHdl& occ, int outer) override;
    VAccess* AddInAccess(const TableHdl& hdl, const IdxHdl& occ, OptimCandidate* cand, int outer) override;
    VAccess* AddLikeAccess(const TableHdl& hdl, const IdxHdl& occ, OptimCandidate* cand, int outer) override;
    VAccess* AddBetweenAccess(const TableHdl& hdl, const IdxHdl& occ, OptimCandidate* cand,
                              int outer) override;
    VAccess* AddRelAccess(const TableHdl& hdl, const IdxHdl& occ, int relop, OptimCandidate* cand,
                          int outer) override;
    VAccess* AddFtsAccess(const TableHdl& hdl, const IdxHdl& occ, std::unique_ptr<FtsExprList>&& list,
                          int outer) override;

    // Record writes (record_write.cpp): one record through the process-wide record buffer, inside
    // a transaction level (tx_lvl > 0). A set longer than the buffer is refused with Q_FAILED.
    int DeleteRecord(const TableHdl& hdl, int recno) override;
    int InsertRecord(const TableHdl& hdl, int count, const ColumnValue* values) override;
    // Mode 2, again in mode 1 when the server refuses mode 2 (-31).
    int UpdateRecord(const TableHdl& hdl, int recno, int count, const ColumnValue* values) override;

    // Transactions and locks (image_tx.cpp). The first database a DbList call with a new id
    // reaches does the client library's call; every one releases its locks when the level
    // returns to 0. Lock mode 1 locks the database, 3 the set; 0 never locks.
    int TxBegin(unsigned id) override;
    int TxCommit(unsigned id) override;
    int TxRollback(unsigned id) override;
    // Whether the database's server announced transactions when it was opened.
    bool OffersTransactions() const override { return transactions_; }
    int Lock(const TableHdl& hdl) override;
    int Unlock() override;

    // Results written straight from a path's fetched record (image_db_direct.cpp): served for the
    // column references the path's load plan holds.
    bool PlanDirect(VAccess* access, FIELD_VALUE* f, bool load, DirectColumn* out) override;
    void LoadEveryColumn(VAccess* access) override;
    DirectCursor DirectRecord(VAccess* access) override;
    const std::map<int, int>& lock_map() const { return locks; }

    // Loads column reference f of column col from its bytes at src. The value's type is f's
    // FieldInfo type.
    void ConvertField(FIELD_VALUE* f, const ColumnEntry& col, const char* src);
    // The element of item at src read as fi's type says, as ConvertField loads it.
    static void DecodeField(const ItemDesc& item, const FieldInfo& fi, const char* src, PlainValue* v);
    // The element as a string value's text: cvdb2str, ending at a NUL as the values keep texts.
    static bool ReadText(const ItemDesc& item, const char* src, NumberText* scratch, const char** text,
                         int* length);
    // The length of text (length bytes) up to its first NUL: a value's text ends there, as the
    // string values keep it.
    static int UpToNul(const char* text, int length) {
        const void* nul = std::memchr(text, '\0', static_cast<size_t>(length));
        return nul ? static_cast<int>(static_cast<const char*>(nul) - text) : length;
    }
    // Loads every column reference of fields that belongs to FROM entry occ, in list order
    // (counted from 0 for ofs_tab); the record-number column takes recno.
    void LoadFields(const FieldList& fields, const IdxHdl& occ, int recno, const char* record,
                    const int* ofs_tab);
    // The column of reference f, checked (a panic otherwise): a valid handle, and an element
    // number only for an array item and within it.
    const ColumnEntry& CheckedColumn(FIELD_VALUE* f);
    // Loads the references of a plan made with CheckedColumn from one batch entry.
    void LoadSlots(const std::vector<LoadSlot>& plan, int recno, const char* record);

    // The current value of v as a key for column fld in buf (n bytes: shorter texts are padded).
    // A NULL value is KeyConv_Null. With floored given, a Double for an integer, packed or zoned
    // item is rounded down first and *floored set (a lower bound that stays a lower bound).
    int ConvertKey(const FieldHdl& fld, EXPR* v, char* buf, int n, bool* floored = nullptr);
    // Sets up a keyed path for candidate cand on table t: its key kind, key and index scan.
    void SetupIndexAccess(FieldAccess* path, const TableHdl& t, const IdxHdl& occ,
                          const OptimCandidate& cand);

    // The loaded schema (tests and the access paths).
    int dbid() const { return dbid_; }
    const std::string& base_name() const { return base_name_; }
    const std::string& directory() const { return directory_; }
    const TableDesc& table(int table_idx) const { return *tables_[static_cast<size_t>(table_idx)]; }
    const SchemaItems& items() const { return items_; }
    const std::vector<std::unique_ptr<IndexDesc>>& indexes() const { return indexes_; }

  private:
    int LoadSchema(const char* path);
    // The set of hdl when its record fits the record buffer (panics for an invalid handle or
    // outside a transaction); Q_FAILED "record too long" otherwise.
    int RecordTable(const TableHdl& hdl, const TableDesc** out);
    // Reads record recno of t into the record buffer; 0 or Q_FAILED.
    int ReadRecord(const TableDesc& t, int recno);
    // Stores the values into the record buffer (NULL: the empty value); 0 or Q_INVVAL.
    int AssignValues(const TableDesc& t, const TableHdl& hdl, int count, const ColumnValue* values,
                     const char* who);
    static int StoreElement(const ItemDesc& item, const FieldInfo* def, VAL_ENTRY* val, unsigned char* dst);
    int TxEnd(unsigned id, bool commit);
    TableDesc* Table(int table_idx) const;
    const ColumnEntry& Column(const FieldHdl& hdl) const;
    // The alias when set and not empty, else base_name.
    const char* Owner();

    int dbid_ = -1;
    bool transactions_ = false;
    std::string base_name_;
    std::string directory_;
    SchemaItems items_;
    std::vector<std::unique_ptr<IndexDesc>> indexes_;
    TableList tables_;
};

// 0 until the client library is initialised, 1 after, 2 once the audit text was submitted. The
// setter is for tests.
int image_api_state();
void image_set_api_state(int state);

// The longest record the binding reads or writes.
inline constexpr int kImageRecordBuffer = 5120;

// The transaction levels the binding has begun in the client library and not ended; the reset
// puts the level and the last transaction id back to 0 (tests).
int image_tx_level();
void image_reset_tx_state();

// A closed ImageDb6, for Mgmt's IMAGE6 maker.
std::unique_ptr<VDb> make_image_db6();
