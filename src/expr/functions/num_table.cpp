// The table of the numeric functions and the shared bodies of their one- and two-argument
// classes: derivation, argument check, reading the arguments, storing the result, build and text.
#include "common/gdebug.h"
#include "engine/util/panic.h"
#include "expr/dump_text.h"
#include "expr/functions/num_funcs.h"
#include "expr/values/val_entry.h"

namespace {

// Indexed by type code - Expr_SCALAR_ABS; the codes are consecutive from ABS to TRUNC.
const NumFuncDef kNumFuncs[] = {
    {Expr_SCALAR_ABS, "ABS", "EXPR_SCALAR_ABS", FldType_Double, num_abs},
    {Expr_SCALAR_ACOS, "ACOS", "EXPR_SCALAR_ACOS", FldType_Double, num_acos},
    {Expr_SCALAR_ASIN, "ASIN", "EXPR_SCALAR_ASIN", FldType_Double, num_asin},
    {Expr_SCALAR_ATAN, "ATAN", "EXPR_SCALAR_ATAN", FldType_Double, num_atan},
    {Expr_SCALAR_ATAN2, "ATAN2", "EXPR_SCALAR_ATAN2", FldType_Double, num_atan2},
    {Expr_SCALAR_BAND, "BAND", "EXPR_SCALAR_BAND", FldType_Int, num_band},
    {Expr_SCALAR_BIT, "BIT", "EXPR_SCALAR_BIT", FldType_Int, num_bit},
    {Expr_SCALAR_CEIL, "CEILING", "EXPR_SCALAR_CEIL", FldType_Int, num_ceil},
    {Expr_SCALAR_COS, "COS", "EXPR_SCALAR_COS", FldType_Double, num_cos},
    {Expr_SCALAR_COT, "COT", "EXPR_SCALAR_COT", FldType_Double, num_cot},
    {Expr_SCALAR_DEG, "DEGREES", "EXPR_SCALAR_DEG", FldType_Double, num_deg},
    {Expr_SCALAR_DIV, "DIV", "EXPR_SCALAR_DIV", FldType_Double, num_div},
    {Expr_SCALAR_EXP, "EXP", "EXPR_SCALAR_EXP", FldType_Double, num_exp},
    {Expr_SCALAR_FLOOR, "FLOOR", "EXPR_SCALAR_FLOOR", FldType_Int, num_floor},
    {Expr_SCALAR_LOG, "LOG", "EXPR_SCALAR_LOG", FldType_Double, num_log},
    {Expr_SCALAR_LOG10, "LOG10", "EXPR_SCALAR_LOG10", FldType_Double, num_log10},
    {Expr_SCALAR_MOD, "MOD", "EXPR_SCALAR_MOD", FldType_Double, num_mod},
    {Expr_SCALAR_PI, "PI", "EXPR_SCALAR_PI", FldType_Double, nullptr},
    {Expr_SCALAR_POW, "POWER", "EXPR_SCALAR_POW", FldType_Double, num_pow},
    {Expr_SCALAR_RAD, "RADIANS", "EXPR_SCALAR_RAD", FldType_Double, num_rad},
    {Expr_SCALAR_RAND, "RAND", "EXPR_SCALAR_RAND", FldType_Double, nullptr},
    {Expr_SCALAR_ROUND, "ROUND", "EXPR_SCALAR_ROUND", FldType_Double, num_round},
    {Expr_SCALAR_SIGN, "SIGN", "EXPR_SCALAR_SIGN", FldType_Int, num_sign},
    {Expr_SCALAR_SIN, "SIN", "EXPR_SCALAR_SIN", FldType_Double, num_sin},
    {Expr_SCALAR_SQRT, "SQRT", "EXPR_SCALAR_SQRT", FldType_Double, num_sqrt},
    {Expr_SCALAR_TAN, "TAN", "EXPR_SCALAR_TAN", FldType_Double, num_tan},
    {Expr_SCALAR_TRUNC, "TRUNCATE", "EXPR_SCALAR_TRUNC", FldType_Double, num_trunc},
};

// Reads one value in both forms, so that a computation can take whichever it needs: num_round uses
// a as a double and bi as an Int. A failure of either read ends the evaluation, whichever form the
// function uses.
int read_arg(VAL_ENTRY* v, double* d, int32_t* i) {
    if (int rc = v->GetDouble(d))
        return rc;
    return v->GetInt(i);
}

// Runs the computation and stores its result in the node.
int compute_into(EXPR& node, const NumFuncDef& def, const NumIn& in) {
    NumOut out;
    if (int rc = def.compute(in, &out))
        return rc;
    // The row's result type decides which member of out is read, so it must agree with the one the
    // function writes: num_ceil fills i and is listed as Int, num_round fills d and is listed as
    // Double. A mismatch would store a member that was not set.
    if (def.result == FldType_Int)
        return node.SetValue(static_cast<int>(out.i));
    return node.SetValue(out.d);
}

} // namespace

// Turns a type code into its row by subtraction: ABS gives index 0, the code two above it index 2,
// the ASIN row. The rows of PI and RAND hold no compute function, so they must not reach
// compute_into.
const NumFuncDef& num_func_def(uint16_t code) {
    unsigned idx = static_cast<unsigned>(code) - Expr_SCALAR_ABS;
    // The range tests come first because the last one reads the row. That last test catches a
    // table whose order no longer follows the codes; without it a misplaced row would silently run
    // another function.
    if (code < Expr_SCALAR_ABS || idx >= sizeof kNumFuncs / sizeof kNumFuncs[0] ||
        kNumFuncs[idx].code != code)
        PANIC("invalid numeric function");
    return kNumFuncs[idx];
}

// The described type and the type handed to the argument check in Apply come from the same row, so
// the two cannot drift apart.
int EXPR_NUM_FUNC1::DeriveInfo(FieldInfo* info) {
    return DeriveNumInfo(info, def_->result);
}

int EXPR_NUM_FUNC1::Apply(VAL_ENTRY* val) {
    int rc = CheckArg(val, def_->result);
    // A status of 0 does not yet mean a usable argument: for a NULL the check has already set the
    // result, so nothing is read or computed.
    if (rc != 0 || val->Null())
        return rc;
    NumIn in;
    if (int r = read_arg(val, &in.a, &in.ai))
        return r;
    return compute_into(*this, *def_, in);
}

EXPR* EXPR_NUM_FUNC1::BuildExprItem(ExprStack& stack) {
    // The build uses the class name and Dump the keyword; the two can differ, as EXPR_SCALAR_CEIL
    // and CEILING do.
    return BuildOperand(stack, def_->class_name);
}

// Writes the call text for one or two arguments; a null second means the one-argument form. RAND
// with a seed uses it too. The operand is required, so a call without arguments has to be written
// by its own Dump.
void num_dump_call(char* buffer, int* length, const char* keyword, EXPR* operand, EXPR* second) {
    if (operand == nullptr)
        PANIC("Expr()");
    dump_append(buffer, length, "%s(", keyword);
    operand->Dump(buffer, length);
    if (second != nullptr) {
        dump_append(buffer, length, ", ");
        second->Dump(buffer, length);
    }
    dump_append(buffer, length, ")");
}

void EXPR_NUM_FUNC1::Dump(char* buffer, int* length) {
    num_dump_call(buffer, length, def_->keyword, expr.get(), nullptr);
}

int EXPR_NUM_FUNC2::DeriveInfo(FieldInfo* info) {
    return DeriveNumInfo(info, def_->result);
}

int EXPR_NUM_FUNC2::Apply(VAL_ENTRY* val) {
    if (Param(0) == nullptr)
        PANIC("Param(0)");
    int rc = CheckArgs(val, def_->result);
    // CheckArgs answers 0 for NULL arguments as well, so both the operand and the slots are tested
    // again before a value is read.
    if (rc != 0 || val->Null() || AnyParamNull())
        return rc;
    NumIn in;
    if (int r = read_arg(val, &in.a, &in.ai))
        return r;
    // The operand fills a and ai, slot 0 fills b and bi, and the order matters to functions such
    // as POWER and ATAN2. For ROUND(12.34, 1), a is 12.34 and bi is 1: num_round takes floor(123.4
    // + 0.5) = 123 and divides by 10, giving 12.3.
    if (int r = read_arg(ParamValue(0), &in.b, &in.bi))
        return r;
    return compute_into(*this, *def_, in);
}

EXPR* EXPR_NUM_FUNC2::BuildExprItem(ExprStack& stack) {
    return BuildSlots(stack, def_->class_name);
}

void EXPR_NUM_FUNC2::Dump(char* buffer, int* length) {
    // Tested here because num_dump_call takes a null second as "no second argument" and would
    // write MOD(x) instead of stopping.
    if (Param(0) == nullptr)
        PANIC("Param(0)");
    num_dump_call(buffer, length, def_->keyword, expr.get(), Param(0));
}
