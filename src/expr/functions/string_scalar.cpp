// Evaluation, result descriptions and texts of the one-argument string functions.
#include "expr/functions/string_scalar.h"

#include "expr/values/val_entry.h"
#include "expr/values/val_type_rules.h"

namespace {

// The cast is unchecked, so val must have passed CheckArg and not be NULL.
const STRING_VAL_ENTRY& text_of(VAL_ENTRY* val) {
    return *static_cast<STRING_VAL_ENTRY*>(val);
}

// The prepare-time rule of ASCII and LENGTH: a string operand, an Int result.
int derive_int_of_string(EXPR_UNARY& node, FieldInfo* info) {
    // The qualified call is needed: the overrides of DeriveInfo call this helper, and a virtual
    // call would come back here without end.
    if (int rc = node.EXPR_UNARY::DeriveInfo(info))
        return rc;
    // info holds the operand's description up to this point and the result's afterwards, so the
    // string check has to come before set_int_info overwrites it.
    if (int rc = string_operand_info(info))
        return rc;
    set_int_info(info);
    return 0;
}

// The functions that change their operand's text in place: the result starts as the text.
int change_text(EXPR_UNARY_STRING& node, VAL_ENTRY* val, void (STRING_VAL_ENTRY::*change)()) {
    // CheckArg has already made the result a NULL string when val is NULL, so there is no text to
    // change.
    if (int rc = node.CheckArg(val); rc != 0 || val->Null())
        return rc;
    STRING_VAL_ENTRY* r = nullptr;
    // The change runs on the result's own copy, which leaves the operand's value as it was for
    // other readers.
    if (int rc = string_start_from(node, val, &r))
        return rc;
    (r->*change)();
    return 0;
}

} // namespace

int EXPR_SCALAR_SAME_INFO::DeriveInfo(FieldInfo* info) {
    if (int rc = EXPR_UNARY::DeriveInfo(info))
        return rc;
    // A String description passes through unchanged and so becomes the result's; only that of an
    // unbound parameter is rewritten.
    return string_operand_info(info);
}

// ASCII: the first byte as 0-255; a NULL or empty string gives 0.
int EXPR_SCALAR_ASCII::Apply(VAL_ENTRY* val) {
    // Must come before CheckArg, which would turn the result into a NULL string instead of the Int
    // 0.
    if (val->Null())
        return SetValue(0);
    if (int rc = CheckArg(val))
        return rc;
    // The step through unsigned char keeps high bytes positive: 0xE9 gives 233, not -23, where
    // char is signed.
    return SetValue(static_cast<int>(static_cast<unsigned char>(text_of(val).Text()[0])));
}

int EXPR_SCALAR_ASCII::DeriveInfo(FieldInfo* info) {
    return derive_int_of_string(*this, info);
}

EXPR* EXPR_SCALAR_ASCII::BuildExprItem(ExprStack& stack) {
    return BuildOperand(stack, "EXPR_SCALAR_ASCII");
}

void EXPR_SCALAR_ASCII::Dump(char* buffer, int* length) {
    DumpCall(buffer, length, "ASCII");
}

// CHAR: the one byte n modulo 256; the byte 0 gives the empty string.
int EXPR_SCALAR_CHAR::Apply(VAL_ENTRY* val) {
    if (val->Null())
        return SetValue(NullVal{FldType_String});
    int32_t n = 0;
    // The operand is a number, so the string check of the base is not used; a value that cannot be
    // read as an Int fails here.
    if (int rc = val->GetInt(&n))
        return rc;
    // Masking the unsigned form gives the same answer for negative numbers as for large ones: 321
    // becomes 65, the letter A in ASCII, and -1 becomes 255.
    char byte = static_cast<char>(static_cast<unsigned char>(static_cast<uint32_t>(n) & 0xFF));
    return SetValue(&byte, byte == '\0' ? 0 : 1);
}

int EXPR_SCALAR_CHAR::DeriveInfo(FieldInfo* info) {
    if (int rc = EXPR_UNARY::DeriveInfo(info))
        return rc;
    // A parameter without a type yet is let through; Apply's GetInt judges the value once there is
    // one.
    if (info->type != FldType_Param && !is_numeric_type(info->type))
        return string_fail("CHAR function requires numeric argument");
    string_width_info(info, 1);
    return 0;
}

EXPR* EXPR_SCALAR_CHAR::BuildExprItem(ExprStack& stack) {
    return BuildOperand(stack, "EXPR_SCALAR_CHAR");
}

void EXPR_SCALAR_CHAR::Dump(char* buffer, int* length) {
    DumpCall(buffer, length, "CHAR");
}

int EXPR_SCALAR_LCASE::Apply(VAL_ENTRY* val) {
    return change_text(*this, val, &STRING_VAL_ENTRY::Downshift);
}

EXPR* EXPR_SCALAR_LCASE::BuildExprItem(ExprStack& stack) {
    return BuildOperand(stack, "EXPR_SCALAR_LCASE");
}

void EXPR_SCALAR_LCASE::Dump(char* buffer, int* length) {
    DumpCall(buffer, length, "LCASE");
}

int EXPR_SCALAR_UCASE::Apply(VAL_ENTRY* val) {
    return change_text(*this, val, &STRING_VAL_ENTRY::Upshift);
}

EXPR* EXPR_SCALAR_UCASE::BuildExprItem(ExprStack& stack) {
    return BuildOperand(stack, "EXPR_SCALAR_UCASE");
}

void EXPR_SCALAR_UCASE::Dump(char* buffer, int* length) {
    DumpCall(buffer, length, "UCASE");
}

// The description remains the operand's, so the trimmed text can be shorter than the announced
// width.
int EXPR_SCALAR_LTRIM::Apply(VAL_ENTRY* val) {
    return change_text(*this, val, &STRING_VAL_ENTRY::TrimLeft);
}

EXPR* EXPR_SCALAR_LTRIM::BuildExprItem(ExprStack& stack) {
    return BuildOperand(stack, "EXPR_SCALAR_LTRIM");
}

void EXPR_SCALAR_LTRIM::Dump(char* buffer, int* length) {
    DumpCall(buffer, length, "LTRIM");
}

int EXPR_SCALAR_RTRIM::Apply(VAL_ENTRY* val) {
    return change_text(*this, val, &STRING_VAL_ENTRY::TrimRight);
}

EXPR* EXPR_SCALAR_RTRIM::BuildExprItem(ExprStack& stack) {
    return BuildOperand(stack, "EXPR_SCALAR_RTRIM");
}

void EXPR_SCALAR_RTRIM::Dump(char* buffer, int* length) {
    DumpCall(buffer, length, "RTRIM");
}

namespace {

// The count of SPACE checked as at evaluation.
int space_count(VAL_ENTRY* val, int32_t* n) {
    // Shared by Apply and DeriveInfo, so that a constant count is refused at prepare with the same
    // message a row would give. 0 to 1024 pass; 1025 and -1 do not.
    if (int rc = val->GetInt(n))
        return rc;
    if (*n < 0)
        return string_fail("SPACE count is negative");
    // Capped as REPEAT is, so that one row cannot ask for any amount of memory.
    if (*n > STRING_RESULT_MAX)
        return string_fail("SPACE exceeded maximum size");
    return 0;
}

} // namespace

int EXPR_SCALAR_SPACE::Apply(VAL_ENTRY* val) {
    if (val->Null())
        return SetValue(NullVal{FldType_String});
    int32_t n = 0;
    if (int rc = space_count(val, &n))
        return rc;
    // space_count has held n within 0 to STRING_RESULT_MAX, so the cast to unsigned cannot turn a
    // negative count into a huge one.
    return SetValue(' ', static_cast<uint64_t>(n));
}

int EXPR_SCALAR_SPACE::DeriveInfo(FieldInfo* info) {
    if (int rc = EXPR_UNARY::DeriveInfo(info))
        return rc;
    if (info->type == FldType_Param) {
        // Whatever is bound later, the result is a string of at most the cap.
        string_width_info(info, STRING_RESULT_MAX);
        return 0;
    }
    if (!is_numeric_type(info->type))
        return string_fail("SPACE function requires numeric argument");
    // A count that varies by row can reach the cap, so the cap is the only width that holds for
    // all rows.
    int64_t width = STRING_RESULT_MAX;
    // A constant count is evaluated now to announce the exact width: SPACE(5) is described with
    // width 5 and storage length 6. A count out of range therefore fails already at prepare.
    if (expr->IsConstExpr()) {
        if (int rc = expr->Eval())
            return rc;
        VAL_ENTRY* v = resolve_param(expr->Result());
        int32_t n = 0;
        // A NULL constant leaves n at 0: the description gets width 0, and Apply later gives the
        // NULL string.
        if (!v->Null()) {
            if (int rc = space_count(v, &n))
                return rc;
        }
        width = n;
    }
    string_width_info(info, width);
    return 0;
}

EXPR* EXPR_SCALAR_SPACE::BuildExprItem(ExprStack& stack) {
    return BuildOperand(stack, "EXPR_SCALAR_SPACE");
}

void EXPR_SCALAR_SPACE::Dump(char* buffer, int* length) {
    DumpCall(buffer, length, "SPACE");
}

// LENGTH: the length without trailing blanks; a NULL string gives 0.
int EXPR_SCALAR_STRLEN::Apply(VAL_ENTRY* val) {
    // As in ASCII, NULL is answered before CheckArg so that the result stays an Int.
    if (val->Null())
        return SetValue(0);
    if (int rc = CheckArg(val))
        return rc;
    const STRING_VAL_ENTRY& s = text_of(val);
    uint64_t n = s.length;
    // Only the local count shrinks; the text keeps its blanks. "ab" followed by two blanks goes
    // from 4 to 2, and a text of blanks alone ends at 0, where the test of n stops the loop before
    // index -1. Tabs and other white space are counted.
    while (n > 0 && s.Text()[n - 1] == ' ')
        n--;
    return SetValue(static_cast<int>(n));
}

int EXPR_SCALAR_STRLEN::DeriveInfo(FieldInfo* info) {
    return derive_int_of_string(*this, info);
}

EXPR* EXPR_SCALAR_STRLEN::BuildExprItem(ExprStack& stack) {
    return BuildOperand(stack, "EXPR_SCALAR_STRLEN");
}

void EXPR_SCALAR_STRLEN::Dump(char* buffer, int* length) {
    // The text carries the function's keyword, LENGTH, while the build trace above uses the class
    // name.
    DumpCall(buffer, length, "LENGTH");
}
