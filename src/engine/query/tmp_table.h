// TmpTable: the intermediate rows of one pass of a query, stored as fixed-length data records in
// the record encoding of the values (a NULL byte and the value's storage bytes) and found through
// fixed-length keys built from key-part expressions. Grouping folds rows into one record per key
// through a hash table with collision chains (optionally delivered in key order); sorting and
// duplicate removal use the external sort. Records and keys live in record files, in memory up
// to their thresholds and in private temporary files beyond, so the table's own memory stays
// bounded (TMP_MEM_BOUND at the default thresholds) whatever the row count.
//
// Failures return a status (Q_TOOBIG, Q_FAILED, or an expression's) after qerr under the tag
// "tmptbl" and set q_status; the end of the records is Q_NOTFOUND. Broken invariants panic.
//
// Threads: a table belongs to one query, used by the thread that runs it.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/query/bf.h"
#include "engine/query/sort_ctx.h"
#include "engine/query/tmp_mem.h"
#include "engine/util/field_info.h"
#include "engine/util/plain_value.h"
#include "expr/aggregates/calc_fold.h"

class EXPR;
class EXPR_UNARY_CALC;
class VAL_ENTRY;

inline constexpr uint32_t GROUP_BUCKETS = 262144;
// Longest key of the key parts (a distinct sort adds its 4-byte hash).
inline constexpr uint32_t TMP_MAX_KEY = 1024;

// The group hash context.
struct group_ctx {
    uint32_t cursor;                // last data record delivered in unsorted order
    uint32_t groups;                // number of groups
    uint32_t bucket[GROUP_BUCKETS]; // first key record of each chain, 0 for none
    uint32_t collisions;            // comparisons with a different key while walking chains
    int sort_f;                     // deliver groups in key order
};

// The 32-bit FNV-1a hash of n bytes (inline: every grouped row hashes its key).
inline uint32_t tmp_fnv1a(const uint8_t* p, uint64_t n) {
    uint32_t h = 2166136261u;
    for (uint64_t i = 0; i < n; i++) {
        h ^= p[i];
        h *= 16777619u;
    }
    return h;
}

// Record numbers and chain links in key records and queued rows, in host byte order.
inline uint32_t tmp_load_u32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void tmp_store_u32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}
// Whether the n-byte keys a and b are equal; short keys (an Int's is five bytes) are compared
// by two overlapping loads each rather than by a call.
inline bool tmp_keys_equal(const uint8_t* a, const uint8_t* b, size_t n) {
    if (n >= 4 && n <= 8) {
        return tmp_load_u32(a) == tmp_load_u32(b) && tmp_load_u32(a + n - 4) == tmp_load_u32(b + n - 4);
    }
    if (n >= 8 && n <= 16) {
        uint64_t a0, b0, a1, b1;
        std::memcpy(&a0, a, 8);
        std::memcpy(&b0, b, 8);
        std::memcpy(&a1, a + n - 8, 8);
        std::memcpy(&b1, b + n - 8, 8);
        return a0 == b0 && a1 == b1;
    }
    return std::memcmp(a, b, n) == 0;
}
// Copies n bytes; a few (a row's data fields, most often an Int's five) by two overlapping loads
// and stores rather than by a call.
inline void tmp_copy_bytes(uint8_t* dst, const uint8_t* src, size_t n) {
    if (n >= 4 && n <= 8) {
        uint32_t head = tmp_load_u32(src);
        uint32_t tail = tmp_load_u32(src + n - 4);
        tmp_store_u32(dst, head);
        tmp_store_u32(dst + n - 4, tail);
        return;
    }
    std::memcpy(dst, src, n);
}

class TmpTable {
  public:
    struct DataField {
        EXPR* expr;
        int size;
    };
    struct KeyPart {
        EXPR* expr;
        int size;
        int desc;
        int type; // the result type, taken when the part is added
    };

    TmpTable() = default;
    ~TmpTable();
    TmpTable(const TmpTable&) = delete;
    TmpTable& operator=(const TmpTable&) = delete;

    // Storage size of the expression's value val: a String's display width, 4 for an Int, 8 for
    // the other types. 0 or the status of the derivation.
    static int DataSize(EXPR* expr, VAL_ENTRY* val, int* size);
    // Appends an expression (its result must exist) as a data field, or as a key part.
    int AddDataField(EXPR* expr);
    template <class T> int AddDataFields(const std::vector<T*>& list) {
        for (T* e : list)
            if (int rc = AddDataField(e))
                return rc;
        return 0;
    }
    int AddKeyPart(EXPR* expr, int desc);
    // Aggregates stored after the data fields (the list is kept, not owned).
    void SetupExprList(const std::vector<EXPR_UNARY_CALC*>* list);
    void ClearDataFields();
    void ClearKeyParts();
    void DetachAggregates();
    int SetupRecBuf();

    int GroupInit(int sort);
    // Takes the current row into its group. With ahead, once the table holds
    // tmp_limits().ahead_min_groups groups (as GroupInit read it), a row whose aggregates fold may
    // wait behind up to a few later rows (its own values copied) while the processor fetches its
    // group's bucket and records; GroupFlush takes the waiting rows. Rows are taken in the order
    // given, so the table, count and failures come out as one row at a time gives them; a
    // waiting row's failure is returned by the call that takes it.
    int GroupRecord(bool ahead = false);
    int GroupFlush();
    // The caller failed on a later row with status (q_status and q_info as that failure left
    // them): the waiting rows are taken first, and a failure of theirs stands instead, as it
    // came first. Returns the status that stands.
    int GroupFlushBefore(int status);
    int SortInit(int distinct);
    // A distinct sort whose rows are told apart by their first shown data fields alone: the key is
    // a hash of those fields, then the key parts, and of the rows equal in those fields only the
    // first in key order is delivered (the key parts order the rows, they never part them). The
    // shown fields are no key parts, so a row of any width sorts under the key parts' bound.
    int SortInitFirstOf(int shown);
    int SortRecord();
    // Next group record into recbuf; *changed (when given) tells whether it starts a new group.
    int NextRecord(int* changed = nullptr);
    int SortNext();
    // Writes recbuf back into the expressions after the first n data fields, then the aggregates.
    int LoadRecord(int n);
    // Where a group record read by NextRecord holds the value that result expression e shows once
    // LoadRecord(0) decoded the record and e was evaluated: a data field e reads as it is, or the
    // result field of one of the aggregates (COUNT's NULL showing as 0). Only Int and Double
    // values; false for any other expression.
    struct ResultField {
        uint32_t offset = 0; // of the field's flag byte in the record
        FieldType type = FldType_Invalid;
        bool count = false;
    };
    bool GroupResultField(EXPR* e, ResultField* out) const;
    // The value of field f in recbuf, as that expression shows it, into v (its type set).
    void GroupResultValue(const ResultField& f, PlainValue* v) const;
    static int CompareIndex(const uint8_t* a, const uint8_t* b, int length, void* param);
    // CompareIndex's order of a key as a number, from its first key part (see SortPrefix); only
    // for a first part of a type IndexPrefixes takes.
    static uint64_t IndexPrefix(const uint8_t* key, void* param);
    // The same for a key led by SortInitFirstOf's hash.
    static uint64_t HashPrefix(const uint8_t* key, void* param);
    static bool IndexPrefixes(int type);
    void Close();
    // Whether this execution's rows of existing groups fold into their records in place.
    bool FoldsRows() const { return fold_rows_; }

    // Where a row's value lies in the record an access path fetched: a host integer of size (2 or
    // 4) bytes at offset, read as it is (signed, never NULL).
    struct RawInt {
        int offset = 0;
        int size = 0;
    };
    // Finds where the value of e lies in the fetched record; false when e is not such a value.
    using RawSource = std::function<bool(EXPR* e, RawInt* out)>;
    // Once the grouping is set up: whether GroupRecord takes each row straight from the record at
    // *record (as the path holds it after each fetch), evaluating nothing. Only when the rows
    // fold and every key part, row field and aggregate operand (a literal aside) is an Int that
    // source finds there; then the key, fields and values come out as the expressions give them.
    // False leaves the rows to the expressions.
    bool PlanRawRows(const char* const* record, const RawSource& source);
    // Back to the expressions (at the end of the pass, before the paths load another row).
    void DropRawRows();

    TmpBuf idxbuf;
    TmpBuf idxtmp;
    TmpBuf recbuf;
    int idxlen = 0;
    int reclen = 0;
    const std::vector<EXPR_UNARY_CALC*>* agg_expr_list = nullptr;
    int group_agg_offset = 0;
    std::vector<DataField> data_fields;
    std::vector<KeyPart> key_parts;
    // Bytes of the DISTINCT aggregate's key part, its flag byte included (0: none), so that a
    // part of an empty text's width still counts.
    int calcdist_sz = 0;
    uint64_t count = 0;
    SortCtxPtr s_ctx;
    TmpPtr<group_ctx> g_ctx;
    BfPtr data_file;
    BfPtr key_file;

  private:
    struct AggSlot {
        FieldInfo info;
        int state_size;
        uint32_t offset; // of the result field in a data record
        CalcFold fold;   // node null when the aggregate does not fold in place
    };

    // Takes each key part's current result type and answers the bytes of a whole key (a NULL
    // mark and the value per part).
    uint64_t KeyLength();
    // Encodes the key parts' results into buf from *offset, never past limit; 0 or Q_TOOBIG.
    // BuildKey and BuildData are defined in tmp_table_fields.h.
    inline int BuildKey(uint8_t* buf, uint64_t limit, uint64_t* offset);
    // Encodes the data fields (and, in a group table, the aggregates) into recbuf and fills it.
    int BuildRecord(uint8_t fill);
    // Encodes the data fields into rec from *offset.
    inline int BuildData(uint8_t* rec, uint64_t* offset);
    // Decides per execution whether rows of existing groups fold into their records in place,
    // and how many rows may wait for their group.
    int PlanFolds();
    // Encodes the key parts into key (padded to idxlen), asks for its bucket word; 0 or a failure.
    int HashKey(uint8_t* key, uint32_t* bucket);
    // The group of key in its bucket's chain (0 when new, then link_rec is the chain's last
    // record or 0), reading the key records in place; 0 or a failure.
    int FindGroup(const uint8_t* key, uint32_t bucket, uint32_t* found, uint32_t* link_rec);
    // A new group: the next record number, counted, and key (with room for 8 bytes more) written
    // as its key record at the end of the chain; 0 or a failure.
    int AddGroupKey(uint8_t* key, uint32_t bucket, uint32_t link_rec, uint64_t* recno);
    // The current row taken through the aggregates' own steps (when folding, on the operands'
    // values in row_values_).
    int TakeByNodes(uint8_t* key, uint32_t bucket);
    // Encodes the group's record from the nodes and writes it as data record recno.
    int WriteGroup(uint64_t recno);
    // The same by the aggregates' own steps (on their row values, when folding evaluated them).
    int UpdateGroupByNodes(const uint8_t* drec, uint64_t recno);
    // Evaluates the aggregates' operands of the current row into row_values_; *folds tells
    // whether every value folds by its aggregate's plan. 0 or a failure.
    int EvalOperands(bool* folds);
    // What of row_values_ the folds take, stored at values (one CalcFoldValue per aggregate).
    void TakeValues(uint8_t* values) const;
    // A folding row taken at once (nothing waits): its data fields are encoded straight into its
    // group's record and its values fold there.
    int FoldRow();
    // A folding row: queued, then the oldest rows are taken until at most keep wait.
    int QueueRow(uint32_t keep);
    // The same for a row read from the record (see PlanRawRows).
    int QueueRawRow(uint32_t keep);
    // Slot (key, row fields and values filled, bucket asked for) joins the waiting rows, then the
    // oldest are taken until at most keep wait.
    int EnqueueSlot(uint8_t* slot, uint32_t bucket, uint32_t keep);
    // Pads the key's len encoded bytes to idxlen, asks for its bucket word; the bucket.
    uint32_t KeyBucket(uint8_t* key, uint64_t len);
    // Whether rows wait for their groups by now (the table holds enough groups).
    bool RowsWait() const { return count >= wait_from_; }
    // Takes the oldest waiting row into its group.
    int TakeQueued();
    // A new group of key: its key record added at the end of the chain (see AddGroupKey), and rec,
    // holding the data fields, written as its data record with the values (as TakeValues stores
    // them) folded into empty states; 0 or a failure.
    int AddGroupRecord(uint8_t* key, uint32_t bucket, uint32_t link_rec, uint8_t* rec, const uint8_t* values);
    // Folds taken values (as TakeValues stores them) into the aggregates' states of the group
    // record rec; 0, or Q_OVERFLOW when an Int sum leaves 32 bits.
    int FoldValues(const uint8_t* values, uint8_t* rec) const;
    // Folds the current row's row_values_ the same way, straight from the values.
    int FoldRowValues(uint8_t* rec) const;
    uint8_t* QueueSlot(uint32_t nth) const;
    int NewRecordNumber();
    int ReadData(uint64_t recno, int line);
    // LoadRecord from a data record wherever it lies.
    int LoadFrom(const uint8_t* rec, int n);
    // Sorts what was added and moves to reading (status 3); 0, Q_NOTFOUND or a failure.
    int FinishSort();
    // The next sorted entry (key and record number); 0, Q_NOTFOUND or a failure.
    int NextEntry(const uint8_t** entry);
    // Asks for the data record of a later sorted entry ahead of its read.
    void PrefetchLaterRecord();
    // A new sort context over idxlen-byte keys compared by CompareIndex; 0 or a failure.
    int NewIndexSort();
    int BuildGroupSort();
    // Whether recbuf repeats a record already delivered in the current run of equal keys (with
    // SortInitFirstOf: of keys equal in their leading parts, records compared in their leading
    // fields).
    int IsDuplicate(const uint8_t* entry, uint32_t recno, bool* dup);
    // Whether keys a and b belong to one run of IsDuplicate.
    bool SameRun(const uint8_t* a, const uint8_t* b) const;
    // Bytes of a record's shown fields (SortInitFirstOf).
    uint64_t ShownLength() const;

    // Splits the data fields of folding rows into those that repeat a key part (GROUP BY g with
    // g selected), key_copies_, and the others, row_fields_.
    void PlanKeyCopies();
    // Whether two expressions give one value: the same node, links to one column alike, or a
    // stored column and a link to it that takes its value as it is.
    static bool SameValue(EXPR* a, EXPR* b);
    // Fills a new group's data fields that repeat a key part from its key.
    void CopyKeyData(const uint8_t* key, uint8_t* rec) const;
    // Encodes the current row's row fields where they lie in rec.
    void BuildRowFields(uint8_t* rec);
    // Copies the row fields from a waiting row's record to its group's.
    void CopyRowFields(uint8_t* drec, const uint8_t* rec) const;

    // A data field that repeats a key part: the same value encoded alike, so the same bytes.
    struct KeyCopy {
        uint32_t data_off; // the field's flag byte in a data record
        uint32_t key_off;  // and in the key
        uint32_t len;      // flag byte and value
    };
    // A data field that repeats no key part, where it lies in a data record.
    struct RowField {
        EXPR* expr;
        int size;
        uint32_t data_off;
    };
    std::vector<AggSlot> agg_slots_;
    bool fold_rows_ = false; // every aggregate folds in place
    // The data fields of folding rows. Those that repeat a key part are left as they are by a
    // row of an existing group (its key found the group, so they hold its bytes already) and
    // taken from its key by a new group; only the row fields are encoded per row.
    std::vector<KeyCopy> key_copies_;
    std::vector<RowField> row_fields_;
    std::vector<VAL_ENTRY*> row_values_; // the aggregates' operand values of the current row
    // Rows read from the record (PlanRawRows): the key parts in order, the row fields (data_off as
    // in row_fields_) and per aggregate its operand (size 0: the literal's value, fixed).
    struct RawField {
        RawInt src;
        uint32_t data_off;
    };
    struct RawValue {
        RawInt src;
        CalcFoldValue fixed;
    };
    const char* const* raw_record_ = nullptr; // null: rows come from the expressions
    std::vector<RawInt> raw_keys_;
    std::vector<RawField> raw_fields_;
    std::vector<RawValue> raw_values_;
    // Folding rows waiting for their group: per slot the bucket (8 bytes), the key (idxlen + 8),
    // the data record (reclen) and the aggregates' values; a ring of queue_cap_ slots from
    // queue_head_.
    TmpBuf queue_;
    uint64_t slot_len_ = 0;
    uint64_t slot_rec_ = 0; // offsets in a slot of the data record and the values
    uint64_t slot_val_ = 0;
    uint32_t queue_cap_ = 0;
    uint32_t queue_head_ = 0;
    uint32_t queue_len_ = 0;
    uint32_t queue_ahead_ = 0; // rows that may wait with ahead
    uint64_t wait_from_ = 0;   // tmp_limits().ahead_min_groups when the grouping began
    TmpBuf prev_key_;
    TmpBuf scratch_;
    std::vector<uint32_t> run_recs_;
    bool key_seen_ = false;
    int first_of_ = 0; // SortInitFirstOf's shown count; 0 for a plain sort
};

// Reports a temporary-table failure: qerr under "tmptbl", q_status set; returns the status.
int tmptbl_fail(int status, const char* name, int line);
#define TMPTBL_FAIL(status) tmptbl_fail((status), #status, __LINE__)
// Reports Q_TOOBIG with the info text saying what did not fit (printf format and arguments).
int tmptbl_too_big(int line, const char* format, ...) __attribute__((format(printf, 2, 3)));
#define TMPTBL_TOO_BIG(...) tmptbl_too_big(__LINE__, __VA_ARGS__)
