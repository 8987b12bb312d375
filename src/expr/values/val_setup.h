// Creation and reuse of values in a value pointer (usually a node's result).
//
// The NULL form of a type reuses a value of that very type (made NULL through its SetNull) and
// otherwise replaces whatever *p holds by a new value in its created state. The forms with a
// value store it after that. A value that cannot be allocated leaves *p null and answers
// Q_NOMEMORY; a string buffer that cannot be allocated leaves the string NULL.
//
// Threads: as the values themselves.
#pragma once

#include <cstdint>

#include "expr/values/val_entry.h"

// Stores v in the number value of class T already in *p; false when *p holds none of its type.
// Inline: results and loaded columns are set this way on every row.
template <class T> bool set_number_in_place(ValPtr* p, FieldType code, decltype(T::value) v) {
    if (*p == nullptr || (*p)->ValType() != code)
        return false;
    T* same = static_cast<T*>(p->get());
    same->value = v;
    same->null_flag = 0;
    return true;
}
// The number forms when *p holds no value of the type yet.
int setup_int_val_anew(ValPtr* p, int32_t v);
int setup_double_val_anew(ValPtr* p, double v);

int SetupINT_VAL(ValPtr* p);
inline int SetupINT_VAL(ValPtr* p, int32_t v) {
    return set_number_in_place<INT_VAL_ENTRY>(p, FldType_Int, v) ? 0 : setup_int_val_anew(p, v);
}
int SetupDOUBLE_VAL(ValPtr* p);
inline int SetupDOUBLE_VAL(ValPtr* p, double v) {
    return set_number_in_place<DOUBLE_VAL_ENTRY>(p, FldType_Double, v) ? 0 : setup_double_val_anew(p, v);
}
int SetupDATE_VAL(ValPtr* p);
int SetupDATE_VAL(ValPtr* p, xtime_t v);
int SetupTIME_VAL(ValPtr* p);
int SetupTIME_VAL(ValPtr* p, xtime_t seconds);
int SetupTIMESTAMP_VAL(ValPtr* p);
int SetupTIMESTAMP_VAL(ValPtr* p, xtime_t v);
int SetupSTRING_VAL(ValPtr* p);
// A copy of text (null: the empty text).
int SetupSTRING_VAL(ValPtr* p, const char* text);
// At most n bytes of buffer, up to the first NUL among them.
int SetupSTRING_VAL(ValPtr* p, const char* buffer, uint64_t n);
// n copies of fill (none when fill is the NUL byte).
int SetupSTRING_VAL(ValPtr* p, char fill, uint64_t n);
// Always a new plain value (FldType_Invalid, NULL).
int SetupINVALID_VAL(ValPtr* p);
// A placeholder: one already in *p stays (its SetNull reaches its bound value), anything else is
// replaced by a new unbound placeholder without a number.
int SetupPARAM_VAL(ValPtr* p);

// A non-NULL value of info->type (Int to Timestamp) taken from source through the getter of that
// type, or 0 / 0.0 / the no-date value without a source; a NULL source gives the NULL form.
// Another type fails with Q_INVEXPR "Unexpected type (%d)".
int SetupVAL_Convert(ValPtr* p, const FieldInfo* info, VAL_ENTRY* source);
// SetupVAL_Convert, except for String: the NULL form without a source, a copy of a String source
// with the info's display width, Q_INVEXPR "string argument required" for another source.
int SetupVAL_Copy(ValPtr* p, const FieldInfo* info, VAL_ENTRY* source);
