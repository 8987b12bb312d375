// EXPR_UNARY_MULTPARAM: slots, their checks, type derivation and the operands the walks visit.
#include "expr/expr_multparam.h"

#include <new>

#include "common/gdebug.h"
#include "engine/util/panic.h"
#include "expr/build_trace.h"
#include "expr/expr_status.h"
#include "expr/values/val_type_rules.h"

// *message is untouched for Type_Any and is otherwise set even when the type is accepted, so
// callers may use it only after a false return.
bool param_type_accepts(int32_t slot_type, FieldType t, const char** message) {
    switch (slot_type) {
    case PARAM::Type_Any:
        return true;
    case PARAM::Type_Numeric:
        *message = "numeric argument required";
        return is_numeric_type(t);
    case PARAM::Type_Int:
        *message = "integer argument required";
        return t == FldType_Int;
    // Stricter than its message: an Int is numeric but is refused here, as only a Double fits.
    case PARAM::Type_Double:
        *message = "numeric argument required";
        return t == FldType_Double;
    case PARAM::Type_Date:
        *message = "date argument required";
        return t == FldType_Date;
    case PARAM::Type_Time:
        *message = "time argument required";
        return t == FldType_Time;
    case PARAM::Type_Timestamp:
        *message = "timestamp argument required";
        return t == FldType_Timestamp;
    // Type_Invalid would be treated as a string slot here, which is why the callers panic on it
    // before asking.
    default:
        *message = "string argument required";
        return t == FldType_String;
    }
}

EXPR_UNARY_MULTPARAM::EXPR_UNARY_MULTPARAM(uint16_t code, int32_t n) : EXPR_UNARY(code) {
    if (n < 0)
        PANIC("count >= 0");
    // With n = 0 no array exists and Slot panics for whatever index it is given. Otherwise the
    // slots start empty and with Type_Invalid, so both SetParam and SetParamType are needed before
    // evaluation.
    if (n > 0) {
        // The nothrow form turns a failed allocation into the panic below instead of an exception.
        param.reset(new (std::nothrow) PARAM[static_cast<size_t>(n)]);
        if (param == nullptr)
            PANIC("param");
    }
    count = n;
}

PARAM& EXPR_UNARY_MULTPARAM::Slot(int32_t idx) {
    if (param == nullptr)
        PANIC("param");
    if (idx < 0)
        PANIC("idx >= 0");
    if (idx >= count)
        PANIC("idx < count");
    return param[idx];
}

// The walks go through here, so a slot left empty stops them at once. Use Param when an empty slot
// is acceptable, as it answers null.
EXPR& EXPR_UNARY_MULTPARAM::Filled(int32_t idx) {
    PARAM& slot = Slot(idx);
    if (slot.expr == nullptr)
        PANIC("param[idx].expr");
    return *slot.expr;
}

EXPR* EXPR_UNARY_MULTPARAM::Param(int32_t idx) {
    return Slot(idx).expr.get();
}

// Evaluates nothing: it reads the result the slot's expression holds now, so EvalParam or an
// equivalent Eval must come first unless that result is constant.
VAL_ENTRY* EXPR_UNARY_MULTPARAM::ParamValue(int32_t idx) {
    return resolve_param(Filled(idx).Result());
}

// Takes ownership and replaces whatever the slot held. Null is refused, so a filled slot cannot be
// emptied this way.
void EXPR_UNARY_MULTPARAM::SetParam(int32_t idx, ExprPtr node) {
    PARAM& slot = Slot(idx);
    if (node == nullptr)
        PANIC("pparam");
    slot.expr = std::move(node);
}

void EXPR_UNARY_MULTPARAM::SetParamType(int32_t idx, int32_t type) {
    PARAM& slot = Slot(idx);
    if (type == PARAM::Type_Invalid)
        PANIC("ptype != PARAM::Type_Invalid");
    slot.type = type;
}

int EXPR_UNARY_MULTPARAM::EvalParam() {
    for (int32_t i = 0; i < count; i++) {
        EXPR& e = Filled(i);
        int32_t type = param[i].type;
        if (type == PARAM::Type_Invalid)
            PANIC("param[idx].type != PARAM::Type_Invalid");
        if (int rc = e.Eval())
            return rc;
        // An unrestricted slot is still evaluated, but its value's type is not looked at.
        if (type == PARAM::Type_Any)
            continue;
        const char* message = nullptr;
        // The placeholder is resolved first, so the type checked is that of the bound value. This
        // is where a "?" that DeriveFunction let pass is finally held to its slot type. NULL
        // values are not exempt.
        if (!param_type_accepts(type, resolve_param(e.Result())->ValType(), &message))
            return EXPR_FAIL(Q_INVEXPR, "%s", message);
    }
    return 0;
}

bool EXPR_UNARY_MULTPARAM::AnyParamNull() {
    for (int32_t i = 0; i < count; i++) {
        VAL_ENTRY* v = Filled(i).Result();
        // A slot that has no result yet counts as NULL.
        if (v == nullptr || v->Null())
            return true;
    }
    return false;
}

// Covers the slots only, not the operand; with no slots the answer is true.
bool EXPR_UNARY_MULTPARAM::AllParamsConst() {
    for (int32_t i = 0; i < count; i++)
        if (!Filled(i).IsConstExpr())
            return false;
    return true;
}

bool EXPR_UNARY_MULTPARAM::AnyParamCorrelated() {
    for (int32_t i = 0; i < count; i++)
        if (Filled(i).IsCorrelated())
            return true;
    return false;
}

bool EXPR_UNARY_MULTPARAM::AnyParamRefersToOcc(const IdxHdl* occ) {
    for (int32_t i = 0; i < count; i++)
        if (Filled(i).RefersToOcc(occ))
            return true;
    return false;
}

VAL_ENTRY* EXPR_UNARY_MULTPARAM::ConstParam(int32_t idx, const char* empty_text) {
    PARAM& slot = Slot(idx);
    if (slot.expr == nullptr)
        PANIC(empty_text);
    // Null means "not constant", not an SQL NULL: a constant NULL comes back as a value entry
    // whose Null() is true.
    return slot.expr->IsResultConst() ? ParamValue(idx) : nullptr;
}

VAL_ENTRY* EXPR_UNARY_MULTPARAM::ConstParam0() {
    return ConstParam(0, "Param(0)");
}

VAL_ENTRY* EXPR_UNARY_MULTPARAM::ConstParam1() {
    return ConstParam(1, "Param(1)");
}

void EXPR_UNARY_MULTPARAM::SetupOccListParams(std::vector<IdxHdl>& list) {
    for (int32_t i = 0; i < count; i++)
        Filled(i).SetupOccList(list);
}

int EXPR_UNARY_MULTPARAM::CopySlots(ExprPtr* out, uint32_t mode) {
    // For COPY_PREPARE there is no node in *out, so copy stays null and the walk below only runs
    // the children's own Copy. In the other modes *out must hold a node with at least as many
    // slots as this one, or SetParam panics.
    auto* copy = mode == COPY_PREPARE ? nullptr : static_cast<EXPR_UNARY_MULTPARAM*>(out->get());
    for (int32_t i = 0; i < count; i++) {
        if (param[i].expr != nullptr) {
            ExprPtr slot;
            if (int rc = param[i].expr->Copy(&slot, mode)) {
                // Freeing the half-filled copy means a caller never gets a partial node along with
                // an error. copy dangles from here on, so the function must return.
                if (copy != nullptr)
                    out->reset();
                return rc;
            }
            if (copy != nullptr)
                copy->SetParam(i, std::move(slot));
        }
        // The type is copied for an empty slot too. A slot that was never given a type makes
        // SetParamType panic.
        if (copy != nullptr)
            copy->SetParamType(i, param[i].type);
    }
    if (expr == nullptr)
        return 0;
    // The operand still has to see the prepare pass, so it gets a throwaway target.
    if (copy == nullptr) {
        ExprPtr none;
        return expr->Copy(&none, mode);
    }
    int rc = expr->Copy(&copy->expr, mode);
    if (rc != 0)
        out->reset();
    return rc;
}

EXPR* EXPR_UNARY_MULTPARAM::BuildSlots(ExprStack& stack, const char* name) {
    gdebug_printf('Y', 3, "%s%s", BuildTracePrefix(), name);
    // The operand was pushed first and the slots after it in order. With two slots the stack ends
    // in operand, slot 0, slot 1, so slot 1 comes off first and the operand last.
    for (int32_t i = count - 1; i >= 0; i--) {
        ExprPtr slot = PopExprItem(stack);
        if (slot == nullptr)
            PANIC("nparam");
        SetParam(i, std::move(slot));
    }
    ExprPtr operand = PopExprItem(stack);
    if (operand == nullptr)
        PANIC("nexpr");
    expr = std::move(operand);
    return this;
}

int EXPR_UNARY_MULTPARAM::DeriveInfo(FieldInfo* info) {
    // The first slot decides for the whole node, and each mode panics on a slot of the other kind.
    // A node without slots takes function mode and reports its operand's type.
    if (count > 0 && param[0].type == PARAM::Type_Any)
        return DeriveCompare(info);
    return DeriveFunction(info);
}

int EXPR_UNARY_MULTPARAM::DeriveCompare(FieldInfo* info) {
    if (expr == nullptr)
        PANIC("expr");
    int rc = 0;
    // The first pass compares the types as they are. Only if they clash does a second pass derive
    // everything again, this time converting literal numbers in the operand and in each slot
    // before comparing.
    for (int pass = 0; pass < 2; pass++) {
        // Derived afresh in each pass, because compare_type_info is handed info and a failed first
        // pass may have left it changed.
        if (int d = expr->Info(info))
            return d;
        if (pass == 1) {
            if (int conv = convert_literal_number(&expr, info))
                return conv;
        }
        rc = 0;
        for (int32_t i = 0; i < count && rc == 0; i++) {
            // Called just for its panic on an empty slot; the conversion below needs the address
            // of the slot's pointer, which Filled does not give.
            Filled(i);
            if (param[i].type != PARAM::Type_Any)
                PANIC("param[idx].type == PARAM::Type_Any");
            FieldInfo scratch;
            if (int d = param[i].expr->Info(&scratch))
                return d;
            if (pass == 1) {
                if (int conv = convert_literal_number(&param[i].expr, &scratch))
                    return conv;
            }
            // The same info goes from slot to slot, so each comparison starts from what the
            // earlier ones left in it.
            rc = compare_type_info(info, &scratch);
        }
        // Success and errors other than a type clash end the loop; converting literals could not
        // help them.
        if (rc != Q_INVEXPR)
            break;
    }
    if (rc == 0)
        return 0;
    if (rc == Q_INVEXPR)
        return expr_fail(rc, "rc", __FILE__, __LINE__, "argument type clash");
    return expr_fail(rc, "rc", __FILE__, __LINE__, nullptr);
}

int EXPR_UNARY_MULTPARAM::DeriveFunction(FieldInfo* info) {
    for (int32_t i = 0; i < count; i++) {
        EXPR& e = Filled(i);
        int32_t type = param[i].type;
        if (type == PARAM::Type_Invalid)
            PANIC("param[idx].type != PARAM::Type_Invalid");
        if (type == PARAM::Type_Any)
            PANIC("param[idx].type != PARAM::Type_Any");
        // info serves as scratch space for each slot's type; the operand's type overwrites it at
        // the end.
        if (int rc = e.Info(info))
            return rc;
        const char* message = nullptr;
        // An unbound placeholder has no type to check yet; EvalParam checks its value instead.
        if (info->type != FldType_Param && !param_type_accepts(type, info->type, &message))
            return EXPR_FAIL(Q_INVEXPR, "%s", message);
    }
    if (expr == nullptr)
        PANIC("expr");
    return expr->Info(info);
}

void EXPR_UNARY_MULTPARAM::Reset(ParamSource* params) {
    for (int32_t i = 0; i < count; i++)
        Filled(i).Reset(params);
    EXPR_UNARY::Reset(params);
}

bool EXPR_UNARY_MULTPARAM::IsResultConst() {
    for (int32_t i = 0; i < count; i++)
        if (!Filled(i).IsResultConst())
            return false;
    return EXPR_UNARY::IsResultConst();
}

int32_t EXPR_UNARY_MULTPARAM::ChildCount() {
    // The operand is counted even when absent, so a walk must expect null from Child(count). With
    // two slots, children 0 and 1 are the slots and 2 is the operand.
    return count + 1;
}

EXPR* EXPR_UNARY_MULTPARAM::Child(int32_t idx) {
    return idx < count ? &Filled(idx) : expr.get();
}

bool EXPR_UNARY_MULTPARAM::Optimize(QueryHooks* query, IdxHdl occ) {
    bool any = EXPR_UNARY::Optimize(query, occ);
    for (int32_t i = 0; i < count; i++)
        any = Filled(i).Optimize(query, occ) || any;
    return any;
}

// The operand's value is ignored and nothing is stored in this node's result; only the slots are
// evaluated and checked.
int EXPR_UNARY_MULTPARAM::Apply(VAL_ENTRY*) {
    return EvalParam();
}
