// compare_values: the NULL steps, then the comparison table of the typed classes.
#include "expr/values/val_compare.h"

#include <cstring>

#include "engine/util/nls_collate.h"
#include "engine/util/panic.h"
#include "expr/expr_status.h"
#include "expr/values/val_numbers.h"

namespace {

// Compares instead of subtracting, so operands far apart, such as -2147483648 and 1, cannot
// overflow.
template <class T> int three_way(T a, T b) {
    // A NaN on either side compares equal.
    return a < b ? -1 : (a > b ? 1 : 0);
}

// A date, time or timestamp that counts as 0 against a non-NULL number: NULL, but not made NULL
// explicitly.
bool zero_against_number(VAL_ENTRY* v) {
    // The type test must come first, because the cast is valid only for a date, time or timestamp.
    // Whether v is NULL is not tested here; the caller has to know that already.
    return is_xtime_type(v->ValType()) && static_cast<XTIME_VAL_ENTRY*>(v)->explicit_null == 0;
}

int32_t int_of(VAL_ENTRY* v) {
    return static_cast<INT_VAL_ENTRY*>(v)->value;
}

double double_of(VAL_ENTRY* v) {
    return static_cast<DOUBLE_VAL_ENTRY*>(v)->value;
}

// Seconds of a date, time or timestamp; 0 when NULL or no date.
xtime_t secs_of(VAL_ENTRY* v) {
    return v->Null() ? 0 : static_cast<XTIME_VAL_ENTRY*>(v)->value;
}

int32_t days_of(VAL_ENTRY* v) {
    return day_number(secs_of(v));
}

// The table for two non-NULL operands (or a date operand allowed to count as 0); false on a
// clash.
bool compare_typed(VAL_ENTRY* l, VAL_ENTRY* r, int* out) {
    // The left type picks the row and the right type the conversion. On a clash out is not
    // written, which compare_values passes on to its caller.
    FieldType lt = l->ValType();
    FieldType rt = r->ValType();
    switch (lt) {
    case FldType_Int:
        if (rt == FldType_Int)
            *out = three_way(int_of(l), int_of(r));
        else if (rt == FldType_Double)
            *out = three_way(static_cast<double>(int_of(l)), double_of(r));
        else if (rt == FldType_Date)
            *out = three_way(int_of(l), days_of(r));
        else if (is_xtime_type(rt))
            *out = three_way(int_of(l), low32(secs_of(r)));
        else
            return false;
        return true;
    case FldType_Double:
        if (rt == FldType_Int)
            *out = three_way(double_of(l), static_cast<double>(int_of(r)));
        else if (rt == FldType_Double)
            *out = three_way(double_of(l), double_of(r));
        else if (rt == FldType_Date)
            *out = three_way(double_of(l), static_cast<double>(days_of(r)));
        else if (is_xtime_type(rt))
            *out = three_way(double_of(l), static_cast<double>(secs_of(r)));
        else
            return false;
        return true;
    // A date meets a number in days but another date, time or timestamp in seconds, so the time of
    // day counts against a timestamp.
    case FldType_Date:
        if (rt == FldType_Int)
            *out = three_way(days_of(l), int_of(r));
        else if (rt == FldType_Double)
            *out = three_way(static_cast<double>(days_of(l)), double_of(r));
        else if (is_xtime_type(rt))
            *out = three_way(secs_of(l), secs_of(r));
        else
            return false;
        return true;
    case FldType_Time:
    case FldType_Timestamp:
        // Here the number is brought to seconds, an Int by widening and a Double through
        // double_to_xtime; in the Int and Double rows the seconds are brought to the number's type
        // instead.
        if (rt == FldType_Int)
            *out = three_way(secs_of(l), static_cast<xtime_t>(int_of(r)));
        else if (rt == FldType_Double)
            *out = three_way(secs_of(l), double_to_xtime(double_of(r)));
        else if (is_xtime_type(rt))
            *out = three_way(secs_of(l), secs_of(r));
        else
            return false;
        return true;
    case FldType_String: {
        if (rt != FldType_String)
            return false;
        const char* a = static_cast<STRING_VAL_ENTRY*>(l)->Text();
        const char* b = static_cast<STRING_VAL_ENTRY*>(r)->Text();
        // The collation result may be relied on for its sign only, so it is reduced to -1, 0 or 1
        // below.
        int c = nls_collate_cmp(a, std::strlen(a), b, std::strlen(b));
        *out = c < 0 ? -1 : (c > 0 ? 1 : 0);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

// Only right is checked for null and resolved; left must be a valid pointer and is used as it
// stands.
int compare_values(VAL_ENTRY* left, VAL_ENTRY* right, int* out) {
    if (right == nullptr)
        PANIC("right");
    // Must precede the type tests below, which would otherwise see the placeholder's type and not
    // that of its value.
    right = resolve_param(right);
    bool lnull = left->Null();
    bool rnull = right->Null();
    // With this case gone, at most one side is NULL in the steps below.
    if (lnull && rnull) {
        *out = 0;
        return 0;
    }
    // A NULL time not marked explicit falls through against Int -3 and compares as 0, giving 1,
    // where the NULL order would give -1.
    if (lnull && !(zero_against_number(left) && is_int_or_double(right->ValType()))) {
        *out = -1;
        return 0;
    }
    if (rnull && !(is_int_or_double(left->ValType()) && zero_against_number(right))) {
        *out = 1;
        return 0;
    }
    // Reached without a NULL, or with one that counts as 0. A String against a NULL Int has
    // therefore already been ordered and reports no clash.
    if (!compare_typed(left, right, out))
        return EXPR_FAIL(Q_INVEXPR, "type clash during compare");
    return 0;
}
