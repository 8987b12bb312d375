// The in-place fold of plain COUNT, SUM, MIN and MAX rows into their stored states.
#include "expr/aggregates/calc_fold.h"

#include <cstring>
#include <type_traits>

#include "expr/aggregates/expr_calc.h"
#include "expr/val_entry.h"

namespace {

bool foldable_operand(FieldType t) {
    return t == FldType_Int || t == FldType_Double;
}

// Types whose NULL a COUNT takes as the per-row step does (a NULL result shown as 0).
bool countable_operand(FieldType t) {
    return foldable_operand(t) || t == FldType_String || t == FldType_Date || t == FldType_Time ||
           t == FldType_Timestamp;
}

template <class T> T load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T> void store(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

// The number value v takes into the intermediate field ires (flag byte, then the value): the
// first value, or the sum or extreme with what is there, as TakeValue combines them (sums wrap,
// ties and NaN keep the earlier value).
template <class T> void fold_number(uint16_t kind, T v, uint8_t* ires) {
    if (ires[0] == Expr_NULL_FLAG) {
        ires[0] = Expr_NOT_NULL;
        store(ires + 1, v);
        return;
    }
    T held = load<T>(ires + 1);
    if (kind == Expr_CALC_SUM) {
        if constexpr (std::is_integral_v<T>)
            held = static_cast<T>(static_cast<uint32_t>(v) + static_cast<uint32_t>(held));
        else
            held = v + held;
    } else if (kind == Expr_CALC_MIN ? v < held : held < v) {
        held = v;
    }
    store(ires + 1, held);
}

} // namespace

bool EXPR_UNARY_CALC::FoldPlan(const FieldInfo& result_info, CalcFold* plan) {
    uint16_t kind = ExprType();
    if (distinct || expr == nullptr || kind == Expr_CALC_AVG)
        return false;
    FieldInfo op;
    if (OperandInfo(&op) != 0)
        return false;
    if (kind == Expr_CALC_COUNT) {
        if (!countable_operand(op.type) || result_info.type != FldType_Int ||
            result_info.storage_length != static_cast<int>(sizeof(int32_t)))
            return false;
    } else {
        int width =
            op.type == FldType_Int ? static_cast<int>(sizeof(int32_t)) : static_cast<int>(sizeof(double));
        if (!foldable_operand(op.type) || op.storage_length != width || result_info.type != op.type ||
            result_info.storage_length != width)
            return false;
    }
    if (Forced() != FldType_Invalid && Forced() != result_info.type)
        return false;
    plan->node = this;
    plan->kind = kind;
    plan->type = op.type;
    plan->result_len = static_cast<uint32_t>(result_info.storage_length);
    return true;
}

bool calc_fold_accepts(const CalcFold& plan, VAL_ENTRY* val) {
    const EXPR_UNARY_CALC* n = plan.node;
    return val->ValType() == plan.type && n->calc_state == 0 && !n->distinct_count;
}

CalcFoldValue calc_fold_take(const CalcFold& plan, VAL_ENTRY* val) {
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

void calc_fold_empty(const CalcFold& plan, uint8_t* state) {
    state[0] = plan.kind == Expr_CALC_COUNT ? Expr_NOT_NULL : Expr_NULL_FLAG;
    std::memset(state + 1, 0, plan.result_len + sizeof(int32_t));
    if (plan.kind == Expr_CALC_COUNT)
        return;
    uint8_t* ires = state + 1 + plan.result_len + sizeof(int32_t);
    ires[0] = Expr_NULL_FLAG;
    std::memset(ires + 1, 0, plan.result_len);
}

void calc_fold_value(const CalcFold& plan, const CalcFoldValue& v, uint8_t* state) {
    uint8_t* result = state;
    uint8_t* count_at = state + 1 + plan.result_len;
    int32_t count = load<int32_t>(count_at);
    if (v.null) {
        // A NULL is skipped; before the group's first value the result shows it (COUNT as 0).
        if (count == 0) {
            result[0] = plan.kind == Expr_CALC_COUNT ? Expr_NOT_NULL : Expr_NULL_FLAG;
            std::memset(result + 1, 0, plan.result_len);
        }
        return;
    }
    count = static_cast<int32_t>(static_cast<uint32_t>(count) + 1);
    store(count_at, count);
    if (plan.kind == Expr_CALC_COUNT) {
        result[0] = Expr_NOT_NULL;
        store(result + 1, count);
        return;
    }
    uint8_t* ires = count_at + sizeof(int32_t);
    if (plan.type == FldType_Int)
        fold_number(plan.kind, v.i, ires);
    else
        fold_number(plan.kind, v.d, ires);
    // The result is the intermediate value, as the per-row step sets it.
    result[0] = Expr_NOT_NULL;
    // The result's storage is an Int's or a Double's: copied by its known size, not by a call.
    if (plan.result_len == sizeof(int32_t))
        std::memcpy(result + 1, ires + 1, sizeof(int32_t));
    else if (plan.result_len == sizeof(double))
        std::memcpy(result + 1, ires + 1, sizeof(double));
    else
        std::memcpy(result + 1, ires + 1, plan.result_len);
}
