// ColumnValue: one target column of a write, as the writing statements hand it to a database's
// record operations (VDb::InsertRecord, VDb::UpdateRecord) in target order.
//
// Threads: belongs to the statement that runs the write; one engine thread.
#pragma once

#include "engine/util/field_info.h"
#include "engine/util/handles.h"

class EXPR;
struct FieldDef;

struct ColumnValue {
    FieldHdl hdl;
    FieldDef* def = nullptr; // the column's FIELD definition, not owned; null for none
    FieldInfo info;          // the target column's description
    EXPR* value = nullptr;   // the value expression, not owned
    FieldInfo value_info;
};
