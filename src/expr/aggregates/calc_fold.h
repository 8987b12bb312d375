// Folding a row's value straight into an aggregate's stored partial state in a group record: for
// a plain (not DISTINCT) COUNT, SUM, MIN or MAX whose operand, intermediate value and result keep
// one Int or Double type, the record's bytes come out as the node's GetData, its per-row step and
// PutData would leave them, without decoding the state into values and encoding it back. The plan
// is decided once per execution from the derived types; a row whose value has another type, or a
// node not accumulating, is left to the node itself.
//
// The state at `state` is the node's stored result field (a flag byte and the result's storage
// bytes), its count as a native 32-bit int, then (not COUNT) its intermediate value field.
//
// Threads: as the node, one thread per tree.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/util/field_info.h"
#include "expr/aggregates/expr_calc.h"
#include "expr/field_value.h"
#include "expr/values/val_entry.h"

struct CalcFold {
    EXPR_UNARY_CALC* node = nullptr;
    uint16_t kind = 0;                // Expr_CALC_COUNT, _SUM, _MIN or _MAX
    FieldType type = FldType_Invalid; // the operand's type the plan holds for
    uint32_t result_len = 0;          // storage bytes of the result field after its flag
    // The operand when it is a literal (COUNT(*) counts the literal 0): its value is the same on
    // every row, so it is not evaluated per row.
    VAL_ENTRY* fixed = nullptr;
    // The operand when it links a column: its stored value is read inline where it can be.
    FIELD_LINK* link = nullptr;
};

// An accepted row value as the fold takes it, kept apart from the node's value so the row can
// be folded after later rows were evaluated: NULL, or the number of the plan's type (COUNT needs
// only whether it is NULL).
struct CalcFoldValue {
    bool null = true;
    int32_t i = 0;
    double d = 0;
};

// Whether the row value val (from the node's EvalOperand), or a value of type, folds by the plan:
// the planned type, the node accumulating.
inline bool calc_fold_accepts_type(const CalcFold& plan, FieldType type) {
    const EXPR_UNARY_CALC* n = plan.node;
    return type == plan.type && n->calc_state == 0 && !n->distinct_count;
}
inline bool calc_fold_accepts(const CalcFold& plan, VAL_ENTRY* val) {
    return calc_fold_accepts_type(plan, val->ValType());
}
// What of an accepted value the fold takes.
inline CalcFoldValue calc_fold_take(const CalcFold& plan, VAL_ENTRY* val) {
    CalcFoldValue v;
    if (plan.type == FldType_Int) {
        v.null = val->null_flag != 0;
        v.i = static_cast<INT_VAL_ENTRY*>(val)->value;
    } else if (plan.type == FldType_Double) {
        v.null = val->null_flag != 0;
        v.d = static_cast<DOUBLE_VAL_ENTRY*>(val)->value;
    } else {
        v.null = val->Null();
    }
    return v;
}
// The state of a group before its first row, as the node would store it: a NULL result (COUNT
// 0), count 0, no intermediate value.
void calc_fold_empty(const CalcFold& plan, uint8_t* state);

namespace calc_fold_detail {

template <class T> T load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T> void store(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// The number value v taken into the intermediate field ires (flag byte, then the value): the
// first value, or the sum or extreme with what is there, as TakeValue combines them (ties and NaN
// keep the earlier value). False, with the field unchanged, when an Int sum leaves 32 bits.
template <class T> bool fold_number(uint16_t kind, T v, uint8_t* ires) {
    if (ires[0] == Expr_NULL_FLAG) {
        ires[0] = Expr_NOT_NULL;
        store(ires + 1, v);
        return true;
    }
    T held = load<T>(ires + 1);
    if (kind == Expr_CALC_SUM) {
        if constexpr (std::is_integral_v<T>) {
            if (__builtin_add_overflow(v, held, &held))
                return false;
        } else {
            held = v + held;
        }
    } else if (kind == Expr_CALC_MIN ? v < held : held < v) {
        held = v;
    }
    store(ires + 1, held);
    return true;
}

// The failure of an Int sum v + held that leaves 32 bits: Q_OVERFLOW with the message the node's
// own sum (v added to what it holds) gives.
int fold_overflow(int32_t v, int32_t held);

} // namespace calc_fold_detail

// Folds a taken value into the state at `state` (inline: every grouped row folds each aggregate).
// 0, or Q_OVERFLOW (reported) when an Int sum leaves 32 bits.
inline int calc_fold_value(const CalcFold& plan, const CalcFoldValue& v, uint8_t* state) {
    using calc_fold_detail::load;
    using calc_fold_detail::store;
    uint8_t* result = state;
    uint8_t* count_at = state + 1 + plan.result_len;
    int32_t count = load<int32_t>(count_at);
    if (v.null) {
        // A NULL is skipped; before the group's first value the result shows it (COUNT as 0).
        if (count == 0) {
            result[0] = plan.kind == Expr_CALC_COUNT ? Expr_NOT_NULL : Expr_NULL_FLAG;
            std::memset(result + 1, 0, plan.result_len);
        }
        return 0;
    }
    count = static_cast<int32_t>(static_cast<uint32_t>(count) + 1);
    store(count_at, count);
    if (plan.kind == Expr_CALC_COUNT) {
        result[0] = Expr_NOT_NULL;
        store(result + 1, count);
        return 0;
    }
    uint8_t* ires = count_at + sizeof(int32_t);
    if (plan.type == FldType_Int) {
        if (!calc_fold_detail::fold_number(plan.kind, v.i, ires))
            return calc_fold_detail::fold_overflow(v.i, load<int32_t>(ires + 1));
    } else {
        calc_fold_detail::fold_number(plan.kind, v.d, ires);
    }
    // The result is the intermediate value, as the per-row step sets it.
    result[0] = Expr_NOT_NULL;
    // The result's storage is an Int's or a Double's: copied by its known size, not by a call.
    if (plan.result_len == sizeof(int32_t))
        std::memcpy(result + 1, ires + 1, sizeof(int32_t));
    else if (plan.result_len == sizeof(double))
        std::memcpy(result + 1, ires + 1, sizeof(double));
    else
        std::memcpy(result + 1, ires + 1, plan.result_len);
    return 0;
}
