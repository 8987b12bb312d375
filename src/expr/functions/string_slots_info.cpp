// The result descriptions of the string functions with parameter slots. Widths hold every
// result a function can give, so that no value is cut when rows pass through a temporary table;
// slots that are constant are computed and checked already here.
#include <algorithm>

#include "expr/functions/string_scalar.h"
#include "expr/functions/string_slots.h"
#include "expr/values/val_entry.h"

namespace {

// The width a string argument can reach: its derived width, or for an unbound placeholder the
// widest text the description of a parameter string gives.
int64_t argument_width(EXPR* e) {
    FieldInfo info;
    if (e->Info(&info) != 0 || info.type == FldType_Param)
        return 255;
    return info.display_width;
}

// LEFT and RIGHT: a constant count below the operand's width is the width.
int derive_count_width(EXPR_UNARY_STRING_MULTPARAM& node, FieldInfo* info, const char* message) {
    int rc = 0;
    if (!node.ComputeConstSlots(&rc) || rc != 0 || node.AnyParamNull())
        return rc;
    int32_t n = 0;
    if (int c = node.SlotCount(0, message, &n))
        return c;
    if (n < info->display_width)
        string_width_info(info, n);
    return 0;
}

} // namespace

int EXPR_SCALAR_INSERT::DeriveInfo(FieldInfo* info) {
    if (int rc = DeriveStringOperand(info))
        return rc;
    int64_t w = info->display_width;
    int rc = 0;
    if (ComputeConstSlots(&rc) && rc == 0 && !AnyParamNull()) {
        int32_t start = 0, n = 0;
        rc = SlotStart(0, "INSERT start is less than 1", &start);
        if (rc == 0)
            rc = SlotCount(1, "INSERT length is negative", &n);
    }
    if (rc != 0)
        return rc;
    // The new text whole beside the whole old one covers a start or length beyond the end.
    string_width_info(info, w + argument_width(Param(2)));
    return 0;
}

int EXPR_SCALAR_LEFT::DeriveInfo(FieldInfo* info) {
    if (int rc = DeriveStringOperand(info))
        return rc;
    return derive_count_width(*this, info, "LEFT count is negative");
}

int EXPR_SCALAR_RIGHT::DeriveInfo(FieldInfo* info) {
    if (int rc = DeriveStringOperand(info))
        return rc;
    return derive_count_width(*this, info, "RIGHT count is negative");
}

int EXPR_SCALAR_LOCATE::DeriveInfo(FieldInfo* info) {
    if (int rc = DeriveStringOperand(info))
        return rc;
    set_int_info(info);
    return 0;
}

int EXPR_SCALAR_REPEAT::DeriveInfo(FieldInfo* info) {
    if (int rc = DeriveStringOperand(info))
        return rc;
    int64_t w = STRING_RESULT_MAX;
    int rc = 0;
    if (ComputeConstSlots(&rc) && rc == 0 && !AnyParamNull()) {
        int32_t n = 0;
        rc = SlotCount(0, "REPEAT count is negative", &n);
        // No result is longer than the cap; a longer one fails.
        w = std::min<int64_t>(int64_t{n} * info->display_width, STRING_RESULT_MAX);
    }
    if (rc != 0)
        return rc;
    string_width_info(info, w);
    return 0;
}

int EXPR_SCALAR_REPLACE::DeriveInfo(FieldInfo* info) {
    if (int rc = DeriveStringOperand(info))
        return rc;
    int64_t w = info->display_width;
    int rc = 0;
    if (ComputeConstSlots(&rc)) {
        if (rc != 0)
            return rc;
        STRING_VAL_ENTRY* from = nullptr;
        STRING_VAL_ENTRY* to = nullptr;
        if (AnyParamNull() || SlotString(0, &from) != 0 || SlotString(1, &to) != 0)
            return 0;
        int64_t lf = static_cast<int64_t>(from->length);
        int64_t lt = static_cast<int64_t>(to->length);
        // Every occurrence that fits in w bytes replaced by the longer text.
        if (lf != 0 && lt > lf)
            string_width_info(info, w + (w / lf) * (lt - lf));
        return 0;
    }
    // Each byte of the text may be an occurrence replaced by the whole new text.
    string_width_info(info, std::max<int64_t>(w, w * argument_width(Param(1))));
    return 0;
}

int EXPR_SCALAR_SUBSTR::DeriveInfo(FieldInfo* info) {
    if (int rc = DeriveStringOperand(info))
        return rc;
    int rc = 0;
    if (!ComputeConstSlots(&rc) || rc != 0 || AnyParamNull())
        return rc;
    int32_t start = 0, n = 0;
    if (int c = SlotStart(0, "SUBSTRING start is less than 1", &start))
        return c;
    if (int c = SlotCount(1, "SUBSTRING length is negative", &n))
        return c;
    uint64_t w = static_cast<uint64_t>(info->display_width);
    string_width_info(info, static_cast<int64_t>(substring_width(w, static_cast<uint64_t>(start) - 1,
                                                                 static_cast<uint64_t>(n))));
    return 0;
}
