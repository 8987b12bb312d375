// Operators of the case tables that exercise the value operations directly: comparison, the NULL
// operations, the getters, AssignTo, SetResult from a value, the conversions into a described
// type and the value text. Each stores its answer in the node's result.
#include <string>

#include "expr/expr.h"
#include "expr/harness/literal.h"
#include "expr/harness/ops.h"
#include "expr/values/val_entry.h"
#include "expr/values/val_setup.h"

namespace expr_test {
namespace {

// Defines operator functions that call one value operation each and store the outcome in the node.
// TestUnary::Apply and TestBinary::Apply reach them through the table, passing the evaluated
// operands and the text after the colon. Where an operation reports a nonzero status, most
// functions return it at once, so a case can expect the error instead of a value. The type and
// width helpers split an argument of the form "T/W" for the operators that need a target type.
FieldType type_arg(const std::string& arg) {
    FieldType t = FldType_Invalid;
    parse_type_word(arg.substr(0, arg.find('/')), &t);
    return t;
}

// "T/W": the display width W of a described type.
int width_arg(const std::string& arg) {
    // "T/12" gives 12, and a bare "T" gives 0. Text after the slash that does not start with a
    // number makes std::stoi throw.
    size_t slash = arg.find('/');
    return slash == std::string::npos ? 0 : std::stoi(arg.substr(slash + 1));
}

int op_cmp(EXPR& node, VAL_ENTRY* l, VAL_ENTRY* r, const std::string&) {
    // A starting value that stands out: if Compare succeeded without storing an order, the case
    // would show 99 instead of a believable 0.
    int out = 99;
    if (int rc = l->Compare(r, &out))
        return rc;
    return node.SetValue(out);
}

int op_against(EXPR& node, VAL_ENTRY* l, VAL_ENTRY* r, const std::string&) {
    // The left operand is asked about the right one, so operand order in the case text matters.
    return node.SetValue(l->IsNullAgainst(r) ? 1 : 0);
}

int op_isnull(EXPR& node, VAL_ENTRY* v, const std::string&) {
    return node.SetValue(v->Null() ? 1 : 0);
}

int op_isfalse(EXPR& node, VAL_ENTRY* v, const std::string&) {
    return node.SetValue(v->IsFalse() ? 1 : 0);
}

int op_setnull(EXPR& node, VAL_ENTRY* v, const std::string&) {
    // The operand is copied into the node first, so SetNull changes the node's own value and
    // leaves the operand as it was. The status check must come before the dereference of
    // node.result.
    if (int rc = v->AssignTo(node.ResultAddr(), FldType_Invalid))
        return rc;
    node.result->SetNull();
    return 0;
}

int op_zero(EXPR& node, VAL_ENTRY* v, const std::string&) {
    // Works on a copy for the same reason as op_setnull.
    if (int rc = v->AssignTo(node.ResultAddr(), FldType_Invalid))
        return rc;
    node.result->ClearToZero();
    return 0;
}

// The getters share one pattern: fetch into a local, return early on failure, then wrap the local
// in a value of the getter's type. The answer thus shows the fetched type, not the operand's.
int op_getint(EXPR& node, VAL_ENTRY* v, const std::string&) {
    int32_t i = 0;
    if (int rc = v->GetInt(&i))
        return rc;
    return SetupINT_VAL(node.ResultAddr(), i);
}

int op_getdouble(EXPR& node, VAL_ENTRY* v, const std::string&) {
    double x = 0;
    if (int rc = v->GetDouble(&x))
        return rc;
    return SetupDOUBLE_VAL(node.ResultAddr(), x);
}

// GetDate, GetTime and GetTimestamp all deliver an xtime_t, so only the Setup call tells the three
// answers apart. It has to agree with the result type in the operator's row.
int op_getdate(EXPR& node, VAL_ENTRY* v, const std::string&) {
    xtime_t t = 0;
    if (int rc = v->GetDate(&t))
        return rc;
    return SetupDATE_VAL(node.ResultAddr(), t);
}

int op_gettime(EXPR& node, VAL_ENTRY* v, const std::string&) {
    xtime_t t = 0;
    if (int rc = v->GetTime(&t))
        return rc;
    return SetupTIME_VAL(node.ResultAddr(), t);
}

int op_getts(EXPR& node, VAL_ENTRY* v, const std::string&) {
    xtime_t t = 0;
    if (int rc = v->GetTimestamp(&t))
        return rc;
    return SetupTIMESTAMP_VAL(node.ResultAddr(), t);
}

int op_getstr(EXPR& node, VAL_ENTRY* v, const std::string&) {
    VAL_ENTRY* s = nullptr;
    if (int rc = v->GetString(&s))
        return rc;
    // s is a borrowed pointer that is not freed here; the node receives its own value through
    // AssignTo.
    return s->AssignTo(node.ResultAddr(), FldType_Invalid);
}

int op_assign(EXPR& node, VAL_ENTRY* v, const std::string& arg) {
    return v->AssignTo(node.ResultAddr(), type_arg(arg));
}

// Fills the node through the static SetResult, with the target slot first and the source last,
// whereas op_assign asks the source value to write itself out.
int op_as(EXPR& node, VAL_ENTRY* v, const std::string& arg) {
    VAL_ENTRY::SetResult(node.ResultAddr(), type_arg(arg), v);
    return 0;
}

int op_convert(EXPR& node, VAL_ENTRY* v, const std::string& arg) {
    FieldInfo info;
    // Only type and width are set from the argument: "convert:T/8" asks for type T with display
    // width 8.
    info.type = type_arg(arg);
    info.display_width = width_arg(arg);
    return SetupVAL_Convert(node.ResultAddr(), &info, v);
}

// Takes the same argument as op_convert but goes through SetupVAL_Copy, so one operand can be
// tried on both paths.
int op_copyval(EXPR& node, VAL_ENTRY* v, const std::string& arg) {
    FieldInfo info;
    info.type = type_arg(arg);
    info.display_width = width_arg(arg);
    return SetupVAL_Copy(node.ResultAddr(), &info, v);
}

int op_dump(EXPR& node, VAL_ENTRY* v, const std::string&) {
    int length = 0;
    v->Dump(nullptr, &length);
    // The first pass only measures; the extra byte leaves room for the terminator.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    int written = 0;
    v->Dump(text.data(), &written);
    // A mismatch becomes the answer text rather than a status, so the case fails with a readable
    // value.
    if (written != length)
        return node.SetValue("(measured and written lengths differ)");
    return node.SetValue(text.c_str());
}

// The factory column is null throughout; one-operand functions sit in the fourth column and
// two-operand ones in the fifth. The last column feeds derive() in test_nodes.cpp: a named type is
// reported as it stands, while FldType_Invalid takes the first operand's type.
const OpEntry kValueOps[] = {
    {"cmp", 2, nullptr, nullptr, op_cmp, FldType_Int},
    {"against", 2, nullptr, nullptr, op_against, FldType_Int},
    {"isnull", 1, nullptr, op_isnull, nullptr, FldType_Int},
    {"isfalse", 1, nullptr, op_isfalse, nullptr, FldType_Int},
    {"setnull", 1, nullptr, op_setnull, nullptr, FldType_Invalid},
    {"zero", 1, nullptr, op_zero, nullptr, FldType_Invalid},
    {"getint", 1, nullptr, op_getint, nullptr, FldType_Int},
    {"getdouble", 1, nullptr, op_getdouble, nullptr, FldType_Double},
    {"getdate", 1, nullptr, op_getdate, nullptr, FldType_Date},
    {"gettime", 1, nullptr, op_gettime, nullptr, FldType_Time},
    {"getts", 1, nullptr, op_getts, nullptr, FldType_Timestamp},
    {"getstr", 1, nullptr, op_getstr, nullptr, FldType_String},
    {"assign", 1, nullptr, op_assign, nullptr, FldType_Invalid},
    {"as", 1, nullptr, op_as, nullptr, FldType_Invalid},
    {"convert", 1, nullptr, op_convert, nullptr, FldType_Invalid},
    {"copyval", 1, nullptr, op_copyval, nullptr, FldType_Invalid},
    {"dump", 1, nullptr, op_dump, nullptr, FldType_String},
};

// Runs during static initialization, after the table above it in this file.
const OpRegistration kValueRegistration(kValueOps, sizeof kValueOps / sizeof kValueOps[0]);

} // namespace
} // namespace expr_test
