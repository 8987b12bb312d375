// LIKE and NOT LIKE.
#include "expr/predicates/like.h"

#include "engine/util/panic.h"
#include "expr/dump_text.h"
#include "expr/expr_status.h"
#include "expr/predicates/predicate_common.h"

namespace {

int refuse_pattern() {
    return EXPR_FAIL(Q_INVEXPR, "LIKE operator requires string argument");
}

} // namespace

int EXPR_REL_LIKE::Copy(ExprPtr* out, uint32_t mode) {
    if (int rc = CopyAs<EXPR_REL_LIKE>(out, mode, not_flag, escape))
        return rc;
    if (mode == COPY_PREPARE || pattern == nullptr)
        return 0;
    int rc = pattern->AssignTo(&static_cast<EXPR_REL_LIKE*>(out->get())->pattern, FldType_Invalid);
    // A copy without its pattern would panic on use, so it is dropped and the caller gets only the
    // error.
    if (rc != 0)
        out->reset();
    return rc;
}

void EXPR_REL_LIKE::Reset(ParamSource* params) {
    if (pattern != nullptr)
        pattern->Reset(params);
    EXPR_UNARY_STRING::Reset(params);
}

int EXPR_REL_LIKE::DeriveInfo(FieldInfo* info) {
    if (int rc = EXPR_UNARY_STRING::DeriveInfo(info))
        return rc;
    // info still describes the subject here, so this check must come before set_int_info replaces
    // it with the result type.
    if (int rc = string_operand_info(info))
        return rc;
    if (pattern == nullptr)
        PANIC("pattern");
    FieldType t = pattern->ValType();
    if (t != FldType_Param && t != FldType_String)
        return refuse_pattern();
    set_int_info(info);
    return 0;
}

bool EXPR_REL_LIKE::IsConstExpr() {
    // A missing pattern gives false here, whereas DeriveInfo and PatternText panic on it.
    return pattern != nullptr && pattern->ValType() != FldType_Param && EXPR_UNARY_STRING::IsConstExpr();
}

// A null text means that the pattern has the wrong type, not that it is NULL, so a non-string
// pattern is an error even for a NULL subject. A NULL subject is in turn answered before its type
// is checked; the cast to STRING_VAL_ENTRY relies on that type check.
int EXPR_REL_LIKE::Apply(VAL_ENTRY* val) {
    const char* text = PatternText();
    if (text == nullptr)
        return refuse_pattern();
    // Unknown against an unknown pattern as against an unknown subject.
    if (val->Null() || resolve_param(pattern.get())->Null())
        return store_truth(ResultAddr(), -1, not_flag);
    if (val->ValType() != FldType_String)
        return EXPR_FAIL(Q_INVEXPR, "string argument required");
    bool match = static_cast<STRING_VAL_ENTRY*>(val)->Like(text, escape);
    return store_truth(ResultAddr(), match ? 1 : 0, not_flag);
}

EXPR* EXPR_REL_LIKE::BuildExprItem(ExprStack& stack) {
    if (stack.empty() || stack.back() == nullptr)
        PANIC("nexpr");
    if (stack.back()->ExprType() != Expr_VAL)
        PANIC("nexpr->ExprType() == Expr_VAL");
    // release() leaves an empty entry on top of the stack, which must be popped before
    // BuildOperand looks for the subject beneath it.
    pattern.reset(static_cast<VAL_ENTRY*>(stack.back().release()));
    stack.pop_back();
    return BuildOperand(stack, "EXPR_REL_LIKE");
}

EXPR* EXPR_REL_LIKE::Negate(ExprStack& stack, EXPR* not_node) {
    return negate_not_flag(stack, this, not_node, &not_flag);
}

void EXPR_REL_LIKE::Dump(char* buffer, int* length) {
    DumpPrefix(buffer, length, "");
    dump_append(buffer, length, "%s", not_flag ? " NOT LIKE " : " LIKE ");
    if (pattern == nullptr)
        PANIC("pattern");
    pattern->Dump(buffer, length);
    // The default is printed too: a node built without a named escape byte shows ESCAPE '\'.
    if (escape != '\0')
        dump_append(buffer, length, " ESCAPE '%c'", escape);
}

const char* EXPR_REL_LIKE::PatternText() {
    if (pattern == nullptr)
        PANIC("pattern");
    // The type is read from the resolved value, so a parameter is judged by what is bound to it at
    // this moment.
    VAL_ENTRY* v = resolve_param(pattern.get());
    if (v->ValType() != FldType_String)
        return nullptr;
    return static_cast<STRING_VAL_ENTRY*>(v)->Text();
}
