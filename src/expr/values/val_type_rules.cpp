// The operator type rules as tables of cells: keep linfo, copy rinfo (=R), Timestamp (TS) or
// refuse (x).
#include "expr/values/val_type_rules.h"

#include "engine/util/panic.h"
#include "engine/util/qstatus.h"
#include "expr/values/val_entry.h"

namespace {

enum Cell : char { K, R, T, X }; // keep, =R, TS, refuse

// Rows: left type Param..Timestamp (1..7); columns: right type Param..Timestamp.
constexpr Cell kArith[7][7] = {
    {X, X, R, R, R, R, R}, // Param
    {X, X, X, X, X, X, X}, // String
    {K, X, K, R, K, K, K}, // Int
    {K, X, K, K, K, K, K}, // Double
    {K, X, R, R, K, T, R}, // Date
    {K, X, R, R, T, K, R}, // Time
    {K, X, R, R, K, K, K}, // Timestamp
};

constexpr Cell kCompare[7][7] = {
    {X, R, R, R, R, R, R}, // Param
    {K, K, X, X, X, X, X}, // String
    {K, X, K, R, K, K, K}, // Int
    {K, X, K, K, K, K, K}, // Double
    {K, X, R, R, K, T, R}, // Date
    {K, X, R, R, T, K, R}, // Time
    {K, X, R, R, K, K, K}, // Timestamp
};

bool in_range(FieldType t) {
    return t >= FldType_Param && t <= FldType_Timestamp;
}

void check(FieldInfo* linfo, const FieldInfo* rinfo) {
    if (linfo == nullptr)
        PANIC("linfo");
    if (rinfo == nullptr)
        PANIC("rinfo");
}

int apply(Cell cell, FieldInfo* linfo, const FieldInfo* rinfo) {
    switch (cell) {
    case K:
        return 0;
    case R:
        *linfo = *rinfo;
        return 0;
    case T:
        set_timestamp_info(linfo);
        return 0;
    default:
        return Q_INVEXPR;
    }
}

int by_table(const Cell (&table)[7][7], FieldInfo* linfo, const FieldInfo* rinfo) {
    check(linfo, rinfo);
    if (!in_range(linfo->type) || !in_range(rinfo->type))
        return Q_INVEXPR;
    return apply(table[linfo->type - 1][rinfo->type - 1], linfo, rinfo);
}

int row(FieldType left, const char* panic_text, FieldInfo* linfo, const FieldInfo* rinfo) {
    check(linfo, rinfo);
    if (linfo->type != left)
        PANIC(panic_text);
    if (!in_range(rinfo->type))
        return Q_INVEXPR;
    return apply(kArith[left - 1][rinfo->type - 1], linfo, rinfo);
}

// A left operand of type own accepts a Param or its own type on the right; a Param left operand
// needs own on the right and becomes it.
int pair_rule(FieldType own, FieldInfo* linfo, const FieldInfo* rinfo) {
    check(linfo, rinfo);
    if (linfo->type == FldType_Param && rinfo->type == own)
        return apply(R, linfo, rinfo);
    if (linfo->type == own && (rinfo->type == FldType_Param || rinfo->type == own))
        return 0;
    return Q_INVEXPR;
}

} // namespace

int arith_type_info(FieldInfo* linfo, const FieldInfo* rinfo) {
    return by_table(kArith, linfo, rinfo);
}

int compare_type_info(FieldInfo* linfo, const FieldInfo* rinfo) {
    return by_table(kCompare, linfo, rinfo);
}

int logical_type_info(FieldInfo* linfo, const FieldInfo* rinfo) {
    return pair_rule(FldType_Int, linfo, rinfo);
}

int cat_type_info(FieldInfo* linfo, const FieldInfo* rinfo) {
    return pair_rule(FldType_String, linfo, rinfo);
}

int date_type_info(FieldInfo* linfo, const FieldInfo* rinfo) {
    return row(FldType_Date, "linfo->type == FldType_Date", linfo, rinfo);
}

int time_type_info(FieldInfo* linfo, const FieldInfo* rinfo) {
    return row(FldType_Time, "linfo->type == FldType_Time", linfo, rinfo);
}

int timestamp_type_info(FieldInfo* linfo, const FieldInfo* rinfo) {
    return row(FldType_Timestamp, "linfo->type == FldType_Timestamp", linfo, rinfo);
}

int int_type_info(FieldInfo* linfo, const FieldInfo* rinfo) {
    return row(FldType_Int, "linfo->type == FldType_Int", linfo, rinfo);
}

bool is_numeric_type(FieldType t) {
    return is_int_or_double(t) || is_xtime_type(t);
}

bool is_number_or_date(const FieldInfo* info, bool* is_date) {
    bool number = is_int_or_double(info->type);
    bool date = is_xtime_type(info->type);
    if (is_date != nullptr)
        *is_date = date;
    return number || date;
}
