// IF and IFNULL: derivations, the choice and the conversion of the chosen value.
#include "expr/functions/if_nodes.h"

#include "engine/util/panic.h"
#include "expr/expr_status.h"
#include "expr/functions/call_text.h"
#include "expr/values/val_entry.h"
#include "expr/values/val_setup.h"
#include "expr/values/val_type_rules.h"

namespace {

// Display width, scale and storage length of *a each raised to b's where b's is larger.
void raise_widths(FieldInfo* a, const FieldInfo& b) {
    if (b.display_width > a->display_width)
        a->display_width = b.display_width;
    if (b.scale > a->scale)
        a->scale = b.scale;
    if (b.storage_length > a->storage_length)
        a->storage_length = b.storage_length;
}

// Evaluates a constant e when the statement is prepared; its value in *out.
int const_value(EXPR& e, VAL_ENTRY** out) {
    // Result() is read only after Eval succeeded; resolve_param then gives the entry whose value
    // is examined.
    if (int rc = e.Eval())
        return rc;
    *out = resolve_param(e.Result());
    return 0;
}

} // namespace

EXPR_SCALAR_CHOICE::EXPR_SCALAR_CHOICE(uint16_t code, int32_t n) : EXPR_UNARY_MULTPARAM(code, n) {
    for (int32_t i = 0; i < n; i++)
        SetParamType(i, PARAM::Type_Any);
}

EXPR& EXPR_SCALAR_CHOICE::Arg(int32_t idx) {
    EXPR* e = Param(idx);
    if (e == nullptr)
        PANIC(idx == 0 ? "Param(0)" : "Param(1)");
    return *e;
}

// A type forced through meta.info_type wins over the derived one, the same precedence Take
// follows, so NULL and non-NULL rows agree in type.
int EXPR_SCALAR_CHOICE::NullResult() {
    FieldType forced = static_cast<FieldType>(meta.info_type);
    if (forced != FldType_Invalid) {
        VAL_ENTRY::SetResult(ResultAddr(), forced);
        return 0;
    }
    return VAL_ENTRY::SetupVAL(ResultAddr(), &derived_info);
}

// The other slot is never evaluated, so an error in it cannot fail the row.
int EXPR_SCALAR_CHOICE::Choose(int32_t idx) {
    EXPR& e = Arg(idx);
    if (int rc = e.Eval())
        return rc;
    return Take(resolve_param(e.Result()));
}

// Three ways to a result: a converted copy when no type is forced and the value's type differs
// from the derived one, a special case for strings under a forced type, and plain assignment for
// the rest.
int EXPR_SCALAR_CHOICE::Take(VAL_ENTRY* v) {
    FieldType forced = static_cast<FieldType>(meta.info_type);
    // With a derived type of Double, a chosen Int is converted here, so rows that choose different
    // arguments still return one type. This relies on DeriveInfo having filled derived_info first.
    if (forced == FldType_Invalid && v->ValType() != derived_info.type)
        return SetupVAL_Copy(ResultAddr(), &derived_info, v);
    if (v->ValType() == FldType_String && forced != FldType_Invalid && forced != FldType_String) {
        // A text cannot be stored under another type: a NULL can, anything else is refused.
        if (!v->Null())
            return EXPR_FAIL(Q_INVEXPR, "string value cannot take the forced type");
        VAL_ENTRY::SetResult(ResultAddr(), forced);
        return 0;
    }
    return v->AssignTo(ResultAddr(), forced);
}

// The base call derives the condition into info, but that description is only temporary: both
// branches below replace it with that of the arguments.
int EXPR_SCALAR_IF::DeriveInfo(FieldInfo* info) {
    if (info == nullptr)
        PANIC("info");
    if (int rc = EXPR_UNARY::DeriveInfo(info))
        return rc;
    EXPR& a = Arg(0);
    EXPR& b = Arg(1);
    // A constant condition settles the choice now. Only the chosen argument is described, so an
    // incompatible type in the other one is no error.
    if (expr->IsConstExpr()) {
        VAL_ENTRY* c = nullptr;
        if (int rc = const_value(*expr, &c))
            return rc;
        // This must pick by the same test as Apply, or the derived type would describe the
        // argument that is not returned.
        if (int rc = (c->IsFalse() ? b : a).Info(info))
            return rc;
    } else {
        FieldInfo binfo;
        if (int rc = a.Info(info))
            return rc;
        if (int rc = b.Info(&binfo))
            return rc;
        // Equal types keep the type and take the larger widths, so either argument fits: display
        // widths 5 and 12 give 12. Different types are left to arith_type_info, whose nonzero
        // answer means they have no common type.
        if (info->type == binfo.type)
            raise_widths(info, binfo);
        else if (arith_type_info(info, &binfo) != 0)
            return EXPR_FAIL(Q_INVEXPR, "IF resulting data type cannot be determined");
    }
    // Kept in the node because Take and NullResult need it for each row, long after info has gone
    // back to the caller.
    derived_info = *info;
    return 0;
}

// A NULL condition stops here only if it depends on field data; any other NULL goes on to IsFalse
// like an ordinary value.
int EXPR_SCALAR_IF::Apply(VAL_ENTRY* val) {
    if (val->Null() && expr->NeedsFieldData())
        return NullResult();
    return Choose(val->IsFalse() ? 1 : 0);
}

EXPR* EXPR_SCALAR_IF::BuildExprItem(ExprStack& stack) {
    return BuildSlots(stack, "EXPR_SCALAR_IF");
}

void EXPR_SCALAR_IF::Dump(char* buffer, int* length) {
    dump_call_with_code(*this, buffer, length, "IF", -1, CodeKeywords{});
}

// The operand is itself the first SQL argument and slot 0 the second, so info already holds a
// usable description after the base call.
int EXPR_SCALAR_IFNULL::DeriveInfo(FieldInfo* info) {
    if (info == nullptr)
        PANIC("info");
    if (int rc = EXPR_UNARY::DeriveInfo(info))
        return rc;
    EXPR& b = Arg(0);
    if (expr->IsConstExpr()) {
        VAL_ENTRY* a = nullptr;
        if (int rc = const_value(*expr, &a))
            return rc;
        // A constant that is not NULL will always be the result, so info stays as derived and the
        // second argument's type is not even looked at.
        if (a->Null()) {
            if (int rc = b.Info(info))
                return rc;
        }
    } else {
        FieldInfo binfo;
        if (int rc = b.Info(&binfo))
            return rc;
        if (info->type != binfo.type && arith_type_info(info, &binfo) != 0)
            return EXPR_FAIL(Q_INVEXPR, "IFNULL resulting data type cannot be determined");
        // Unlike in IF, the widths are raised after a merge of different types too.
        raise_widths(info, binfo);
    }
    derived_info = *info;
    return 0;
}

// The operand was already evaluated to get val, so it goes straight to Take; only the replacement
// needs Choose.
int EXPR_SCALAR_IFNULL::Apply(VAL_ENTRY* val) {
    if (!val->Null())
        return Take(val);
    if (expr->NeedsFieldData())
        return NullResult();
    return Choose(0);
}

EXPR* EXPR_SCALAR_IFNULL::BuildExprItem(ExprStack& stack) {
    return BuildSlots(stack, "EXPR_SCALAR_IFNULL");
}

void EXPR_SCALAR_IFNULL::Dump(char* buffer, int* length) {
    dump_call_with_code(*this, buffer, length, "IFNULL", -1, CodeKeywords{});
}
