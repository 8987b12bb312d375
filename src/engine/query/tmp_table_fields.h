// TmpTable: encoding the current row's key parts and data fields into a key or a record. Inline,
// as every grouped or sorted row does it, most often for a few Int columns; included by the
// table's own sources only.
//
// Threads: as TmpTable.
#pragma once

#include <cstdio>
#include <cstring>

#include "engine/query/tmp_table.h"
#include "engine/util/qstatus.h"
#include "expr/expr.h"
#include "expr/values/val_entry.h"

// Encodes a non-NULL Int v as a record field at field: its flag, then the value.
inline void tmp_put_int(uint8_t* field, int32_t v) {
    field[0] = Expr_NOT_NULL;
    std::memcpy(field + 1, &v, sizeof v);
}

// Encodes val as a record field: an Int, most keys and data fields, inline as the general encoder
// writes it (a NULL as its flag and zeros); the other types by that encoder, except that a Double
// zero is always written as +0.0: DISTINCT, grouping and UNION find equal rows by their bytes, and
// -0.0 equals 0.0.
inline void tmp_put_field(const VAL_ENTRY* val, uint8_t* buf, uint64_t* offset, uint64_t size) {
    if (val != nullptr && val->ValType() == FldType_Double && size == sizeof(double) && val->null_flag == 0 &&
        static_cast<const DOUBLE_VAL_ENTRY*>(val)->value == 0.0) {
        uint8_t* field = buf + *offset;
        const double zero = 0.0;
        field[0] = Expr_NOT_NULL;
        std::memcpy(field + 1, &zero, sizeof zero);
        *offset += 1 + sizeof zero;
        return;
    }
    if (val == nullptr || val->ValType() != FldType_Int || size != sizeof(int32_t)) {
        VAL_ENTRY::PutValue(val, buf, offset, size);
        return;
    }
    const auto* n = static_cast<const INT_VAL_ENTRY*>(val);
    uint8_t* field = buf + *offset;
    if (n->null_flag != 0) {
        field[0] = Expr_NULL_FLAG;
        std::memset(field + 1, 0, sizeof(int32_t));
    } else {
        tmp_put_int(field, n->value);
    }
    *offset += 1 + sizeof(int32_t);
}

// Whether a non-NULL value of val's type is stored in size bytes. A value may come in another
// type than the one its field was laid out for: a placeholder takes its description from its
// partner (INTEGER) and is bound as a DOUBLE, which makes its expression's value a DOUBLE. Such a
// row is refused (Q_OVERFLOW), never written past its field.
inline int tmp_check_size(VAL_ENTRY* val, uint64_t size) {
    if (val == nullptr)
        return 0;
    FieldType t = val->ValType();
    bool fits = t == FldType_String || (t == FldType_Int ? size == sizeof(int32_t) : size == sizeof(double));
    if (fits || val->Null())
        return 0;
    std::snprintf(q_info, Q_INFO_SIZE,
                  "a value of %d bytes does not fit the field of %d bytes it was prepared as",
                  t == FldType_Int ? 4 : 8, static_cast<int>(size));
    return TMPTBL_FAIL(Q_OVERFLOW);
}

inline int TmpTable::BuildKey(uint8_t* buf, uint64_t limit, uint64_t* offset) {
    for (const KeyPart& k : key_parts) {
        if (*offset + static_cast<uint64_t>(k.size) + 1 > limit)
            return TMPTBL_TOO_BIG("A value of %d bytes does not fit the sort key", k.size);
        VAL_ENTRY* v = k.expr->Result();
        if (int rc = tmp_check_size(v, static_cast<uint64_t>(k.size)))
            return rc;
        tmp_put_field(v, buf, offset, static_cast<uint64_t>(k.size));
    }
    return 0;
}

inline int TmpTable::BuildData(uint8_t* rec, uint64_t* offset) {
    uint64_t limit = static_cast<uint64_t>(reclen);
    for (const DataField& f : data_fields) {
        if (*offset + static_cast<uint64_t>(f.size) + 1 > limit)
            return TMPTBL_TOO_BIG("A value of %d bytes does not fit the temporary record", f.size);
        VAL_ENTRY* v = f.expr->Result();
        if (int rc = tmp_check_size(v, static_cast<uint64_t>(f.size)))
            return rc;
        tmp_put_field(v, rec, offset, static_cast<uint64_t>(f.size));
    }
    return 0;
}
