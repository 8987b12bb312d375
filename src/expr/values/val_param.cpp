// PARAM_VAL_ENTRY: a statement parameter placeholder. Every value operation answers for the bound
// value when there is one; unbound, the placeholder is NULL and fails as the plain value does.
#include "common/gdebug.h"
#include "engine/util/panic.h"
#include "expr/build_trace.h"
#include "expr/dump_text.h"
#include "expr/query_hooks.h"
#include "expr/values/val_entry.h"
#include "expr/values/val_setup.h"

void PARAM_VAL_ENTRY::SetParamNo(int32_t n) {
    param_no = n;
    null_flag = 0;
}

void PARAM_VAL_ENTRY::Reset(ParamSource* params) {
    if (params == nullptr)
        return;
    bound.reset();
    if (null_flag != 0)
        return;
    // The statement reports a parameter it cannot supply itself; the placeholder then stays
    // unbound, whatever the statement may have left in the pointer.
    if (params->GetParamValue(param_no, &bound) != 0)
        bound.reset();
}

VAL_ENTRY* PARAM_VAL_ENTRY::Result() {
    return bound ? bound->Result() : this;
}

int PARAM_VAL_ENTRY::DeriveInfo(FieldInfo* info) {
    if (info == nullptr)
        PANIC("info");
    if (bound)
        return bound->DeriveInfo(info);
    info->type = FldType_Param;
    info->display_width = 0;
    info->scale = 0;
    info->storage_length = 0;
    return 0;
}

void PARAM_VAL_ENTRY::Dump(char* buffer, int* length) {
    if (bound)
        bound->Dump(buffer, length);
    else
        dump_append(buffer, length, "?");
}

void PARAM_VAL_ENTRY::TraceItem() {
    gdebug_printf('Y', 3, "%sPARAM_VAL_ENTRY(%d)", BuildTracePrefix(), param_no);
}

bool PARAM_VAL_ENTRY::Null() {
    return bound ? bound->Null() : true;
}

bool PARAM_VAL_ENTRY::IsNullAgainst(VAL_ENTRY* partner) {
    return bound ? bound->IsNullAgainst(partner) : true;
}

// Unbound, null_flag means "has no number" and is not touched.
void PARAM_VAL_ENTRY::SetNull() {
    if (bound)
        bound->SetNull();
}

void PARAM_VAL_ENTRY::ClearToZero() {
    if (bound)
        bound->ClearToZero();
}

bool PARAM_VAL_ENTRY::IsFalse() {
    return bound ? bound->IsFalse() : true;
}

int PARAM_VAL_ENTRY::GetString(VAL_ENTRY** out) {
    return bound ? bound->GetString(out) : VAL_ENTRY::GetString(out);
}

int PARAM_VAL_ENTRY::GetInt(int32_t* out) {
    return bound ? bound->GetInt(out) : VAL_ENTRY::GetInt(out);
}

int PARAM_VAL_ENTRY::GetDouble(double* out) {
    return bound ? bound->GetDouble(out) : VAL_ENTRY::GetDouble(out);
}

int PARAM_VAL_ENTRY::GetDate(xtime_t* out) {
    return bound ? bound->GetDate(out) : VAL_ENTRY::GetDate(out);
}

int PARAM_VAL_ENTRY::GetTime(xtime_t* out) {
    return bound ? bound->GetTime(out) : VAL_ENTRY::GetTime(out);
}

int PARAM_VAL_ENTRY::GetTimestamp(xtime_t* out) {
    return bound ? bound->GetTimestamp(out) : VAL_ENTRY::GetTimestamp(out);
}

// The operators check their right operand before forwarding, bound or not.
int PARAM_VAL_ENTRY::Add(VAL_ENTRY* right, ValPtr* result, FieldType type) {
    if (right == nullptr)
        PANIC("right");
    return bound ? bound->Add(right, result, type) : VAL_ENTRY::Add(right, result, type);
}

int PARAM_VAL_ENTRY::Sub(VAL_ENTRY* right, ValPtr* result, FieldType type) {
    if (right == nullptr)
        PANIC("right");
    return bound ? bound->Sub(right, result, type) : VAL_ENTRY::Sub(right, result, type);
}

int PARAM_VAL_ENTRY::Mul(VAL_ENTRY* right, ValPtr* result, FieldType type) {
    if (right == nullptr)
        PANIC("right");
    return bound ? bound->Mul(right, result, type) : VAL_ENTRY::Mul(right, result, type);
}

int PARAM_VAL_ENTRY::Div(VAL_ENTRY* right, ValPtr* result, FieldType type) {
    if (right == nullptr)
        PANIC("right");
    return bound ? bound->Div(right, result, type) : VAL_ENTRY::Div(right, result, type);
}

int PARAM_VAL_ENTRY::Cat(VAL_ENTRY* right, ValPtr* result, FieldType type) {
    if (right == nullptr)
        PANIC("right");
    return bound ? bound->Cat(right, result, type) : VAL_ENTRY::Cat(right, result, type);
}

int PARAM_VAL_ENTRY::Neg(ValPtr* result, FieldType type) {
    return bound ? bound->Neg(result, type) : VAL_ENTRY::Neg(result, type);
}

int PARAM_VAL_ENTRY::Compare(VAL_ENTRY* right, int* out) {
    if (right == nullptr)
        PANIC("right");
    return bound ? bound->Compare(right, out) : VAL_ENTRY::Compare(right, out);
}

int PARAM_VAL_ENTRY::AssignTo(ValPtr* result, FieldType type) {
    if (int rc = SetupPARAM_VAL(result))
        return rc;
    auto* copy = static_cast<PARAM_VAL_ENTRY*>(result->get());
    copy->param_no = param_no;
    copy->null_flag = 0;
    // A copy of an unbound placeholder is unbound, also when *result held a bound one.
    copy->bound.reset();
    if (!bound)
        return 0;
    ValPtr value;
    if (int rc = bound->AssignTo(&value, type))
        return rc;
    if (value == nullptr)
        PANIC("pval");
    copy->bound = std::move(value);
    return 0;
}
