// Function-call texts with keyword arguments.
#include "expr/functions/call_text.h"

#include "engine/util/panic.h"
#include "expr/dump_text.h"
#include "expr/values/val_entry.h"

// Writes a call's arguments in order and turns one of them from a numeric code back into its
// keyword. The writer asks the lookup about that argument alone, and a null answer sends it to the
// argument's own Dump.
const char* code_keyword(EXPR* e, CodeKeywords codes) {
    if (e == nullptr || e->ExprType() != Expr_VAL)
        return nullptr;
    auto* v = static_cast<VAL_ENTRY*>(e);
    if (v->ValType() != FldType_Int || v->Null())
        return nullptr;
    int32_t code = static_cast<INT_VAL_ENTRY*>(v)->value;
    if (code < 1 || code > codes.count)
        return nullptr;
    return codes.names[code - 1];
}

void dump_call_with_code(EXPR_UNARY_MULTPARAM& node, char* buffer, int* length, const char* name,
                         int32_t keyword_at, CodeKeywords codes) {
    static const char* const kMissing[] = {"Expr()", "Param(0)", "Param(1)", "Param(2)"};
    dump_append(buffer, length, "%s(", name);
    // The bound is inclusive because the operand takes index 0 and slot n index n + 1: with count
    // 1, i runs over 0 and 1.
    for (int32_t i = 0; i <= node.count; i++) {
        EXPR* arg = i == 0 ? node.expr.get() : node.Param(i - 1);
        if (arg == nullptr)
            PANIC(i < 4 ? kMissing[i] : "Param(idx)");
        if (i > 0)
            dump_append(buffer, length, ", ");
        const char* keyword = i == keyword_at ? code_keyword(arg, codes) : nullptr;
        if (keyword != nullptr)
            dump_append(buffer, length, "%s", keyword);
        else
            arg->Dump(buffer, length);
    }
    dump_append(buffer, length, ")");
}
