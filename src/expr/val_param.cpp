// PARAM_VAL_ENTRY: a placeholder answers the NULL operations and Result for its bound value;
// unbound it is a NULL without a type.
#include "common/gdebug.h"
#include "expr/build_trace.h"
#include "expr/dump_text.h"
#include "expr/val_entry.h"

// Follows one link only: the bound value is returned as it is, even if it is itself a placeholder.
// A null pointer and an unbound placeholder come back unchanged.
VAL_ENTRY* resolve_param(VAL_ENTRY* v) {
    if (v != nullptr && v->ValType() == FldType_Param) {
        VAL_ENTRY* bound = static_cast<PARAM_VAL_ENTRY*>(v)->bound.get();
        if (bound != nullptr)
            return bound;
    }
    return v;
}

// Unlike resolve_param, this asks the bound value for its own Result, so a chain of placeholders
// is followed to its end.
VAL_ENTRY* PARAM_VAL_ENTRY::Result() {
    return bound ? bound->Result() : this;
}

bool PARAM_VAL_ENTRY::Null() {
    return bound ? bound->Null() : VAL_ENTRY::Null();
}

bool PARAM_VAL_ENTRY::IsNullAgainst(VAL_ENTRY* partner) {
    return bound ? bound->IsNullAgainst(partner) : VAL_ENTRY::IsNullAgainst(partner);
}

// Writes through to the bound value; the placeholder's own mark is left alone, since Null does not
// consult it while bound.
void PARAM_VAL_ENTRY::SetNull() {
    if (bound)
        bound->SetNull();
    else
        VAL_ENTRY::SetNull();
}

void PARAM_VAL_ENTRY::ClearToZero() {
    if (bound)
        bound->ClearToZero();
    else
        VAL_ENTRY::ClearToZero();
}

bool PARAM_VAL_ENTRY::IsFalse() {
    return bound ? bound->IsFalse() : VAL_ENTRY::IsFalse();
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
