// item_store_dates: dates, times and timestamps into item elements through their stored numbers.
#include "engine/image/image_conv.h"
#include "engine/image/item_dates.h"

namespace {

// The stored number of a date without a FIELD definition: a day number for a date item,
// YYYYMMDD for any other.
int default_date_number(const ItemDesc& item, xtime_t s, int64_t* n) {
    return item.is_date_item() ? date_to_db(DateKind_GREG, GREG_DEFAULT_BASE, s, n)
                               : date_to_db(DateKind_YYMD, 0, s, n);
}

} // namespace

int ImageConv::cvdate2db(const ItemDesc& item, const FieldInfo* def, xtime_t s, void* dst) {
    int64_t n;
    int rc =
        def ? date_to_db(def->date_format, def->date_base_year, s, &n) : default_date_number(item, s, &n);
    if (rc != 0)
        return -1;
    return StoreInteger(item, n, dst, "ImageDb6::cvdate2db", "date value");
}

int ImageConv::cvtime2db(const ItemDesc& item, const FieldInfo* def, xtime_t s, void* dst) {
    int64_t n = 0;
    if (s != XTIME_NULL && time_to_db(def ? def->date_format : TimeKind_HM, s, &n) != 0)
        return -1;
    if (def && (def->date_format < TimeKind_HM || def->date_format > TimeKind_HMS60))
        return -1;
    return StoreInteger(item, n, dst, "ImageDb6::cvtime2db", "time value");
}

int ImageConv::cvdatetime2db(const ItemDesc& item, const FieldInfo* def, xtime_t s, void* dst) {
    int64_t n = 0;
    if (def == nullptr) {
        if (default_date_number(item, s, &n) != 0)
            return -1;
    } else if (def->type == FldType_Int || def->type == FldType_Double || def->type == FldType_Timestamp) {
        n = s == XTIME_NULL ? 0 : s;
    } else if (def->type == FldType_Date) {
        if (date_to_db(def->date_format, def->date_base_year, s, &n) != 0)
            return -1;
    } else {
        return -1;
    }
    return StoreInteger(item, n, dst, "ImageDb6::cvdatetime2db", "datetime value");
}
