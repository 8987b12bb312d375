// TmpTable grouping, rows taken ahead: once the table holds many groups, a row whose aggregates
// fold waits in a small ring (its key, bucket, data fields and values copied) while later rows
// are read, so that its bucket word and then its group's key and data records come from memory
// meanwhile; rows are taken in the order given.
#include <algorithm>
#include <cstring>

#include "engine/query/tmp_table.h"
#include "engine/query/tmp_table_fields.h"
#include "engine/util/qstatus.h"
#include "expr/aggregates/expr_calc.h"
#include "expr/field_value.h"

int TmpTable::GroupFlush() {
    while (queue_len_ > 0)
        if (int rc = TakeQueued())
            return rc;
    return 0;
}

int TmpTable::GroupFlushBefore(int status) {
    if (queue_len_ == 0)
        return status;
    const int later_status = q_status;
    char later_info[Q_INFO_SIZE];
    std::memcpy(later_info, q_info, sizeof later_info);
    q_info[0] = '\0';
    if (int rc = GroupFlush())
        return rc;
    q_status = later_status;
    std::memcpy(q_info, later_info, sizeof later_info);
    return status;
}

namespace {

// Rows that may wait for their group: enough row work to cover a fetch from memory.
constexpr uint32_t QUEUE_AHEAD = 16;
// Bytes of the waiting rows at most; with wider rows fewer wait (none below two).
constexpr uint64_t QUEUE_BYTES = 64 << 10;

uint64_t round8(uint64_t n) {
    return (n + 7) & ~uint64_t{7};
}

} // namespace

int TmpTable::PlanFolds() {
    fold_rows_ = agg_expr_list != nullptr && agg_expr_list->size() == agg_slots_.size();
    for (size_t i = 0; fold_rows_ && i < agg_slots_.size(); i++)
        fold_rows_ = (*agg_expr_list)[i]->FoldPlan(agg_slots_[i].info, &agg_slots_[i].fold);
    row_values_.assign(fold_rows_ ? agg_slots_.size() : 0, nullptr);
    PlanKeyCopies();
    DropRawRows();
    queue_head_ = queue_len_ = 0;
    queue_cap_ = queue_ahead_ = 0;
    if (!fold_rows_)
        return 0;
    slot_rec_ = 8 + round8(static_cast<uint64_t>(idxlen) + 8);
    slot_val_ = slot_rec_ + round8(static_cast<uint64_t>(reclen));
    slot_len_ = slot_val_ + agg_slots_.size() * sizeof(CalcFoldValue);
    // A ring of a power of two slots, so that a slot is found by a mask.
    queue_cap_ = 1;
    while (queue_cap_ < 2 * QUEUE_AHEAD && 2 * queue_cap_ * slot_len_ <= QUEUE_BYTES)
        queue_cap_ *= 2;
    queue_ahead_ = queue_cap_ >= 4 ? std::min(QUEUE_AHEAD, queue_cap_ - 1) : 0;
    if (!queue_.Resize(queue_cap_ * slot_len_)) {
        tmp_alloc_failed(queue_cap_ * slot_len_, __LINE__);
        return TMPTBL_FAIL(Q_FAILED);
    }
    return 0;
}

uint8_t* TmpTable::QueueSlot(uint32_t nth) const {
    return queue_.data() + static_cast<uint64_t>((queue_head_ + nth) & (queue_cap_ - 1)) * slot_len_;
}

void TmpTable::TakeValues(uint8_t* values) const {
    VAL_ENTRY* const* value = row_values_.data();
    for (const AggSlot& a : agg_slots_) {
        CalcFoldValue v = calc_fold_take(a.fold, *value++);
        std::memcpy(values, &v, sizeof v);
        values += sizeof v;
    }
}

int TmpTable::QueueRow(uint32_t keep) {
    uint8_t* slot = QueueSlot(queue_len_);
    uint8_t* key = slot + 8;
    uint32_t bucket = 0;
    // While the bucket is fetched, the row's own part of the group record: the aggregates'
    // operand values and the data fields.
    bool folds = false;
    int rc = HashKey(key, &bucket);
    if (rc == 0)
        rc = EvalOperands(&folds);
    if (rc != 0)
        return GroupFlushBefore(rc);
    if (!folds) {
        // A value of another type than planned goes through the nodes, after the rows before it
        // (their slots are not this row's).
        if (int flush = GroupFlush())
            return flush;
        return TakeByNodes(key, bucket);
    }
    BuildRowFields(slot + slot_rec_);
    TakeValues(slot + slot_val_);
    return EnqueueSlot(slot, bucket, keep);
}

int TmpTable::EnqueueSlot(uint8_t* slot, uint32_t bucket, uint32_t keep) {
    tmp_store_u32(slot, bucket);
    queue_len_ += 1;
    // The row half the queue back has its bucket word by now: its chain's first key record and
    // data record are asked for before it is taken.
    uint32_t half = queue_ahead_ / 2;
    if (half != 0 && queue_len_ > half) {
        uint32_t head = g_ctx->bucket[tmp_load_u32(QueueSlot(queue_len_ - 1 - half))];
        if (head != 0) {
            bf_prefetch(key_file.get(), head);
            bf_prefetch(data_file.get(), head);
        }
    }
    while (queue_len_ > keep)
        if (int take = TakeQueued())
            return take;
    return 0;
}

int TmpTable::TakeQueued() {
    uint8_t* slot = QueueSlot(0);
    queue_head_ = (queue_head_ + 1) & (queue_cap_ - 1);
    queue_len_ -= 1;
    uint8_t* key = slot + 8;
    uint8_t* rec = slot + slot_rec_;
    uint32_t bucket = tmp_load_u32(slot);
    uint32_t found = 0;
    uint32_t link_rec = 0;
    if (int rc = FindGroup(key, bucket, &found, &link_rec))
        return rc;
    if (found == 0) {
        CopyKeyData(key, rec);
        return AddGroupRecord(key, bucket, link_rec, rec, slot + slot_val_);
    }
    // The group's record takes the row's data fields, and the row folds into its states where
    // they lie.
    uint8_t* drec = bf_poke(data_file.get(), found, __LINE__);
    if (drec == nullptr)
        return TMPTBL_FAIL(Q_FAILED);
    CopyRowFields(drec, rec);
    return FoldValues(slot + slot_val_, drec);
}

int TmpTable::AddGroupRecord(uint8_t* key, uint32_t bucket, uint32_t link_rec, uint8_t* rec,
                             const uint8_t* values) {
    uint64_t recno = 0;
    if (int rc = AddGroupKey(key, bucket, link_rec, &recno))
        return rc;
    for (const AggSlot& a : agg_slots_)
        calc_fold_empty(a.fold, rec + a.offset);
    if (int rc = FoldValues(values, rec))
        return rc;
    if (bf_write(data_file.get(), recno, rec, __LINE__) != 0)
        return TMPTBL_FAIL(Q_FAILED);
    return 0;
}

int TmpTable::FoldValues(const uint8_t* values, uint8_t* rec) const {
    for (const AggSlot& a : agg_slots_) {
        CalcFoldValue v;
        std::memcpy(&v, values, sizeof v);
        values += sizeof v;
        if (int rc = calc_fold_value(a.fold, v, rec + a.offset))
            return rc;
    }
    return 0;
}

bool TmpTable::SameValue(EXPR* a, EXPR* b) {
    if (a == b)
        return true;
    auto* la = dynamic_cast<FIELD_LINK*>(a);
    auto* lb = dynamic_cast<FIELD_LINK*>(b);
    if (la == nullptr && lb == nullptr)
        return false;
    if (la != nullptr && lb != nullptr)
        return la->link != nullptr && la->link == lb->link && !la->weak_link && !lb->weak_link &&
               la->meta.info_type == lb->meta.info_type;
    FIELD_LINK* l = la != nullptr ? la : lb;
    EXPR* other = la != nullptr ? b : a;
    auto* col = dynamic_cast<FIELD_VALUE*>(other);
    return col != nullptr && col->expr == nullptr && col->ExprType() == Expr_FIELD && l->link == col &&
           !l->weak_link && l->meta.info_type == FldType_Invalid && l->result == nullptr;
}

void TmpTable::PlanKeyCopies() {
    key_copies_.clear();
    row_fields_.clear();
    if (!fold_rows_)
        return;
    uint32_t data_off = 0;
    for (const DataField& f : data_fields) {
        uint32_t key_off = 0;
        bool found = false;
        for (const KeyPart& k : key_parts) {
            if (k.size == f.size && SameValue(k.expr, f.expr)) {
                key_copies_.push_back({data_off, key_off, static_cast<uint32_t>(f.size) + 1});
                found = true;
                break;
            }
            key_off += static_cast<uint32_t>(k.size) + 1;
        }
        if (!found)
            row_fields_.push_back({f.expr, f.size, data_off});
        data_off += static_cast<uint32_t>(f.size) + 1;
    }
}

void TmpTable::CopyKeyData(const uint8_t* key, uint8_t* rec) const {
    for (const KeyCopy& c : key_copies_)
        tmp_copy_bytes(rec + c.data_off, key + c.key_off, c.len);
}

void TmpTable::BuildRowFields(uint8_t* rec) {
    for (const RowField& f : row_fields_) {
        uint64_t off = f.data_off;
        tmp_put_field(f.expr->Result(), rec, &off, static_cast<uint64_t>(f.size));
    }
}

void TmpTable::CopyRowFields(uint8_t* drec, const uint8_t* rec) const {
    for (const RowField& f : row_fields_)
        tmp_copy_bytes(drec + f.data_off, rec + f.data_off, static_cast<size_t>(f.size) + 1);
}
