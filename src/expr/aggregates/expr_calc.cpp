// The aggregate nodes: restart, the per-row step, derivation, texts and the kind table.
#include "expr/aggregates/expr_calc.h"

#include "engine/util/panic.h"
#include "expr/aggregates/calc_kinds.h"
#include "expr/dump_text.h"
#include "expr/expr_status.h"
#include "expr/values/val_setup.h"
#include "expr/values/val_type_rules.h"

namespace {

// COUNT can leave both panic texts null: it overrides Accumulate, and GetData returns before the
// value part when there is no intermediate slot.
constexpr CalcKind kinds[] = {
    {Expr_CALC_AVG, "EXPR_CALC_AVG", "AVG(", "ires1", true, false, "EXPR_CALC_AVG::GetData() IRESULT_NEXT"},
    {Expr_CALC_MIN, "EXPR_CALC_MIN", "MIN(", "ires", false, false, "EXPR_CALC_MIN::GetData() IRESULT_NEXT"},
    {Expr_CALC_MAX, "EXPR_CALC_MAX", "MAX(", "ires", false, false, "EXPR_CALC_MAX::GetData() IRESULT_NEXT"},
    {Expr_CALC_SUM, "EXPR_CALC_SUM", "SUM(", "ires", true, true, "EXPR_CALC_SUM::GetData() IRESULT_NEXT"},
    {Expr_CALC_COUNT, "EXPR_CALC_COUNT", "COUNT(", nullptr, false, false, nullptr},
};

// COUNT(*) is a COUNT over the Int literal 0.
bool is_count_star(EXPR* operand) {
    // The order of the tests protects the casts: first that the operand is a value at all, then
    // that it is an Int.
    if (operand->ExprType() != Expr_VAL)
        return false;
    auto* v = static_cast<VAL_ENTRY*>(operand);
    return v->ValType() == FldType_Int && !v->Null() && static_cast<INT_VAL_ENTRY*>(v)->value == 0;
}

} // namespace

const CalcKind& calc_kind(uint16_t code) {
    for (const CalcKind& k : kinds)
        if (k.code == code)
            return k;
    PANIC("invalid aggregate");
}

void EXPR_UNARY_CALC::Reset(ParamSource* params) {
    if (ValPtr* ires = Intermediate())
        ires->reset();
    // A result from an earlier execution is kept, old value included; SetEmptyResult replaces it
    // for a set without rows.
    if (result == nullptr && SetupINVALID_VAL(&result) != 0)
        PANIC("EXPR_UNARY_CALC::Reset() failed");
    // A new execution starts accumulating, whatever the previous one left.
    calc_state = 0;
    calc_count = 0;
    calc_done = true;
    distinct_count = false;
    if (expr)
        expr->Reset(params);
}

// Chooses between three modes: combining plain states, combining DISTINCT records, or accumulating
// rows. It must run before the group's first GetData, which picks between replacing and adding by
// calc_state and distinct_count.
void EXPR_UNARY_CALC::ResetCalc(bool combine) {
    EXPR::ResetCalc(combine);
    if (result == nullptr && SetupINVALID_VAL(&result) != 0)
        PANIC("EXPR_UNARY_CALC::ResetCalc() failed");
    calc_count = 0;
    if (combine && !distinct) {
        calc_state = 1;
        calc_done = false;
        distinct_count = false;
    } else if (combine) {
        // DISTINCT records are merged through TakeValue from the first one on, so this mode uses
        // state 0 and needs the intermediate value dropped below.
        calc_state = 0;
        calc_done = false;
        distinct_count = true;
    } else {
        calc_state = 0;
        // A plain node stays closed until ClearCalcDone opens it for a row; a DISTINCT node is
        // open at once.
        calc_done = !distinct;
        distinct_count = false;
    }
    // In state 1 the old value may stay, since the first GetData sets up a new one in its place.
    if (calc_state == 0)
        if (ValPtr* ires = Intermediate())
            ires->reset();
}

void EXPR_UNARY_CALC::ClearCalcDone() {
    calc_done = false;
}

int EXPR_UNARY_CALC::Eval() {
    if (calc_done && result != nullptr) {
        // This path skips EXPR_UNARY::Eval, so it sets the evaluated mark itself.
        result->evaluated = true;
        return 0;
    }
    return EXPR_UNARY::Eval();
}

int EXPR_UNARY_CALC::Apply(VAL_ENTRY* val) {
    if (calc_done) {
        if (result == nullptr)
            PANIC("*ResultAddr()");
        return 0;
    }
    // Combining stored states, the row only shows the combined result; its value is in them.
    bool combining = calc_state != 0 || distinct_count;
    if (!combining) {
        if (val->Null()) {
            // Before the first counted value, the NULL itself becomes the result, which COUNT's
            // Result later shows as 0. Afterwards a NULL changes neither count nor result: 5,
            // NULL, 3 counts 2.
            if (calc_count == 0)
                return val->AssignTo(&result, Forced());
            calc_done = true;
            return 0;
        }
        if (distinct && IsDuplicate(val)) {
            calc_done = true;
            return 0;
        }
        // The count must rise before Accumulate because Finish reads it: AVG over the Ints 4 and 7
        // divides 11 by 2 and gives 5.
        calc_count++;
    }
    int rc = Accumulate(val);
    // The first stored state has now been shown, so the next GetData must add instead of replace.
    // Stored counts 3 and 4 thus give 3, then 7.
    if (calc_state == 1)
        calc_state = 2;
    if (rc != 0)
        return rc;
    if (result == nullptr)
        PANIC("*ResultAddr()");
    calc_done = true;
    return 0;
}

bool EXPR_UNARY_CALC::IsDuplicate(VAL_ENTRY* val) {
    ValPtr* ires = Intermediate();
    if (ires == nullptr || *ires == nullptr || (*ires)->Null())
        return false;
    // A comparison that fails counts as no duplicate, so the value goes on to Accumulate.
    int c = 1;
    return val->Compare(ires->get(), &c) == 0 && c == 0;
}

int EXPR_UNARY_CALC::Accumulate(VAL_ENTRY* val) {
    // While combining, val is ignored because GetData has already merged the stored values. A
    // missing intermediate value then means that no state was read, which panics.
    if (calc_state == 0 && !distinct_count) {
        if (int rc = TakeValue(val))
            return rc;
    } else if (*Intermediate() == nullptr) {
        PANIC(calc_kind(ExprType()).intermediate);
    }
    return Finish();
}

int EXPR_CALC_COUNT::Accumulate(VAL_ENTRY*) {
    // COUNT must bypass the base method, whose combining branch dereferences the intermediate
    // slot; calc_count already holds all that Finish needs.
    return Finish();
}

VAL_ENTRY* EXPR_UNARY_CALC::Result() {
    if (result == nullptr) {
        if (Forced() != FldType_Invalid)
            VAL_ENTRY::SetResult(&result, Forced());
        else if (SetupINVALID_VAL(&result) != 0)
            PANIC("*ResultAddr()");
    }
    return result.get();
}

int EXPR_UNARY_CALC::SetEmptyResult() {
    // A result not created yet may stay missing here, because Result() makes one on demand.
    if (!calc_kind(ExprType()).zero_start) {
        if (result != nullptr)
            result->SetNull();
        return 0;
    }
    FieldInfo info;
    if (int rc = OperandInfo(&info))
        return rc;
    // The zero is built in a local value, so the intermediate value stays untouched.
    ValPtr zero;
    if (int rc = SetupVAL_Convert(&zero, &info, nullptr))
        return rc;
    return zero->AssignTo(&result, Forced());
}

VAL_ENTRY* EXPR_CALC_COUNT::Result() {
    if (result == nullptr || result->Null())
        SetValue(0);
    return result.get();
}

int EXPR_UNARY_CALC::OperandInfo(FieldInfo* info) {
    if (expr == nullptr)
        PANIC("Expr()");
    return expr->Info(info);
}

int EXPR_UNARY_CALC::DeriveInfo(FieldInfo* info) {
    if (info == nullptr)
        PANIC("info");
    const CalcKind& kind = calc_kind(ExprType());
    if (int rc = OperandInfo(info))
        return rc;
    ValPtr* ires = Intermediate();
    if (ires == nullptr) {
        // COUNT replaces the operand's type with Int; the other aggregates report the operand's
        // type as their own.
        set_int_info(info);
        return 0;
    }
    // MIN and MAX skip this test, as they only compare values and so also take strings.
    if (kind.numeric && !is_numeric_type(info->type))
        return EXPR_FAIL(Q_INVEXPR, "numeric argument required");
    // An existing intermediate value is left alone, so deriving again does not overwrite a running
    // value.
    if (*ires != nullptr)
        return 0;
    int rc = kind.zero_start ? SetupVAL_Convert(ires, info, nullptr) : VAL_ENTRY::SetupVAL(ires, info);
    if (rc != 0)
        return rc;
    // Assigning the start value also gives the result its type: SUM begins at zero, AVG, MIN and
    // MAX at a typed NULL.
    return (*ires)->AssignTo(&result, Forced());
}

bool EXPR_UNARY_CALC::IsConstExpr() {
    if (expr == nullptr)
        PANIC("Expr()");
    return false;
}

bool EXPR_UNARY_CALC::IsResultConst() {
    if (expr == nullptr)
        PANIC("Expr()");
    return false;
}

void EXPR_UNARY_CALC::SetupCalcList(std::vector<EXPR_UNARY_CALC*>& list) {
    list.push_back(this);
}

EXPR* EXPR_UNARY_CALC::DistinctCalcExpr() {
    if (expr == nullptr)
        PANIC("Expr()");
    return distinct ? expr.get() : expr->DistinctCalcExpr();
}

EXPR* EXPR_UNARY_CALC::BuildExprItem(ExprStack& stack) {
    return BuildOperand(stack, calc_kind(ExprType()).class_name);
}

void EXPR_UNARY_CALC::Dump(char* buffer, int* length) {
    if (expr == nullptr)
        PANIC("Expr()");
    const char* prefix = calc_kind(ExprType()).sql;
    if (ExprType() == Expr_CALC_COUNT) {
        if (is_count_star(expr.get())) {
            // The text is complete here, so the return skips the operand and the closing bracket.
            dump_append(buffer, length, "COUNT(*)");
            return;
        }
        if (distinct)
            prefix = "COUNT(DISTINCT ";
    }
    DumpPrefix(buffer, length, prefix);
    dump_append(buffer, length, ")");
}
