// VAL_ENTRY: the node operations of every value and the plain value of no type, which is always
// NULL and refuses every conversion.
#include "expr/values/val_entry.h"

#include "common/gdebug.h"
#include "engine/util/panic.h"
#include "expr/build_trace.h"
#include "expr/dump_text.h"
#include "expr/expr_status.h"
#include "expr/values/val_setup.h"

VAL_ENTRY::~VAL_ENTRY() = default;

bool VAL_ENTRY::AcceptsResultType() {
    return true;
}

// COPY_PREPARE succeeds without touching *out. Otherwise *out is emptied first, so a failure
// leaves it null. The virtual AssignTo, called with type 0, makes the copy in the value's own
// type, so derived classes are copied here too.
int VAL_ENTRY::Copy(ExprPtr* out, uint32_t mode) {
    if (mode == COPY_PREPARE)
        return 0;
    out->reset();
    ValPtr copy;
    // A copy that failed half-way (a string without its text, a placeholder without its value)
    // is not handed out.
    if (int rc = AssignTo(&copy, FldType_Invalid))
        return rc;
    *out = std::move(copy);
    return 0;
}

void VAL_ENTRY::Reset(ParamSource*) {}

int VAL_ENTRY::Eval() {
    return 0;
}

// Answers the value in the type meta.info_type forces on the node. The converted value is made on
// the first call and kept in result, so later calls hand out the same object. An Int 5 forced to
// FldType_Double gives a Double 5 in result; with no forced type, or with its own type, the node
// answers itself.
VAL_ENTRY* VAL_ENTRY::Result() {
    FieldType forced = static_cast<FieldType>(meta.info_type);
    if (result == nullptr && forced != FldType_Invalid && forced != val_type) {
        // A string cannot take another type; Info has reported that when the tree was prepared.
        if (val_type == FldType_String)
            return this;
        SetResult(&result, forced, this);
    }
    if (result == nullptr)
        return this;
    // A kept result must still have the forced type. If info_type changed after the conversion,
    // this panics instead of handing out a value of the old type.
    if (result->ValType() != forced)
        PANIC("result->ValType() == (FieldType)meta.info_type");
    return result.get();
}

int VAL_ENTRY::DeriveInfo(FieldInfo*) {
    return EXPR_FAIL(Q_INVEXPR, "invalid type");
}

bool VAL_ENTRY::IsConstExpr() {
    return true;
}

bool VAL_ENTRY::IsResultConst() {
    return true;
}

EXPR* VAL_ENTRY::BuildExprItem(ExprStack&) {
    if (gdebug_enabled('Y', 3))
        TraceItem();
    // A value is a leaf: it takes no operands from the stack and stands in the tree as itself.
    return this;
}

void VAL_ENTRY::TraceItem() {
    gdebug_printf('Y', 3, "%sVAL_ENTRY", BuildTracePrefix());
}

void VAL_ENTRY::Dump(char* buffer, int* length) {
    if (Null())
        dump_append(buffer, length, "NULL");
    else
        Text(buffer, length);
}

void VAL_ENTRY::Text(char* buffer, int* length) {
    dump_append(buffer, length, "NULL");
}

bool VAL_ENTRY::Null() {
    return null_flag != 0;
}

bool VAL_ENTRY::IsNullAgainst(VAL_ENTRY*) {
    return Null();
}

// Sets only the flag. A number type that inherits this keeps its old number while NULL, so Null
// must be asked before the number is used.
void VAL_ENTRY::SetNull() {
    null_flag = 1;
}

void VAL_ENTRY::ClearToZero() {
    null_flag = 0;
}

bool VAL_ENTRY::IsFalse() {
    return true;
}

// This getter and those below are the refusals a type inherits for conversions it does not
// override. They leave the output unwritten, so callers must look at the return code first.
int VAL_ENTRY::GetString(VAL_ENTRY**) {
    return EXPR_FAIL(Q_INVEXPR, "string argument required");
}

int VAL_ENTRY::GetInt(int32_t*) {
    return EXPR_FAIL(Q_INVEXPR, "integer argument required");
}

int VAL_ENTRY::GetDouble(double*) {
    return EXPR_FAIL(Q_INVEXPR, "numeric argument required");
}

int VAL_ENTRY::GetDate(xtime_t*) {
    return EXPR_FAIL(Q_INVEXPR, "date argument required");
}

int VAL_ENTRY::GetTime(xtime_t*) {
    return EXPR_FAIL(Q_INVEXPR, "time argument required");
}

int VAL_ENTRY::GetTimestamp(xtime_t*) {
    return EXPR_FAIL(Q_INVEXPR, "timestamp argument required");
}

// Add, Sub, Mul, Div and Neg: val_arith.cpp. Only strings concatenate (val_string_ops.cpp).
int VAL_ENTRY::Cat(VAL_ENTRY* right, ValPtr*, FieldType) {
    if (right == nullptr)
        PANIC("right");
    return EXPR_FAIL(Q_INVEXPR, "'&' operator requires string arguments");
}

// Serves the plain value, which has nothing to convert: type 0 gives another plain value, and a
// real type gives the NULL form of that type.
int VAL_ENTRY::AssignTo(ValPtr* result, FieldType type) {
    if (type == FldType_Invalid)
        return SetupINVALID_VAL(result);
    SetResult(result, type);
    return 0;
}

int VAL_ENTRY::Compare(VAL_ENTRY* right, int*) {
    if (right == nullptr)
        PANIC("right");
    return EXPR_FAIL(Q_INVEXPR, "type clash during compare");
}

bool VAL_ENTRY::NullForAssign() {
    // An unbound placeholder comes back as itself, still FldType_Param, and so ends in the default
    // case as NULL.
    VAL_ENTRY* v = resolve_param(this);
    switch (v->val_type) {
    case FldType_String:
    case FldType_Int:
    case FldType_Double:
        return v->null_flag != 0;
    case FldType_Date:
    case FldType_Time:
    case FldType_Timestamp:
        // The three types share XTIME_VAL_ENTRY, which makes the cast valid. A no-date value
        // without the explicit flag answers false here.
        return static_cast<XTIME_VAL_ENTRY*>(v)->explicit_null != 0;
    default:
        return true;
    }
}
