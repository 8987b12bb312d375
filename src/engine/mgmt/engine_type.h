// The engine value type code that the catalog and result descriptions give a FieldInfo.
//
// Threads: no shared state.
#pragma once

#include "engine/util/field_info.h"

// String: VARCHAR below 256 bytes of storage, else LONGVARCHAR; Int INTEGER; Double DOUBLE; Date,
// Time, Timestamp their codes. -1 for any other type (the callers treat it as an engine fault).
int engine_value_type(const FieldInfo& info);
