// The in-place fold of plain COUNT, SUM, MIN and MAX rows into their stored states.
#include "expr/aggregates/calc_fold.h"

#include <cstring>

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
    VAL_ENTRY* fixed = nullptr;
    const bool literal =
        expr->ExprType() == Expr_VAL && static_cast<VAL_ENTRY*>(expr.get())->ValType() != FldType_Param;
    plan->fixed = literal && EvalOperand(&fixed) == 0 ? fixed : nullptr;
    plan->link = dynamic_cast<FIELD_LINK*>(expr.get());
    return true;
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
