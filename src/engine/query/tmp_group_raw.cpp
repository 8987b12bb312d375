// TmpTable grouping, rows read from the record: when every value a folding row contributes (its
// key parts, its row fields, its aggregates' operands) is an integer column as the fetched record
// holds it, the row's key, fields and values are encoded straight from the record's bytes, as
// the column references, their evaluation and the encoders would give them, and nothing is
// evaluated per row.
#include <cstring>

#include "engine/mgmt/vdb.h"
#include "engine/query/tmp_table.h"
#include "engine/query/tmp_table_fields.h"

namespace {

int32_t raw_int(const char* record, const TmpTable::RawInt& r) {
    return direct_host_int(record + r.offset, r.size);
}

constexpr uint32_t kIntField = 1 + sizeof(int32_t);

} // namespace

void TmpTable::DropRawRows() {
    raw_record_ = nullptr;
    raw_keys_.clear();
    raw_fields_.clear();
    raw_values_.clear();
}

bool TmpTable::PlanRawRows(const char* const* record, const RawSource& source) {
    DropRawRows();
    if (!fold_rows_ || calcdist_sz != 0 || record == nullptr || g_ctx == nullptr)
        return false;
    std::vector<RawInt> keys;
    uint64_t key_len = 0;
    for (const KeyPart& k : key_parts) {
        RawInt r;
        if (k.type != FldType_Int || k.size != sizeof(int32_t) || !source(k.expr, &r))
            return false;
        keys.push_back(r);
        key_len += kIntField;
    }
    if (key_len > static_cast<uint64_t>(idxlen))
        return false;
    std::vector<RawField> fields;
    for (const RowField& f : row_fields_) {
        RawField r{{}, f.data_off};
        if (f.size != sizeof(int32_t) || !source(f.expr, &r.src))
            return false;
        fields.push_back(r);
    }
    std::vector<RawValue> values;
    for (const AggSlot& a : agg_slots_) {
        const CalcFold& plan = a.fold;
        RawValue v{};
        if (plan.fixed != nullptr) {
            // A literal's value is the same on every row: taken once.
            if (!calc_fold_accepts(plan, plan.fixed))
                return false;
            v.fixed = calc_fold_take(plan, plan.fixed);
        } else if (plan.link == nullptr || !calc_fold_accepts_type(plan, FldType_Int) ||
                   !source(plan.link, &v.src)) {
            return false;
        }
        values.push_back(v);
    }
    raw_keys_ = std::move(keys);
    raw_fields_ = std::move(fields);
    raw_values_ = std::move(values);
    raw_record_ = record;
    return true;
}

int TmpTable::QueueRawRow(uint32_t keep) {
    const char* record = *raw_record_;
    if (record == nullptr)
        return GroupFlushBefore(TMPTBL_FAIL(Q_FAILED));
    uint8_t* slot = QueueSlot(queue_len_);
    uint8_t* key = slot + 8;
    uint8_t* at = key;
    for (const RawInt& r : raw_keys_) {
        tmp_put_int(at, raw_int(record, r));
        at += kIntField;
    }
    uint32_t bucket = KeyBucket(key, static_cast<uint64_t>(at - key));
    uint8_t* rec = slot + slot_rec_;
    for (const RawField& f : raw_fields_)
        tmp_put_int(rec + f.data_off, raw_int(record, f.src));
    uint8_t* values = slot + slot_val_;
    for (const RawValue& v : raw_values_) {
        CalcFoldValue taken = v.fixed;
        if (v.src.size != 0) {
            taken.null = false;
            taken.i = raw_int(record, v.src);
        }
        std::memcpy(values, &taken, sizeof taken);
        values += sizeof taken;
    }
    return EnqueueSlot(slot, bucket, keep);
}
