// The stored column an expression reads as it is.
#include "engine/query/direct_column.h"

#include "expr/field_value.h"

namespace {

// Looks through at most one link to the column beneath an expression, then tests that column, with
// keeps_type refusing a type forced on either of the two.
bool keeps_type(const EXPR* x, FieldType type) {
    return x->meta.info_type == FldType_Invalid || x->meta.info_type == type;
}

} // namespace

FIELD_VALUE* direct_column(EXPR* e) {
    if (e == nullptr)
        return nullptr;
    FIELD_VALUE* col = nullptr;
    if (e->ExprType() == Expr_FIELD_LINK) {
        auto* link = static_cast<FIELD_LINK*>(e);
        if (link->weak_link || link->result != nullptr)
            return nullptr;
        col = link->link;
    } else {
        col = dynamic_cast<FIELD_VALUE*>(e);
    }
    if (col == nullptr || col->expr != nullptr || col->ExprType() != Expr_FIELD || col->result == nullptr)
        return nullptr;
    FieldType type = col->FldInfo().type;
    // The range test relies on String to Timestamp being contiguous in the enumeration; the result
    // must also hold the declared type.
    if (type < FldType_String || type > FldType_Timestamp || col->result->ValType() != type)
        return nullptr;
    return keeps_type(e, type) && keeps_type(col, type) ? col : nullptr;
}
