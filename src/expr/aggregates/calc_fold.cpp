// The in-place fold of plain COUNT, SUM, MIN and MAX rows into their stored states.
#include "expr/aggregates/calc_fold.h"

#include <cstring>

#include "expr/aggregates/expr_calc.h"
#include "expr/expr_status.h"
#include "expr/values/val_entry.h"

namespace {

bool foldable_operand(FieldType t) {
    return t == FldType_Int || t == FldType_Double;
}

// Types whose NULL a COUNT takes as the per-row step does (a NULL result shown as 0).
bool countable_operand(FieldType t) {
    return foldable_operand(t) || t == FldType_String || t == FldType_Date || t == FldType_Time ||
           t == FldType_Timestamp;
}

// LoadFolded refuses a state with another flag byte, because load_number would take it for not
// NULL.
bool is_flag(uint8_t b) {
    return b == Expr_NULL_FLAG || b == Expr_NOT_NULL;
}

// A number field (a valid flag byte, then the value) decoded into v, an Int or a Double, as the
// general decode does.
void load_number(VAL_ENTRY* v, const uint8_t* field) {
    if (field[0] == Expr_NULL_FLAG) {
        v->SetNull();
        return;
    }
    if (v->ValType() == FldType_Int)
        std::memcpy(&static_cast<INT_VAL_ENTRY*>(v)->value, field + 1, sizeof(int32_t));
    else
        std::memcpy(&static_cast<DOUBLE_VAL_ENTRY*>(v)->value, field + 1, sizeof(double));
    v->null_flag = 0;
}

} // namespace

bool EXPR_UNARY_CALC::FoldPlan(const FieldInfo& result_info, CalcFold* plan) {
    uint16_t kind = ExprType();
    // DISTINCT needs a comparison with the held value, and AVG's result is a quotient, not a copy
    // of its intermediate value. The null test must come before OperandInfo, which panics without
    // an operand.
    if (distinct || expr == nullptr || kind == Expr_CALC_AVG)
        return false;
    FieldInfo op;
    if (OperandInfo(&op) != 0)
        return false;
    if (kind == Expr_CALC_COUNT) {
        // The fold writes its 32-bit count straight into the result field, so the field must be a
        // 4-byte Int.
        if (!countable_operand(op.type) || result_info.type != FldType_Int ||
            result_info.storage_length != static_cast<int>(sizeof(int32_t)))
            return false;
    } else {
        // Operand, intermediate value and result must share one width because the fold copies raw
        // bytes: 4 for Int, 8 for Double. Other types also get 8 here but fail the type test
        // below.
        int width =
            op.type == FldType_Int ? static_cast<int>(sizeof(int32_t)) : static_cast<int>(sizeof(double));
        if (!foldable_operand(op.type) || op.storage_length != width || result_info.type != op.type ||
            result_info.storage_length != width)
            return false;
    }
    // A forced type other than the stored one would need a conversion, which a byte copy cannot
    // make.
    if (Forced() != FldType_Invalid && Forced() != result_info.type)
        return false;
    plan->node = this;
    plan->kind = kind;
    plan->type = op.type;
    plan->result_len = static_cast<uint32_t>(result_info.storage_length);
    VAL_ENTRY* fixed = nullptr;
    const bool literal =
        expr->ExprType() == Expr_VAL && static_cast<VAL_ENTRY*>(expr.get())->ValType() != FldType_Param;
    // If the literal cannot be evaluated now, fixed stays null and the plan still holds. A
    // parameter is also an Expr_VAL but is excluded by its type.
    plan->fixed = literal && EvalOperand(&fixed) == 0 ? fixed : nullptr;
    plan->link = dynamic_cast<FIELD_LINK*>(expr.get());
    return true;
}

void calc_fold_empty(const CalcFold& plan, uint8_t* state) {
    state[0] = plan.kind == Expr_CALC_COUNT ? Expr_NOT_NULL : Expr_NULL_FLAG;
    // One call clears the result's value and the count behind it. For an Int SUM the result takes
    // bytes 0 to 4, the count 5 to 8 and the intermediate field 9 to 13; COUNT ends after byte 8.
    std::memset(state + 1, 0, plan.result_len + sizeof(int32_t));
    if (plan.kind == Expr_CALC_COUNT)
        return;
    uint8_t* ires = state + 1 + plan.result_len + sizeof(int32_t);
    ires[0] = Expr_NULL_FLAG;
    std::memset(ires + 1, 0, plan.result_len);
}

bool EXPR_UNARY_CALC::LoadFolded(const CalcFold& plan, const uint8_t* state) {
    // The checks, including those on the intermediate value below, precede the first write, so a
    // refusal leaves the node as it was for the general decode.
    if (plan.node != this || calc_state != 0 || distinct_count || !is_flag(state[0]))
        return false;
    const FieldType result_type = plan.kind == Expr_CALC_COUNT ? FldType_Int : plan.type;
    VAL_ENTRY* res = result.get();
    if (res == nullptr || res->ValType() != result_type)
        return false;
    const uint8_t* count_at = state + 1 + plan.result_len;
    const uint8_t* ires_at = count_at + sizeof(int32_t);
    // COUNT keeps no intermediate value; the others have theirs from the group pass.
    VAL_ENTRY* ires = nullptr;
    if (ValPtr* held = Intermediate()) {
        ires = held->get();
        if (ires == nullptr || ires->ValType() != plan.type || !is_flag(ires_at[0]))
            return false;
    }
    load_number(res, state);
    std::memcpy(&calc_count, count_at, sizeof(int32_t));
    // As after GetData in the accumulating state, the node counts as done, so Eval shows the
    // loaded result until the mark is cleared.
    calc_done = true;
    if (ires != nullptr)
        load_number(ires, ires_at);
    return true;
}

int calc_fold_detail::fold_overflow(int32_t v, int32_t held) {
    return EXPR_FAIL(Q_OVERFLOW, "integer overflow: %d + %d", v, held);
}
