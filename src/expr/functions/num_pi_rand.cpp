// PI and RAND, the numeric functions without a fixed argument.
#include "common/gdebug.h"
#include "engine/util/panic.h"
#include "expr/build_trace.h"
#include "expr/dump_text.h"
#include "expr/functions/num_funcs.h"
#include "expr/functions/num_rand.h"
#include "expr/values/val_entry.h"

// Implements two numeric expression nodes: a constant and a random draw. PI stores its constant
// and marks its own result as evaluated. RAND branches on count throughout: with 0 it has no
// operand, so Eval seeds once and draws by itself; with 1 it hands over to the unary base, and
// Apply seeds from the operand's value first. Both paths end in Draw, which advances the one
// process-wide generator, so a seeded RAND also changes what later RAND() calls give.
int EXPR_SCALAR_PI::Copy(ExprPtr* out, uint32_t mode) {
    if (mode == COPY_PREPARE)
        return 0;
    return new_copy_node<EXPR_SCALAR_PI>(out);
}

int EXPR_SCALAR_PI::Eval() {
    if (int rc = SetValue(kPi))
        return rc;
    result->evaluated = true;
    return 0;
}

VAL_ENTRY* EXPR_SCALAR_PI::Result() {
    if (result == nullptr)
        PANIC("result");
    return result.get();
}

int EXPR_SCALAR_PI::DeriveInfo(FieldInfo* info) {
    if (info == nullptr)
        PANIC("info");
    set_double_info(info);
    return 0;
}

EXPR* EXPR_SCALAR_PI::BuildExprItem(ExprStack&) {
    gdebug_printf('Y', 3, "%sEXPR_SCALAR_PI", BuildTracePrefix());
    return this;
}

void EXPR_SCALAR_PI::Dump(char* buffer, int* length) {
    dump_append(buffer, length, "PI()");
}

// Each method below tests for one value of count and takes the other for granted, so a third value
// has to stop here.
EXPR_SCALAR_RAND::EXPR_SCALAR_RAND(int32_t count) : EXPR_UNARY_NUM(Expr_SCALAR_RAND), count(count) {
    if (count != 0 && count != 1)
        PANIC("count == 0 || count == 1");
}

int EXPR_SCALAR_RAND::Draw() {
    // Both ends are reachable: a draw of 0 gives 0.0 and a draw of 32767 gives exactly 1.0. The
    // cast keeps this from being an integer division.
    return SetValue(num_rand_next() / static_cast<double>(NUM_RAND_MAX));
}

int EXPR_SCALAR_RAND::Eval() {
    if (count == 1)
        return EXPR_UNARY::Eval();
    num_rand_seed_once();
    if (int rc = Draw())
        return rc;
    // This path does not go through EXPR_UNARY::Eval, so the flag is set here, and only after a
    // successful draw.
    result->evaluated = true;
    return 0;
}

int EXPR_SCALAR_RAND::DeriveInfo(FieldInfo* info) {
    if (count == 1)
        return DeriveNumInfo(info, FldType_Double);
    if (info == nullptr)
        PANIC("info");
    set_double_info(info);
    return 0;
}

// A NULL seed draws as RAND() does; the check's NULL result is then replaced.
int EXPR_SCALAR_RAND::Apply(VAL_ENTRY* val) {
    if (int rc = CheckArg(val, FldType_Double))
        return rc;
    if (val->Null()) {
        num_rand_seed_once();
    } else {
        int32_t seed = 0;
        if (int rc = val->GetInt(&seed))
            return rc;
        // Seeding anew per value makes the result repeatable: seed 1 moves the state to
        // 1103527590, whose high bits are 16838, so RAND(1) gives 16838 / 32767, about 0.5139. A
        // negative seed wraps, -1 becoming 4294967295.
        num_rand_seed(static_cast<uint32_t>(seed));
    }
    return Draw();
}

EXPR* EXPR_SCALAR_RAND::BuildExprItem(ExprStack& stack) {
    if (count == 1)
        return BuildOperand(stack, "EXPR_SCALAR_RAND");
    gdebug_printf('Y', 3, "%sEXPR_SCALAR_RAND", BuildTracePrefix());
    return this;
}

void EXPR_SCALAR_RAND::Dump(char* buffer, int* length) {
    if (count == 0) {
        dump_append(buffer, length, "RAND()");
        return;
    }
    num_dump_call(buffer, length, "RAND", expr.get(), nullptr);
}
