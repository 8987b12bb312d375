// The access paths of ImageDb6: each reads the records of one FROM entry from one data set through
// a scan context of the client library, in batches of the elements the query uses. The table
// context (the FROM entry, the current record, the scan context, the data area) is shared by
// every kind; the serial and full-text paths read the whole set or the full-text answer, the keyed
// paths (key_kind) read by a master's key item, an index, a chain from a master or the record
// number, driven by one condition whose value becomes the key at every start.
//
// Threads: a path belongs to the one engine thread; each has its own scan context on the server.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "engine/image/image_db.h"
#include "engine/mgmt/fts_expr_list.h"
#include "engine/mgmt/vaccess.h"

struct idb_scan_ctx;
class EXPR;

// Bytes of the data area one scan call fills.
inline constexpr int kScanArea = 32744;
// last_status values beside 0 (records come) and a client library condition.
inline constexpr int kAccEnd = 11;     // end of the data
inline constexpr int kAccFailed = -21; // a failed scan call
inline constexpr int kBrokenChain = 18;

// Table context flag bits.
inline constexpr int AccFlag_Start = 1;     // start pending
inline constexpr int AccFlag_Exhausted = 2; // the path has delivered its end
inline constexpr int AccFlag_OuterDone = 4; // outer-join row settled

// Key kinds of a keyed path.
enum KeyKind {
    KeyKind_None = 0,
    KeyKind_Key = 1,   // the key item of a master set
    KeyKind_Chain = 2, // a chain reached from a master's key
    KeyKind_Index = 4,
    KeyKind_RowId = 16,
};

struct ScanCtxDeleter {
    void operator()(idb_scan_ctx* scan) const;
};
using ScanCtxPtr = std::unique_ptr<idb_scan_ctx, ScanCtxDeleter>;

// The reading position in a filled data area.
struct ScanBatch {
    const char* cursor = nullptr;
    int remaining = 0; // bytes of entries not yet taken
    int taken = 0;

    // Reads the header of a filled area: its result count, or -1 when the entries it announces
    // do not fit the area.
    int Begin(const char* area);
    // Takes the entry at the cursor (4 + rec_size bytes, or 4 for record number 0, a record that
    // does not exist): false when fewer bytes are left.
    bool Take(int rec_size, int* recno, const char** record);
    // The continuation word of the area.
    static uint32_t Next(const char* area);
};

// The table context: occ (the FROM entry) first, as every database's context has it.
struct AccessTableContext : VAccessContext {
    const char* record = nullptr;
    int outer = 0;
    int flags = 0;
    int dbid = 0;
    int setno = 0;
    int recno = 0;
    int last_status = kAccEnd;
    std::unique_ptr<int[]> ofs_tab;
    std::vector<LoadSlot> load_plan; // this entry's references of the field list, ofs_tab's order
    std::vector<LoadSlot> loading;   // the slots of load_plan still loaded (set by ChooseLoading)
    int table_idx = -1;
    TableDesc* table = nullptr; // table_idx's description, from InitTableContext on (rows_read)
    int scan_rec_sz = 0;
    ScanCtxPtr scan;
    std::unique_ptr<char[]> data;

    // Takes the slots of load_plan marked to load into loading, in order.
    void ChooseLoading() {
        loading.clear();
        for (const LoadSlot& s : load_plan)
            if (s.load)
                loading.push_back(s);
    }
};

class ImageDb6::Access : public VAccess {
  public:
    Access(ImageDb6* db, const TableHdl& table, const IdxHdl& occ, int outer);
    ~Access() override;

    int Start() override;
    int Execute() override;
    VAccessContext* Context() override { return &ctx; }
    virtual Access* Effective() { return this; }
    virtual int Init(FieldList* fields);
    virtual void Reset();
    int InitTableContext(FieldList* fields);
    void ResetTableContext();

    // Takes over other's table context; this path gets the flags, record number and status of
    // a new path, other keeps nothing.
    void TakeContext(Access& other);
    // Takes the next entry of batch b of the context's area: the current record, rows_read
    // counted when count_row. False for a batch shorter than its entry (traced).
    bool TakeEntry(ScanBatch& b, bool count_row);
    // No current record; last_status = status.
    void NoRecord(int status);
    // The start of every Execute: 1 when a started path has nothing to deliver (start bit
    // cleared), -1 to go on. A status left from a failure is a panic.
    int CheckStart();
    // The end of every Execute: start bit cleared; 0 with a record, else 1 at the end or -1.
    int Finish();
    // Traces a failed scan call (class 'S' level 1) with the last status and sub-code.
    static void TraceFailure(const char* what);

    ImageDb6* db; // not owned
    AccessTableContext ctx;
};

class ImageDb6::FieldAccess : public ImageDb6::Access {
  public:
    using Access::Access;
    ~FieldAccess() override;

    // The keyed Init and Reset: the table context and the master scan of a chain path.
    int KeyedInit(FieldList* fields);
    void KeyedReset();
    // One step of a key, index or chain scan: the first (start) or the next record; the result
    // is in the context (record, recno, last_status).
    void KeyStep(bool first);

    int key_id = 0;
    int master_setno = -1;
    int master_key_item = -1;
    FieldHdl fld;
    int key_kind = KeyKind_None;
    int key_len = 0;
    int key_buf_len = 0;
    std::unique_ptr<IndexOp> index_op;
    std::unique_ptr<ChainOp> chain_op;
};

class ImageDb6::SeqAccess : public ImageDb6::FieldAccess {
  public:
    SeqAccess(ImageDb6* db, const TableHdl& table, const IdxHdl& occ, int outer);
    int Execute() override;

    ScanBatch batch;
};

class ImageDb6::FtsAccess : public ImageDb6::Access {
  public:
    FtsAccess(ImageDb6* db, const TableHdl& table, const IdxHdl& occ, std::unique_ptr<FtsExprList> list,
              int outer);
    int Start() override;
    int Execute() override;

    std::unique_ptr<FtsExprList> conditions; // null for a path made by the LIKE switch
    FtsKeyList keys;
    ScanBatch batch;

  private:
    void ScanFirst();
    void ScanNext();
};

// One key scan of a keyed path: by op (1 =, 3 prefix, 5 <, 6 <=, 7 >, 8 >=, 0 every record in key
// order) on key_id. A chain path's master scan has its own context and area on the master set.
class ImageDb6::IndexOp {
  public:
    explicit IndexOp(FieldAccess* owner) : owner(owner) {}
    int Init();
    void FirstKey();
    void NextKey();
    void FirstMKey();
    void NextMKey();
    void FirstRKey();
    // Frees the master scan's area (the context stays).
    void ReleaseArea() { m_data.reset(); }

    FieldAccess* owner;
    int dbid = 0;
    int setno = 0;
    int key_id = 0;
    int op = 0;
    const char* key = nullptr;
    int key_len = 0;
    int key_buf_len = 0;
    int recno = 0;
    int status = 0;
    int table_idx = -1;
    ScanBatch batch;
    int mtable_idx = -1;
    ScanCtxPtr m_scan;
    std::unique_ptr<char[]> m_data;
    ScanBatch m_batch;

  private:
    // Records a failed call: traced, no record, status -21.
    void Fail(const char* what);
    // Takes the first entry of a filled owner's area, or records its end.
    void TakeFirst();
    void TakeMaster();
};

// One chain scan of a chain path, in the owner's context and area.
class ImageDb6::ChainOp {
  public:
    explicit ChainOp(FieldAccess* owner) : owner(owner) {}
    void First(int mrecno);
    void NextOp();

    FieldAccess* owner;
    int dbid = 0;
    int setno = 0;
    int ditem = 0;
    int recno = 0;
    int status = 0;
    int table_idx = -1;
    ScanBatch batch;

  private:
    void Take();
    // A batch that does not fit: no record, status -21.
    void Failed();
};

// The keyed paths: one condition's current value is the key at every start.
class ImageDb6::RelAccess : public ImageDb6::FieldAccess {
  public:
    using FieldAccess::FieldAccess;
    int Start() override;
    int Execute() override;
    int Init(FieldList* fields) override { return KeyedInit(fields); }
    void Reset() override { KeyedReset(); }

    // Converts the condition's value (or v) into the key buffer and chooses the first scan: 0
    // to scan, 1 when no record can match.
    int SetKey(EXPR* v, int rel_op);

    int op = 0;
    EXPR* condition = nullptr; // the other side of the comparison (not owned)
    bool case_fold = false;    // the column is compared upper- or lower-cased
    std::unique_ptr<char[]> key_buf;
};

class ImageDb6::BetweenAccess : public ImageDb6::RelAccess {
  public:
    using RelAccess::RelAccess;
    int Start() override;

    std::unique_ptr<char[]> upper_buf;
};

class ImageDb6::InAccess : public ImageDb6::RelAccess {
  public:
    using RelAccess::RelAccess;
    int Start() override;
    int Execute() override;

    int next_value = 0;
    // Record numbers delivered since the start (lists of more than one value): each record once
    // per start.
    std::unordered_set<int> seen;

  private:
    // Sets the key of the next value; false when no value is left.
    bool NextKey();
};

class ImageDb6::LikeAccess : public ImageDb6::RelAccess {
  public:
    using RelAccess::RelAccess;
    ~LikeAccess() override;
    int Start() override;
    Access* Effective() override { return alt_acc ? alt_acc.get() : this; }
    // The alternative path holds the table context while it exists.
    VAccessContext* Context() override { return &Effective()->ctx; }
    int Init(FieldList* fields) override;
    void Reset() override;

    int buf_cap = 0;
    int prefix_len = 0;
    int fts_fldno = -1;
    int max_len = 0;
    int min_len = 0;
    std::unique_ptr<Access> alt_acc;

  private:
    // Takes the table context back from the alternative path and deletes it.
    void DropAlternative();
    bool GrowKey(int n);
    // The full-text word of the pattern into the key buffer: its length, or 0 when the pattern
    // has none.
    int FtsWord(const char* pattern, int length);
};
