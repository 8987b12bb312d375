// VDb: the NULL row of an outer-joined FROM entry.
#include "engine/mgmt/vdb.h"
#include "expr/field_value.h"

void VDb::ResetBoundExprs(FieldList* fields, const IdxHdl& occ) {
    for (FIELD_VALUE* f : *fields) {
        if (!(f->OccIdx() == occ))
            continue;
        f->PrepareResult();
        f->SetValue(NullVal{f->FldInfo().type});
        f->value_loaded = true;
    }
}
