// The stored partial state of the aggregates: the count as a native 32-bit int, then (not COUNT)
// the intermediate value as one record field of the operand's storage length.
#include <cstring>

#include "engine/util/panic.h"
#include "expr/aggregates/calc_kinds.h"
#include "expr/aggregates/expr_calc.h"

namespace {

void check_args(const void* record, const uint64_t* offset) {
    if (record == nullptr)
        PANIC("record");
    if (offset == nullptr)
        PANIC("offset");
}

} // namespace

int EXPR_UNARY_CALC::CalcDataSize() {
    if (Intermediate() == nullptr)
        return static_cast<int>(sizeof(int32_t));
    FieldInfo info;
    if (OperandInfo(&info) != 0)
        return -1;
    return info.storage_length + 1 + static_cast<int>(sizeof(int32_t));
}

int EXPR_UNARY_CALC::PutData(uint8_t* record, uint64_t* offset) {
    check_args(record, offset);
    std::memcpy(record + *offset, &calc_count, sizeof(int32_t));
    *offset += sizeof(int32_t);
    if (Intermediate() == nullptr)
        return 0;
    FieldInfo info;
    if (int rc = OperandInfo(&info))
        return rc;
    // A group whose rows were all NULL so far has no intermediate value: it is stored as NULL.
    if (int rc = EnsureIntermediate())
        return rc;
    VAL_ENTRY::PutValue(Intermediate()->get(), record, offset, static_cast<uint64_t>(info.storage_length));
    return 0;
}

int EXPR_UNARY_CALC::GetData(const uint8_t* record, uint64_t* offset) {
    check_args(record, offset);
    int32_t stored = 0;
    std::memcpy(&stored, record + *offset, sizeof(int32_t));
    *offset += sizeof(int32_t);
    calc_done = false;
    if (distinct_count) {
        // Each stored record holds one distinct value; COUNT has only its count to show it.
        if (Intermediate() == nullptr && stored > 0)
            calc_count++;
    } else if (calc_state == 1) {
        calc_count = stored;
    } else if (calc_state == 2) {
        calc_count += stored;
    } else {
        calc_count = stored;
        calc_done = true;
    }
    if (Intermediate() == nullptr)
        return 0;
    return GetValuePart(record, offset);
}

int EXPR_UNARY_CALC::GetValuePart(const uint8_t* record, uint64_t* offset) {
    FieldInfo info;
    if (int rc = OperandInfo(&info))
        return rc;
    uint64_t size = static_cast<uint64_t>(info.storage_length);
    // The first record of a group creates the value the later ones are combined into.
    if (int rc = EnsureIntermediate())
        return rc;
    if (calc_state == 2 || distinct_count) {
        const char* failed = calc_kind(ExprType()).next_panic;
        ValPtr fresh;
        if (VAL_ENTRY::SetupVAL(&fresh, &info) != 0)
            PANIC(failed);
        VAL_ENTRY::GetValue(fresh.get(), record, offset, size);
        if (distinct_count && !fresh->Null())
            calc_count++;
        if (TakeValue(fresh.get()) != 0)
            PANIC(failed);
        return 0;
    }
    // Accumulating or at the group's first record, the stored value is the state itself.
    if (int rc = VAL_ENTRY::SetupVAL(Intermediate(), &info))
        return rc;
    VAL_ENTRY::GetValue(Intermediate()->get(), record, offset, size);
    return 0;
}
