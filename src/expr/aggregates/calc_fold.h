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

#include "engine/util/field_info.h"

class EXPR_UNARY_CALC;
class VAL_ENTRY;

struct CalcFold {
    EXPR_UNARY_CALC* node = nullptr;
    uint16_t kind = 0;                // Expr_CALC_COUNT, _SUM, _MIN or _MAX
    FieldType type = FldType_Invalid; // the operand's type the plan holds for
    uint32_t result_len = 0;          // storage bytes of the result field after its flag
};

// An accepted row value as the fold takes it, kept apart from the node's value so the row can
// be folded after later rows were evaluated: NULL, or the number of the plan's type (COUNT needs
// only whether it is NULL).
struct CalcFoldValue {
    bool null = true;
    int32_t i = 0;
    double d = 0;
};

// Whether the row value val (from the node's EvalOperand) folds by the plan: the planned type, the
// node accumulating.
bool calc_fold_accepts(const CalcFold& plan, VAL_ENTRY* val);
// What of an accepted value the fold takes.
CalcFoldValue calc_fold_take(const CalcFold& plan, VAL_ENTRY* val);
// The state of a group before its first row, as the node would store it: a NULL result (COUNT
// 0), count 0, no intermediate value.
void calc_fold_empty(const CalcFold& plan, uint8_t* state);
// Folds a taken value into the state at `state`.
void calc_fold_value(const CalcFold& plan, const CalcFoldValue& v, uint8_t* state);
