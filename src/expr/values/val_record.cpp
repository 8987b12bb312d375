// The record encoding of values: fixed-width fields of temporary tables, sort records and the
// stored states of aggregates. A field is a flag byte and size bytes of data in the host's byte
// order, so the offsets of a record follow from the storage lengths alone.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

#include "common/gdebug.h"
#include "engine/util/panic.h"
#include "expr/values/val_entry.h"

namespace {

// The first truncation in the life of the process is notable; later ones are routine.
std::atomic<bool> truncated_before{false};

unsigned trace_number(uint64_t n) {
    return static_cast<unsigned>(std::min<uint64_t>(n, UINT_MAX));
}

void check_args(const void* val, const void* buf, const uint64_t* offset) {
    if (val == nullptr)
        PANIC("val");
    if (buf == nullptr)
        PANIC("buf");
    if (offset == nullptr)
        PANIC("offset");
}

void put_string(const STRING_VAL_ENTRY* v, uint8_t* data, uint64_t size) {
    uint64_t n = v->length;
    if (n > size) {
        // At most 64 bytes of the text: one long value must not flood the trace with row data.
        int level = truncated_before.exchange(true) ? 2 : 1;
        gdebug_printf('K', level,
                      "VAL_ENTRY::PutValue() string value truncated, val = \"%.64s\", length = %u, "
                      "field width = %u",
                      v->Text(), trace_number(n), trace_number(size));
        n = size;
    }
    if (n != 0)
        std::memcpy(data, v->Text(), n);
    std::memset(data + n, 0, size - n);
}

void check_size(uint64_t size, uint64_t want, const char* text) {
    if (size != want)
        PANIC(text);
}

} // namespace

void VAL_ENTRY::PutValue(const VAL_ENTRY* val, uint8_t* buf, uint64_t* offset, uint64_t size) {
    check_args(val, buf, offset);
    uint8_t* field = buf + *offset;
    uint8_t* data = field + 1;
    if (value_is_null(val)) {
        field[0] = Expr_NULL_FLAG;
        std::memset(data, 0, size);
    } else {
        field[0] = Expr_NOT_NULL;
        switch (val->val_type) {
        case FldType_String:
            put_string(static_cast<const STRING_VAL_ENTRY*>(val), data, size);
            break;
        case FldType_Int:
            check_size(size, sizeof(int32_t), "size == sizeof(int)");
            std::memcpy(data, &static_cast<const INT_VAL_ENTRY*>(val)->value, sizeof(int32_t));
            break;
        case FldType_Double:
            check_size(size, sizeof(double), "size == sizeof(double)");
            std::memcpy(data, &static_cast<const DOUBLE_VAL_ENTRY*>(val)->value, sizeof(double));
            break;
        case FldType_Date:
        case FldType_Time:
        case FldType_Timestamp:
            check_size(size, sizeof(xtime_t), "size == sizeof(xtime_t)");
            std::memcpy(data, &static_cast<const XTIME_VAL_ENTRY*>(val)->value, sizeof(xtime_t));
            break;
        default:
            PANIC("VAL_ENTRY::PutValue() invalid data type");
        }
    }
    *offset += 1 + size;
}

void VAL_ENTRY::GetValue(VAL_ENTRY* val, const uint8_t* buf, uint64_t* offset, uint64_t size) {
    check_args(val, buf, offset);
    const uint8_t* field = buf + *offset;
    const uint8_t* data = field + 1;
    if (field[0] != Expr_NULL_FLAG && field[0] != Expr_NOT_NULL)
        PANIC("buf[*offset] == Expr_NULL_FLAG || buf[*offset] == Expr_NOT_NULL");
    if (field[0] == Expr_NULL_FLAG) {
        // A date type comes back as an explicit NULL: the record cannot tell a NULL from a
        // no-date value, and a NULL must stay NULL against numbers after a temporary table.
        val->SetNull();
    } else {
        switch (val->val_type) {
        case FldType_String:
            // A failed buffer leaves the value NULL with Q_NOMEMORY recorded as the last status.
            static_cast<STRING_VAL_ENTRY*>(val)->SetData(reinterpret_cast<const char*>(data), size);
            break;
        case FldType_Int: {
            check_size(size, sizeof(int32_t), "size == sizeof(int)");
            auto* v = static_cast<INT_VAL_ENTRY*>(val);
            std::memcpy(&v->value, data, sizeof(int32_t));
            v->null_flag = 0;
            break;
        }
        case FldType_Double: {
            check_size(size, sizeof(double), "size == sizeof(double)");
            auto* v = static_cast<DOUBLE_VAL_ENTRY*>(val);
            std::memcpy(&v->value, data, sizeof(double));
            v->null_flag = 0;
            break;
        }
        case FldType_Date:
        case FldType_Time:
        case FldType_Timestamp: {
            check_size(size, sizeof(xtime_t), "size == sizeof(xtime_t)");
            xtime_t secs;
            std::memcpy(&secs, data, sizeof(xtime_t));
            static_cast<XTIME_VAL_ENTRY*>(val)->Set(secs);
            break;
        }
        default:
            PANIC("VAL_ENTRY::GetValue() invalid data type");
        }
    }
    val->loaded = true;
    *offset += 1 + size;
}
