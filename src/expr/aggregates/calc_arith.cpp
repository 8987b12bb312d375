// The arithmetic of the aggregates: taking a value into the intermediate value and setting the
// result from the state.
#include "engine/util/panic.h"
#include "expr/aggregates/calc_kinds.h"
#include "expr/aggregates/expr_calc.h"
#include "expr/values/val_numbers.h"
#include "expr/values/val_setup.h"

int EXPR_UNARY_CALC::EnsureIntermediate() {
    ValPtr* ires = Intermediate();
    if (ires == nullptr)
        PANIC("ires");
    if (*ires != nullptr)
        return 0;
    FieldInfo info;
    if (int rc = OperandInfo(&info))
        return rc;
    return VAL_ENTRY::SetupVAL(ires, &info);
}

int EXPR_UNARY_CALC::TakeValue(VAL_ENTRY* v) {
    // SQL aggregates skip NULLs, also a NULL partial state read back from a record.
    if (v->Null())
        return 0;
    if (int rc = EnsureIntermediate())
        return rc;
    ValPtr* ires = Intermediate();
    if ((*ires)->Null())
        return v->AssignTo(ires, FldType_Invalid);
    return Combine(v);
}

int EXPR_UNARY_CALC::Combine(VAL_ENTRY*) {
    PANIC("ires");
}

int EXPR_UNARY_CALC::KeepExtreme(VAL_ENTRY* v, int want) {
    ValPtr* ires = Intermediate();
    int c = 0;
    if (int rc = v->Compare(ires->get(), &c))
        return rc;
    return c == want ? v->AssignTo(ires, FldType_Invalid) : 0;
}

int EXPR_UNARY_CALC::Finish() {
    if (int rc = EnsureIntermediate())
        return rc;
    return (*Intermediate())->AssignTo(&result, Forced());
}

int EXPR_CALC_SUM::Combine(VAL_ENTRY* v) {
    return v->Add(ires.get(), &ires, FldType_Invalid);
}

int EXPR_CALC_AVG::Combine(VAL_ENTRY* v) {
    return v->Add(ires1.get(), &ires1, FldType_Invalid);
}

int EXPR_CALC_AVG::Finish() {
    if (int rc = EnsureIntermediate())
        return rc;
    FieldType sum_type = ires1->ValType();
    if (calc_count <= 0) {
        FieldType type = Forced() != FldType_Invalid ? Forced() : sum_type;
        if (type < FldType_String || type > FldType_Timestamp)
            return SetupINVALID_VAL(&result);
        return SetValue(NullVal{type});
    }
    if (int rc = SetupINT_VAL(&ires2, calc_count))
        return rc;
    if (sum_type != FldType_Date && sum_type != FldType_Time && sum_type != FldType_Timestamp)
        return ires1->Div(ires2.get(), &result, Forced());
    // Dividing a date by a number gives a day number; the mean of dates, times and timestamps
    // stays of their type, as the derived type says.
    if (ires1->Null())
        return SetValue(NullVal{sum_type});
    xtime_t mean = static_cast<XTIME_VAL_ENTRY*>(ires1.get())->value / calc_count;
    if (sum_type == FldType_Date)
        return SetValue(DateVal{day_to_secs(day_number(mean))});
    if (sum_type == FldType_Time)
        return SetValue(TimeVal{mean});
    return SetValue(TimestampVal{mean});
}

int EXPR_CALC_COUNT::Finish() {
    return SetValue(static_cast<int>(calc_count));
}
