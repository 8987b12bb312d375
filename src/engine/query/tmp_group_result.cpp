// TmpTable: where a delivered group record holds a result expression's value, so that a grouped
// query's columns can be written from the record without decoding it into the expressions.
#include "engine/query/tmp_table.h"

#include <cstring>

#include "expr/aggregates/expr_calc.h"
#include "expr/values/val_entry.h"

namespace {

// Storage bytes of the Int and Double values read from a record; 0 for the other types.
int number_width(FieldType type) {
    if (type == FldType_Int)
        return static_cast<int>(sizeof(int32_t));
    if (type == FldType_Double)
        return static_cast<int>(sizeof(double));
    return 0;
}

} // namespace

bool TmpTable::GroupResultField(EXPR* e, ResultField* out) const {
    if (e == nullptr)
        return false;
    uint32_t offset = 0;
    for (const DataField& f : data_fields) {
        // The data field's value is decoded into its expression's result, which e then shows.
        if (SameValue(f.expr, e)) {
            VAL_ENTRY* held = f.expr->Result();
            if (held == nullptr || number_width(held->ValType()) != f.size)
                return false;
            *out = ResultField{offset, held->ValType(), false};
            return true;
        }
        offset += static_cast<uint32_t>(f.size) + 1;
    }
    if (agg_expr_list == nullptr)
        return false;
    for (size_t i = 0; i < agg_expr_list->size() && i < agg_slots_.size(); i++) {
        EXPR_UNARY_CALC* agg = (*agg_expr_list)[i];
        if (agg != e)
            continue;
        // A plain aggregate accumulating rows shows its decoded result field as it is (decoding
        // the stored state marks it final, so its evaluation does not step it again); AVG and
        // DISTINCT ones, and aggregates combining states, are left to the nodes.
        const uint16_t kind = agg->ExprType();
        const FieldInfo& info = agg_slots_[i].info;
        const int width = number_width(info.type);
        if (agg->distinct || agg->distinct_count || agg->calc_state != 0 || kind == Expr_CALC_AVG ||
            width == 0 || width != info.storage_length ||
            (kind == Expr_CALC_COUNT && info.type != FldType_Int))
            return false;
        *out = ResultField{agg_slots_[i].offset, info.type, kind == Expr_CALC_COUNT};
        return true;
    }
    return false;
}

void TmpTable::GroupResultValue(const ResultField& f, PlainValue* v) const {
    v->type = f.type;
    const uint8_t* field = recbuf.data() + f.offset;
    v->null = field[0] != Expr_NOT_NULL;
    if (v->null) {
        // COUNT shows no value as 0.
        if (f.count) {
            v->null = false;
            v->i = 0;
        }
    } else if (f.type == FldType_Int) {
        std::memcpy(&v->i, field + 1, sizeof v->i);
    } else {
        std::memcpy(&v->d, field + 1, sizeof v->d);
    }
}
