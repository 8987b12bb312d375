// The argument checks of the string function bases and the helpers the functions share.
#include "expr/functions/string_base.h"

#include "engine/util/panic.h"
#include "expr/dump_text.h"
#include "expr/expr_status.h"
#include "expr/values/val_entry.h"

// Checks arguments, reads parameter slots and shapes string results for the string functions;
// refusals made here go out through string_fail. While a statement is prepared, the operand's
// description is checked and turned into the result's. At evaluation the argument check runs
// first, and for slot functions it also evaluates the slots, so the Slot readers belong after it.
// A NULL argument is no failure: the check answers 0, and callers must test for NULL again before
// they read anything.
int string_fail(const char* message) {
    return EXPR_FAIL(Q_INVEXPR, "%s", message);
}

int EXPR_UNARY_STRING::CheckArg(VAL_ENTRY* val) {
    // NULL is answered before the type is looked at, so a NULL of any type is accepted.
    if (val->Null())
        return SetValue(NullVal{FldType_String});
    if (val->ValType() != FldType_String)
        return string_fail("string argument required");
    return 0;
}

void EXPR_UNARY_STRING::DumpCall(char* buffer, int* length, const char* name) {
    dump_append(buffer, length, "%s(", name);
    DumpPrefix(buffer, length, "");
    dump_append(buffer, length, ")");
}

bool EXPR_UNARY_STRING_MULTPARAM::AnyArgNull(VAL_ENTRY* val) {
    return val->Null() || AnyParamNull();
}

int EXPR_UNARY_STRING_MULTPARAM::CheckArgsKeepResult(VAL_ENTRY* val) {
    // The slots are evaluated even when the operand is NULL, so a failing slot is reported rather
    // than hidden behind a NULL result.
    if (int rc = EvalParam())
        return rc;
    // The operand's type is judged only when no argument is NULL: a number with a NULL slot passes
    // here, and CheckArgs then makes it a NULL string.
    if (!AnyArgNull(val) && val->ValType() != FldType_String)
        return string_fail("string argument required");
    return 0;
}

int EXPR_UNARY_STRING_MULTPARAM::CheckArgs(VAL_ENTRY* val) {
    if (int rc = CheckArgsKeepResult(val))
        return rc;
    if (AnyArgNull(val))
        return SetValue(NullVal{FldType_String});
    return 0;
}

int EXPR_UNARY_STRING_MULTPARAM::SlotInt(int32_t idx, int32_t* out) {
    return ParamValue(idx)->GetInt(out);
}

int EXPR_UNARY_STRING_MULTPARAM::SlotString(int32_t idx, STRING_VAL_ENTRY** out) {
    VAL_ENTRY* v = nullptr;
    if (int rc = ParamValue(idx)->GetString(&v))
        return rc;
    *out = static_cast<STRING_VAL_ENTRY*>(v);
    return 0;
}

int EXPR_UNARY_STRING_MULTPARAM::SlotCount(int32_t idx, const char* message, int32_t* out) {
    if (int rc = SlotInt(idx, out))
        return rc;
    // The refused number is already in *out, so the caller must look at the status first. 0 passes
    // here but not in SlotStart.
    return *out < 0 ? string_fail(message) : 0;
}

int EXPR_UNARY_STRING_MULTPARAM::SlotStart(int32_t idx, const char* message, int32_t* out) {
    if (int rc = SlotInt(idx, out))
        return rc;
    return *out < 1 ? string_fail(message) : 0;
}

// EvalParam runs only after every slot has passed, so one unsuitable slot means false, *rc at 0
// and no slot evaluated here. A true answer can still carry a failure in *rc; callers need both.
bool EXPR_UNARY_STRING_MULTPARAM::ComputeConstSlots(int* rc) {
    *rc = 0;
    for (int32_t i = 0; i < count; i++) {
        EXPR* slot = Param(i);
        if (slot == nullptr)
            PANIC("Param(idx)");
        if (!slot->IsConstExpr())
            return false;
        FieldInfo scratch;
        // A failed Info counts as "not computable now" and is not passed on as an error.
        if (slot->Info(&scratch) != 0 || scratch.type == FldType_Param)
            return false;
    }
    *rc = EvalParam();
    return true;
}

int EXPR_UNARY_STRING_MULTPARAM::DeriveStringOperand(FieldInfo* info) {
    if (int rc = EXPR_UNARY_MULTPARAM::DeriveInfo(info))
        return rc;
    return string_operand_info(info);
}

void EXPR_UNARY_STRING_MULTPARAM::DumpCall(char* buffer, int* length, const char* name, int32_t n) {
    static const char* const kMissing[] = {"Param(0)", "Param(1)", "Param(2)"};
    dump_append(buffer, length, "%s(", name);
    DumpPrefix(buffer, length, "");
    for (int32_t i = 0; i < n; i++) {
        EXPR* slot = Param(i);
        // Only the first three slots have a name of their own; the index test keeps later ones
        // from reading past kMissing.
        if (slot == nullptr)
            PANIC(i < 3 ? kMissing[i] : "Param(idx)");
        dump_append(buffer, length, ", ");
        slot->Dump(buffer, length);
    }
    dump_append(buffer, length, ")");
}

int string_operand_info(FieldInfo* info) {
    if (info->type == FldType_Param) {
        set_string_info(info, nullptr);
        return 0;
    }
    if (info->type != FldType_String)
        return string_fail("string argument required");
    return 0;
}

void string_width_info(FieldInfo* info, int64_t w) {
    set_string_info(info, nullptr);
    if (w < 0)
        w = 0;
    // Leaves room for the one added to the storage length: a width of 2147483647 becomes
    // 2147483646 and the storage 2147483647, the largest an int holds.
    if (w > INT32_MAX - 1)
        w = INT32_MAX - 1;
    info->display_width = static_cast<int>(w);
    info->storage_length = static_cast<int>(w + 1);
}

int string_start_from(EXPR& node, VAL_ENTRY* s, STRING_VAL_ENTRY** out) {
    FieldType forced = static_cast<FieldType>(node.meta.info_type);
    // FldType_Invalid stands for no forced type. The test precedes any access to the result, so a
    // refusal leaves it as it was.
    if (forced != FldType_Invalid && forced != FldType_String)
        return string_fail("string value cannot take the forced type");
    ValPtr* result = node.ResultAddr();
    if (int rc = s->AssignTo(result, FldType_String))
        return rc;
    // The cast that follows is unchecked and relies on this test. The pointer handed out still
    // belongs to the node's result.
    if (*result == nullptr || (*result)->ValType() != FldType_String)
        PANIC("Result()->ValType() == FldType_String");
    *out = static_cast<STRING_VAL_ENTRY*>(result->get());
    return 0;
}
