// TmpTable grouping: one record per distinct key through a hash table of 262144 buckets with
// collision chains kept in the key records, delivered in first-row order or in key order.
#include <cstring>

#include "common/gdebug.h"
#include "engine/query/tmp_table.h"
#include "engine/query/tmp_table_fields.h"
#include "engine/util/panic.h"
#include "engine/util/qstatus.h"
#include "expr/aggregates/expr_calc.h"
#include "expr/values/val_entry.h"

namespace {

// Folds the top 14 bits of the hash into its low 18, so the result is below 262144 (GROUP_BUCKETS)
// and indexes bucket[] without a range check. For h = 0x80040005 the halves are 0x2001 and 5,
// giving bucket 0x2004.
uint32_t bucket_of(uint32_t h) {
    return (h >> 18) ^ (h & 0x3FFFF);
}

} // namespace

int TmpTable::GroupInit(int sort) {
    const uint64_t len = KeyLength();
    gdebug_printf('V', 3, "TmpTable::GroupInit() index buf size = %u, %d key parts",
                  static_cast<unsigned>(len), static_cast<int>(key_parts.size()));
    // Checked on the 64-bit length, before it is narrowed to int and before a buffer is sized from
    // it.
    if (len > TMP_MAX_KEY)
        return TMPTBL_TOO_BIG(
            "Group key of %u bytes is longer than %u bytes: group by fewer or shorter columns",
            static_cast<unsigned>(len), TMP_MAX_KEY);
    idxlen = static_cast<int>(len);
    // The 8 bytes after the key hold the record's own number (at idxlen) and the link to the next
    // key record of the chain (at idxlen + 4).
    if (!idxbuf.Resize(len + 8) || !idxtmp.Resize(len + 8)) {
        tmp_alloc_failed(len + 8, __LINE__);
        return TMPTBL_FAIL(Q_FAILED);
    }
    // Has to come before data_file is created, whose record length is reclen. A negative status is
    // reported here as Q_FAILED; a positive one is passed on unchanged.
    if (int rc = SetupRecBuf())
        return rc < 0 ? TMPTBL_FAIL(Q_FAILED) : rc;
    wait_from_ = tmp_limits().ahead_min_groups;
    if (int rc = PlanFolds())
        return rc;
    g_ctx = tmp_new<group_ctx>();
    if (g_ctx == nullptr) {
        tmp_alloc_failed(sizeof(group_ctx), __LINE__);
        return TMPTBL_FAIL(Q_FAILED);
    }
    // A DISTINCT aggregate puts its operand into the key, so one visible group spreads over
    // several records; only key order brings them together for NextRecord.
    g_ctx->sort_f = (sort || calcdist_sz != 0) ? 1 : 0;
    count = 0;
    // The two files run in parallel: key record n and data record n belong to the same group.
    key_file = bf_new(static_cast<uint32_t>(idxlen) + 8, tmp_limits().group_key_bytes, "gkey");
    data_file = bf_new(static_cast<uint32_t>(reclen), 0, "gdat");
    if (key_file == nullptr || data_file == nullptr)
        return TMPTBL_FAIL(Q_FAILED);
    gdebug_printf('V', 3, " sort_f=%d [tmptbl:%d]", g_ctx->sort_f, __LINE__);
    return 0;
}

int TmpTable::GroupRecord(bool ahead) {
    if (agg_expr_list == nullptr)
        PANIC("agg_expr_list");
    if (g_ctx == nullptr)
        PANIC("g_ctx");
    if (idxbuf.data() == nullptr)
        PANIC("idxbuf");
    if (recbuf.data() == nullptr)
        PANIC("recbuf");
    if (fold_rows_) {
        const uint32_t keep = ahead && RowsWait() ? queue_ahead_ : 0;
        if (raw_record_ != nullptr)
            return QueueRawRow(keep);
        // A row may go straight to its group only when nothing waits. If rows still wait, it goes
        // through the queue even with keep 0, so that the earlier rows are taken first.
        return keep == 0 && queue_len_ == 0 ? FoldRow() : QueueRow(keep);
    }
    uint8_t* key = idxbuf.data();
    uint32_t bucket = 0;
    if (int rc = HashKey(key, &bucket))
        return rc;
    return TakeByNodes(key, bucket);
}

// Takes each operand from the cheapest source that has it: the plan's fixed value, then the linked
// column's stored value, then a full evaluation by the node.
int TmpTable::EvalOperands(bool* folds) {
    bool all = true;
    VAL_ENTRY** value = row_values_.data();
    for (const AggSlot& a : agg_slots_) {
        VAL_ENTRY* v = a.fold.fixed;
        if (v == nullptr && a.fold.link != nullptr)
            v = a.fold.link->EvalStoredValue();
        if (v == nullptr) {
            if (int rc = a.fold.node->EvalOperand(&v))
                return rc;
        }
        // One value that does not fold settles the answer, but the loop goes on: TakeByNodes then
        // needs the operand of every aggregate in row_values_.
        all = all && calc_fold_accepts(a.fold, v);
        *value++ = v;
    }
    *folds = all;
    return 0;
}

int TmpTable::FoldRow() {
    uint8_t* key = idxbuf.data();
    uint32_t bucket = 0;
    if (int rc = HashKey(key, &bucket))
        return rc;
    bool folds = false;
    if (int rc = EvalOperands(&folds))
        return rc;
    // Nothing in the table has changed yet, so the whole row can still switch to the nodes with
    // the key and bucket already found.
    if (!folds)
        return TakeByNodes(key, bucket);
    uint32_t found = 0;
    uint32_t link_rec = 0;
    if (int rc = FindGroup(key, bucket, &found, &link_rec))
        return rc;
    // The data fields are encoded before AddGroupRecord adds the key, so a row whose value does
    // not fit its field leaves no group behind.
    if (found == 0) {
        uint64_t off = 0;
        if (int rc = BuildData(recbuf.data(), &off))
            return rc;
        // Nothing waits, so the first slot holds the values of the new group's first row.
        uint8_t* values = QueueSlot(0) + slot_val_;
        TakeValues(values);
        return AddGroupRecord(key, bucket, link_rec, recbuf.data(), values);
    }
    // The row's data fields are encoded straight into its group's record, and its values fold
    // there.
    uint8_t* drec = bf_poke(data_file.get(), found, __LINE__);
    if (drec == nullptr)
        return TMPTBL_FAIL(Q_FAILED);
    // These fields are overwritten by each row, so a group shows the values of its latest row in
    // them.
    BuildRowFields(drec);
    return FoldRowValues(drec);
}

int TmpTable::FoldRowValues(uint8_t* rec) const {
    VAL_ENTRY* const* value = row_values_.data();
    // row_values_ runs in step with agg_slots_. The first failure ends the loop, with the
    // aggregates before it already folded.
    for (const AggSlot& a : agg_slots_)
        if (int rc = calc_fold_value(a.fold, calc_fold_take(a.fold, *value++), rec + a.offset))
            return rc;
    return 0;
}

int TmpTable::HashKey(uint8_t* key, uint32_t* bucket) {
    uint64_t off = 0;
    if (int rc = BuildKey(key, static_cast<uint64_t>(idxlen), &off))
        return rc;
    *bucket = KeyBucket(key, off);
    return 0;
}

uint32_t TmpTable::KeyBucket(uint8_t* key, uint64_t len) {
    uint32_t h = tmp_fnv1a(key, len);
    // Keys are compared over all idxlen bytes, but the buffer is reused and an encoding may be
    // shorter. Without the constant padding, leftovers of an earlier key would make equal keys
    // differ. The hash covers only the encoded bytes.
    if (len < static_cast<uint64_t>(idxlen))
        std::memset(key + len, 'G', static_cast<uint64_t>(idxlen) - len);
    uint32_t bucket = bucket_of(h);
    // Asked for while the row's values are evaluated: each group's bucket word has a cache line
    // of its own, which a few hundred groups already push out of the nearest cache.
    __builtin_prefetch(&g_ctx->bucket[bucket]);
    return bucket;
}

int TmpTable::FindGroup(const uint8_t* key, uint32_t bucket, uint32_t* found, uint32_t* link_rec) {
    *found = 0;
    *link_rec = 0;
    // Record numbers start at 1, which leaves 0 free to mean an empty bucket here and the end of a
    // chain in the links.
    uint32_t head = g_ctx->bucket[bucket];
    // The chain's first key record is mostly the group's own: its data record (of the same
    // number) is fetched while the key is compared.
    if (head != 0)
        bf_prefetch(data_file.get(), head);
    for (uint32_t rec = head; rec != 0;) {
        const uint8_t* krec = bf_peek(key_file.get(), rec, __LINE__);
        if (krec == nullptr)
            return TMPTBL_FAIL(Q_FAILED);
        if (tmp_keys_equal(krec, key, static_cast<size_t>(idxlen))) {
            *found = rec;
            return 0;
        }
        g_ctx->collisions += 1;
        uint32_t next = tmp_load_u32(krec + idxlen + 4);
        // Set only at the chain's end, so it stays 0 when the group is found. With a chain 3 -> 9
        // and a new key, both records count as collisions and link_rec becomes 9, where
        // AddGroupKey attaches the new record.
        if (next == 0)
            *link_rec = rec;
        rec = next;
    }
    return 0;
}

int TmpTable::AddGroupKey(uint8_t* key, uint32_t bucket, uint32_t link_rec, uint64_t* recno) {
    if (int rc = NewRecordNumber())
        return rc;
    *recno = count;
    g_ctx->groups += 1;
    // No last record means the bucket was empty, so the new record becomes the chain's head.
    if (link_rec == 0) {
        g_ctx->bucket[bucket] = static_cast<uint32_t>(count);
    } else {
        // The old last record is read whole, only its link is changed, and it is written back. If
        // record 3 ends the chain and the new group is number 9, record 3 now links to 9, and
        // record 9 ends with its own number and link 0.
        if (bf_read(key_file.get(), link_rec, idxtmp.data(), __LINE__) != 0)
            return TMPTBL_FAIL(Q_FAILED);
        tmp_store_u32(idxtmp.data() + idxlen + 4, static_cast<uint32_t>(count));
        if (bf_write(key_file.get(), link_rec, idxtmp.data(), __LINE__) != 0)
            return TMPTBL_FAIL(Q_FAILED);
    }
    tmp_store_u32(key + idxlen, static_cast<uint32_t>(count));
    tmp_store_u32(key + idxlen + 4, 0);
    if (bf_write(key_file.get(), count, key, __LINE__) != 0)
        return TMPTBL_FAIL(Q_FAILED);
    return 0;
}

// Takes the row through the aggregate nodes, which hold one group's state at a time: an existing
// group's state is loaded into them first, a new group starts from reset nodes, and either way
// WriteGroup stores the result.
int TmpTable::TakeByNodes(uint8_t* key, uint32_t bucket) {
    uint32_t found = 0;
    uint32_t link_rec = 0;
    if (int rc = FindGroup(key, bucket, &found, &link_rec))
        return rc;
    if (found != 0) {
        const uint8_t* drec = bf_peek(data_file.get(), found, __LINE__);
        if (drec == nullptr)
            return TMPTBL_FAIL(Q_FAILED);
        return UpdateGroupByNodes(drec, found);
    }
    uint64_t recno = 0;
    if (int rc = AddGroupKey(key, bucket, link_rec, &recno))
        return rc;
    for (size_t i = 0; i < agg_expr_list->size(); i++) {
        EXPR_UNARY_CALC* agg = (*agg_expr_list)[i];
        agg->ResetCalc(false);
        agg->ClearCalcDone();
        // When folding, EvalOperands has already evaluated the operands, so the node is given that
        // value instead of evaluating it again. This relies on row_values_ having the order of
        // agg_expr_list.
        if (int rc = fold_rows_ ? agg->ApplyOperand(row_values_[i]) : agg->Eval())
            return rc;
    }
    return WriteGroup(recno);
}

// The nodes must hold this group's state when this is called, as the record is encoded from them.
int TmpTable::WriteGroup(uint64_t recno) {
    if (int rc = BuildRecord(0xAA))
        return rc;
    if (bf_write(data_file.get(), recno, recbuf.data(), __LINE__) != 0)
        return TMPTBL_FAIL(Q_FAILED);
    return 0;
}

// Passing the number of data fields to LoadFrom skips them, so only the aggregates are restored
// and the expressions keep the current row's values for the rewrite.
int TmpTable::UpdateGroupByNodes(const uint8_t* drec, uint64_t recno) {
    // The group's stored state is decoded where it lies: BuildRecord rewrites it whole.
    if (int rc = LoadFrom(drec, static_cast<int>(data_fields.size())))
        return rc;
    for (size_t i = 0; i < agg_expr_list->size(); i++) {
        EXPR_UNARY_CALC* agg = (*agg_expr_list)[i];
        agg->ClearCalcDone();
        if (int rc = fold_rows_ ? agg->ApplyOperand(row_values_[i]) : agg->Eval())
            return rc;
    }
    return WriteGroup(recno);
}

int TmpTable::NewIndexSort() {
    s_ctx = sort_ctx_new();
    if (s_ctx == nullptr) {
        tmp_alloc_failed(sizeof(struct s_ctx), __LINE__);
        return TMPTBL_FAIL(Q_FAILED);
    }
    s_ctx->len = idxlen;
    s_ctx->compare = &TmpTable::CompareIndex;
    // CompareIndex is static and gets the table through this pointer, so the table has to stay in
    // place while the sort context is in use.
    s_ctx->compare_param = this;
    // With SortInitFirstOf the key begins with a hash, not with the first key part, so this case
    // must be tested before the type of that part.
    if (first_of_ > 0)
        s_ctx->prefix = &TmpTable::HashPrefix;
    else if (!key_parts.empty() && IndexPrefixes(key_parts.front().type))
        s_ctx->prefix = &TmpTable::IndexPrefix;
    s_ctx->k_status = 1;
    return 0;
}

// Sorts the groups by key, one entry per group, each carrying the data record's number; the data
// records themselves are not moved.
int TmpTable::BuildGroupSort() {
    if (int rc = NewIndexSort())
        return rc;
    for (uint64_t rec = 1; rec <= count; rec++) {
        const uint8_t* krec = bf_peek(key_file.get(), rec, __LINE__);
        if (krec == nullptr)
            return TMPTBL_FAIL(Q_FAILED);
        uint32_t drecno = tmp_load_u32(krec + idxlen);
        if (drecno != rec)
            PANIC("drecno == krecno");
        if (sort_mbuf_grow(s_ctx.get(), krec, drecno) != 0)
            return TMPTBL_FAIL(Q_FAILED);
        s_ctx->rec_cnt += 1;
    }
    return FinishSort();
}

int TmpTable::NextRecord(int* changed) {
    if (idxbuf.data() == nullptr)
        PANIC("idxbuf != 0");
    if (recbuf.data() == nullptr)
        PANIC("recbuf != 0");
    // A waiting row is not yet in any record, so GroupFlush has to run before the first read.
    if (queue_len_ != 0)
        PANIC("waiting rows taken before reading");
    if (changed != nullptr)
        *changed = 0;
    // In first-row order the records are read by number from 1 to count, and *changed stays 0.
    if (!g_ctx->sort_f) {
        if (g_ctx->cursor == count) {
            q_status = Q_NOTFOUND;
            return Q_NOTFOUND;
        }
        g_ctx->cursor += 1;
        return ReadData(g_ctx->cursor, __LINE__);
    }
    // The sort is built by the first read, and s_ctx being set marks it as done. An empty table
    // returns before that, so repeated calls give Q_NOTFOUND again.
    if (s_ctx == nullptr) {
        if (count == 0) {
            q_status = Q_NOTFOUND;
            return Q_NOTFOUND;
        }
        key_seen_ = false;
        if (int rc = BuildGroupSort())
            return rc;
    }
    const uint8_t* entry = nullptr;
    if (int rc = NextEntry(&entry))
        return rc;
    if (changed != nullptr) {
        if (!key_seen_)
            gdebug_printf('V', 3, "TmpTable::NextRecord() idxlen=%d, calcdist_sz=%d", idxlen, calcdist_sz);
        // Leaves out the DISTINCT operand at the end of the key. With an Int group column and an
        // Int operand, idxlen is 10 and l is 5: the keys (1,7), (1,8), (2,7) give changed 1, 0, 1.
        size_t l = static_cast<size_t>(idxlen - calcdist_sz);
        if (!key_seen_ || std::memcmp(entry, idxtmp.data(), l) != 0)
            *changed = 1;
        // idxtmp, no longer needed for chain links, now keeps the previous key. It is updated only
        // when changed is given, so a caller should pass it on every call of a pass or on none.
        std::memcpy(idxtmp.data(), entry, l);
    }
    key_seen_ = true;
    PrefetchLaterRecord();
    return ReadData(tmp_load_u32(entry + idxlen), __LINE__);
}
