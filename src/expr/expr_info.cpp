// The result type of a node with its forced type: EXPR::Info, EXPR::SetInfo, EXPR::SetupResult.
//
// A forced String keeps one convention everywhere: its size is the storage length (characters
// plus terminator), so the display width is size - 1.
#include "engine/util/panic.h"
#include "expr/expr.h"
#include "expr/expr_status.h"
#include "expr/values/val_entry.h"

namespace {

int display_of(int32_t storage) {
    return storage > 1 ? storage - 1 : 0;
}

void describe_string(FieldInfo* info, int32_t storage) {
    info->type = FldType_String;
    info->display_width = display_of(storage);
    info->storage_length = storage;
    info->scale = 0;
}

} // namespace

int EXPR::Info(FieldInfo* info) {
    if (int rc = DeriveInfo(info))
        return rc;
    if (meta.info_type > FldType_Timestamp)
        PANIC("EXPR::Info invalid type");
    FieldType forced = static_cast<FieldType>(meta.info_type);
    if (forced == FldType_Invalid)
        return 0;
    if (forced == FldType_String) {
        describe_string(info, meta.info_size);
        return 0;
    }
    if (forced == info->type)
        return 0;
    if (info->type == FldType_String)
        return EXPR_FAIL(Q_INVEXPR, "string value cannot take the forced type");
    if (!set_standard_info(info, forced))
        PANIC("EXPR::Info invalid type");
    return 0;
}

bool EXPR::SetInfo(FieldType type, int32_t size, FieldInfo* info) {
    if (meta.info_type != FldType_Invalid)
        PANIC("(FieldType)meta.info_type == FldType_Invalid");
    if (info == nullptr && !AcceptsResultType())
        return false;
    if (type == FldType_String) {
        if (info != nullptr && info->type == FldType_String) {
            if (info->storage_length != size) {
                info->storage_length = size;
                info->display_width = display_of(size);
            }
            return true;
        }
        if (info != nullptr) {
            if (!AcceptsResultType())
                return false;
            describe_string(info, size);
        }
    } else if (type >= FldType_Int && type <= FldType_Timestamp) {
        // A concatenation always holds a string; it never reports another type.
        if (meta.expr_type == Expr_BINARY_CAT)
            return false;
        if (info != nullptr) {
            if (info->type == type)
                return true;
            // A string-valued node cannot take another type.
            if (!AcceptsResultType() || info->type == FldType_String)
                return false;
            set_standard_info(info, type);
        }
    } else {
        PANIC("EXPR::SetInfo invalid type");
    }
    meta.info_type = static_cast<uint16_t>(type);
    meta.info_size = size;
    return true;
}

int EXPR::SetupResult(const FieldInfo* info) {
    return VAL_ENTRY::SetupVAL(ResultAddr(), info);
}
