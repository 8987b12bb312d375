// The type rules of the operators: the result type of + - * /, the common type of a comparison,
// the operand checks of AND/OR/XOR and of concatenation, applied to the operands' FieldInfos at
// preparation time; and the conversion of a string literal that meets a number or a date.
//
// The rules answer 0 or Q_INVEXPR without reporting it (the calling node writes the message); they
// may overwrite linfo with a copy of rinfo or with a standard description.
//
// Threads: pure functions over their arguments.
#pragma once

#include "expr/expr.h"

int arith_type_info(FieldInfo* linfo, const FieldInfo* rinfo);
int compare_type_info(FieldInfo* linfo, const FieldInfo* rinfo);
int logical_type_info(FieldInfo* linfo, const FieldInfo* rinfo);
int cat_type_info(FieldInfo* linfo, const FieldInfo* rinfo);

// The rows of a Date, Time, Timestamp or Int left operand (shared by the arithmetic and the
// comparison rules); another left type panics "linfo->type == FldType_Date" and so on.
int date_type_info(FieldInfo* linfo, const FieldInfo* rinfo);
int time_type_info(FieldInfo* linfo, const FieldInfo* rinfo);
int timestamp_type_info(FieldInfo* linfo, const FieldInfo* rinfo);
int int_type_info(FieldInfo* linfo, const FieldInfo* rinfo);

// Whether a value or derived type counts as a number: Int, Double and the date types.
bool is_numeric_type(FieldType t);

// True for Int and Double (*is_date false) and for Date, Time and Timestamp (*is_date true).
bool is_number_or_date(const FieldInfo* info, bool* is_date);

// A String literal (or the String bound to a placeholder) whose text is a number becomes an Int or
// a Double value, and info its standard description; the first ',' counts as the decimal point.
// Anything else is left alone (status 0).
int convert_literal_number(ExprPtr* expr, FieldInfo* info);
// A String literal whose text is a date, a date and time, or a time becomes a Date, Timestamp or
// Time value; an empty text becomes Int 0. Anything else is left alone (status 0).
int convert_literal_datetime(ExprPtr* expr, FieldInfo* info);
