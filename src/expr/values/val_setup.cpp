// The set-up operations: values created or reused in place, and the conversions into a described
// type.
#include "expr/values/val_setup.h"

#include "engine/util/panic.h"
#include "expr/expr_status.h"
#include "expr/values/val_alloc.h"

namespace {

// The NULL form of class T (type code code): reuse a value of that type, else a new one.
template <class T> int null_form(ValPtr* p, FieldType code, T** out) {
    // The exact type match makes the static_cast valid. A reused string also keeps its buffer and
    // its width, since its SetNull touches neither.
    if (*p != nullptr && (*p)->ValType() == code) {
        (*p)->SetNull();
        *out = static_cast<T*>(p->get());
        return 0;
    }
    // The old value goes before the new one is allocated, so a failure leaves *p null and not
    // holding a value of another type. Anything still needed from the old value must have been
    // read by now.
    p->reset();
    T* v = val_new<T>();
    if (v == nullptr) {
        *out = nullptr;
        return EXPR_FAIL(Q_NOMEMORY, nullptr);
    }
    p->reset(v);
    *out = v;
    return 0;
}

// null_form leaves the value NULL, so the flag has to be cleared along with the store, or the
// number would still count as NULL.
template <class T> int number_form(ValPtr* p, FieldType code, decltype(T::value) v) {
    T* val;
    if (int rc = null_form(p, code, &val))
        return rc;
    val->value = v;
    val->null_flag = 0;
    return 0;
}

// The null state is left to Set, where number_form clears the flag itself.
template <class T> int xtime_form(ValPtr* p, FieldType code, xtime_t v) {
    T* val;
    if (int rc = null_form(p, code, &val))
        return rc;
    val->Set(v);
    return 0;
}

// Does not look for a value to reuse. A failed allocation resets *p to null, so testing *p doubles
// as the check of val_new.
template <class T> int new_value(ValPtr* p) {
    p->reset(val_new<T>());
    return *p == nullptr ? EXPR_FAIL(Q_NOMEMORY, nullptr) : 0;
}

} // namespace

int SetupINT_VAL(ValPtr* p) {
    INT_VAL_ENTRY* v;
    return null_form(p, FldType_Int, &v);
}

// Reached from the inline SetupINT_VAL when *p holds no Int value, so number_form creates one
// here; the frequent reuse case stays in the header.
int setup_int_val_anew(ValPtr* p, int32_t v) {
    return number_form<INT_VAL_ENTRY>(p, FldType_Int, v);
}

int SetupDOUBLE_VAL(ValPtr* p) {
    DOUBLE_VAL_ENTRY* v;
    return null_form(p, FldType_Double, &v);
}

int setup_double_val_anew(ValPtr* p, double v) {
    return number_form<DOUBLE_VAL_ENTRY>(p, FldType_Double, v);
}

int SetupDATE_VAL(ValPtr* p) {
    DATE_VAL_ENTRY* v;
    return null_form(p, FldType_Date, &v);
}

int SetupDATE_VAL(ValPtr* p, xtime_t v) {
    return xtime_form<DATE_VAL_ENTRY>(p, FldType_Date, v);
}

int SetupTIME_VAL(ValPtr* p) {
    TIME_VAL_ENTRY* v;
    return null_form(p, FldType_Time, &v);
}

int SetupTIME_VAL(ValPtr* p, xtime_t seconds) {
    return xtime_form<TIME_VAL_ENTRY>(p, FldType_Time, seconds);
}

int SetupTIMESTAMP_VAL(ValPtr* p) {
    TIMESTAMP_VAL_ENTRY* v;
    return null_form(p, FldType_Timestamp, &v);
}

int SetupTIMESTAMP_VAL(ValPtr* p, xtime_t v) {
    return xtime_form<TIMESTAMP_VAL_ENTRY>(p, FldType_Timestamp, v);
}

int SetupSTRING_VAL(ValPtr* p) {
    STRING_VAL_ENTRY* v;
    return null_form(p, FldType_String, &v);
}

// null_form runs before text is read and writes a NUL at the start of a reused buffer, so text
// must not point into the string *p holds.
int SetupSTRING_VAL(ValPtr* p, const char* text) {
    STRING_VAL_ENTRY* v;
    if (int rc = null_form(p, FldType_String, &v))
        return rc;
    if (text == nullptr)
        text = "";
    return v->SetData(text, std::char_traits<char>::length(text));
}

// SetData accepts a null buffer for n = 0 and panics on one otherwise.
int SetupSTRING_VAL(ValPtr* p, const char* buffer, uint64_t n) {
    STRING_VAL_ENTRY* v;
    if (int rc = null_form(p, FldType_String, &v))
        return rc;
    return v->SetData(buffer, n);
}

int SetupSTRING_VAL(ValPtr* p, char fill, uint64_t n) {
    STRING_VAL_ENTRY* v;
    if (int rc = null_form(p, FldType_String, &v))
        return rc;
    return v->SetFill(fill, n);
}

int SetupINVALID_VAL(ValPtr* p) {
    return new_value<VAL_ENTRY>(p);
}

int SetupPARAM_VAL(ValPtr* p) {
    if (*p != nullptr && (*p)->ValType() == FldType_Param) {
        (*p)->SetNull();
        return 0;
    }
    return new_value<PARAM_VAL_ENTRY>(p);
}

int VAL_ENTRY::SetupVAL(ValPtr* p, const FieldInfo* info) {
    switch (info->type) {
    case FldType_Invalid:
        return SetupINVALID_VAL(p);
    case FldType_Param:
        return SetupPARAM_VAL(p);
    case FldType_String: {
        if (int rc = SetupSTRING_VAL(p))
            return rc;
        // SetNull keeps the old width, so a reused string needs this store even when the info has
        // no width. Zero and negative widths both become 0.
        static_cast<STRING_VAL_ENTRY*>(p->get())->width = info->display_width > 0 ? info->display_width : 0;
        return 0;
    }
    case FldType_Int:
        return SetupINT_VAL(p);
    case FldType_Double:
        return SetupDOUBLE_VAL(p);
    case FldType_Date:
        return SetupDATE_VAL(p);
    case FldType_Time:
        return SetupTIME_VAL(p);
    case FldType_Timestamp:
        return SetupTIMESTAMP_VAL(p);
    }
    PANIC("VAL_ENTRY::SetupVAL() invalid FieldInfo");
}

int SetupVAL_Convert(ValPtr* p, const FieldInfo* info, VAL_ENTRY* source) {
    FieldType type = info->type;
    // Relies on the order of FieldType, where Int to Timestamp is one run and String lies outside
    // it. The refusal comes before *p is touched.
    if (type < FldType_Int || type > FldType_Timestamp)
        return EXPR_FAIL(Q_INVEXPR, "Unexpected type (%d)", static_cast<int>(type));
    source = source ? resolve_param(source) : nullptr;
    if (source != nullptr && source->NullForAssign())
        return VAL_ENTRY::SetupVAL(p, info);
    int rc = 0;
    // Each case reads the source into a local and sets up *p afterwards. A failing getter
    // therefore returns before the set-up has touched *p, and source may be the value in *p
    // although the set-up can destroy it.
    switch (type) {
    case FldType_Int: {
        int32_t v = 0;
        if (source && (rc = source->GetInt(&v)) != 0)
            return rc;
        return SetupINT_VAL(p, v);
    }
    case FldType_Double: {
        double v = 0.0;
        if (source && (rc = source->GetDouble(&v)) != 0)
            return rc;
        return SetupDOUBLE_VAL(p, v);
    }
    case FldType_Date: {
        xtime_t v = XTIME_NULL;
        if (source && (rc = source->GetDate(&v)) != 0)
            return rc;
        return SetupDATE_VAL(p, v);
    }
    case FldType_Time: {
        xtime_t v = XTIME_NULL;
        if (source && (rc = source->GetTime(&v)) != 0)
            return rc;
        return SetupTIME_VAL(p, v);
    }
    // Timestamp is what the range check leaves for this case.
    default: {
        xtime_t v = XTIME_NULL;
        if (source && (rc = source->GetTimestamp(&v)) != 0)
            return rc;
        return SetupTIMESTAMP_VAL(p, v);
    }
    }
}

int SetupVAL_Copy(ValPtr* p, const FieldInfo* info, VAL_ENTRY* source) {
    if (info->type != FldType_String)
        return SetupVAL_Convert(p, info, source);
    if (source == nullptr)
        return SetupSTRING_VAL(p);
    source = resolve_param(source);
    if (source->ValType() != FldType_String)
        return EXPR_FAIL(Q_INVEXPR, "string argument required");
    if (int rc = source->AssignTo(p, FldType_Invalid))
        return rc;
    // AssignTo has copied the source's own width, and the described one replaces it. A NULL source
    // gets here too, with a NULL string in *p.
    static_cast<STRING_VAL_ENTRY*>(p->get())->width = info->display_width > 0 ? info->display_width : 0;
    return 0;
}
