// value_for_store: the type an engine value is stored by in an item element, a text bound for a
// numeric item classified first, a number bound for a date column (or a text that reads as one)
// taken as a day count, 0 written as the no-date value, and a number bound for a time column as
// a count of seconds; shared by the key conversion and the record writes.
#include <cmath>
#include <cstdint>

#include "engine/image/image_conv.h"
#include "expr/values/val_entry.h"

namespace {

constexpr xtime_t kSecondsPerDay = 86400;

// The date `days` days after 1970-01-01, as a date less or plus a number counts them; a fraction of
// a day is dropped toward zero as the day count drops it. A count beyond any date (or not a
// number) gives seconds outside the calendar, which the date store refuses. Written, a count of
// exactly 0 is the no-date value: how a date is cleared, stored as 0 and read as NULL.
StoreValue day_count_date(double days, bool write) {
    StoreValue out;
    out.type = FldType_Date;
    if (write && days == 0) {
        out.v.t = XTIME_NULL;
        return out;
    }
    double whole = std::trunc(days);
    out.v.t = std::fabs(whole) <= 1e12 ? static_cast<xtime_t>(whole) * kSecondsPerDay : XTIME_MAX + 1;
    return out;
}

// The time of day `secs` seconds after midnight, as a time less or plus a number counts them: a
// fraction of a second is dropped toward zero, and whole days either way are taken off, so the
// clock runs on across midnight in both directions.
StoreValue seconds_time(int64_t secs) {
    StoreValue out;
    out.type = FldType_Time;
    out.v.t = ((secs % kSecondsPerDay) + kSecondsPerDay) % kSecondsPerDay;
    return out;
}

// As seconds_time for a Double; a count that is no number (an overflow's infinity) stays the
// Double it is, which the number store refuses for every item but a real one.
bool double_seconds_time(double secs, StoreValue* out) {
    if (!std::isfinite(secs))
        return false;
    double day = std::fmod(std::trunc(secs), static_cast<double>(kSecondsPerDay));
    *out = seconds_time(static_cast<int64_t>(day));
    return true;
}

} // namespace

StoreValue ImageConv::ValueForStore(const ItemDesc& item, const FieldInfo* def, VAL_ENTRY* val, bool write) {
    StoreValue out;
    out.type = val->ValType();
    bool date_column = DateColumn(item, def);
    bool time_column = def != nullptr && def->type == FldType_Time;
    if (out.type == FldType_String) {
        auto* s = static_cast<STRING_VAL_ENTRY*>(val);
        out.text = s->Text();
        out.length = static_cast<int>(s->length);
        if (item.is_char())
            return out;
        out.v = ClassifyText(s->Text());
        static const FieldType by_class[] = {FldType_Invalid, FldType_Invalid,  FldType_String,
                                             FldType_Int,     FldType_Double,   FldType_Date,
                                             FldType_Time,    FldType_Timestamp};
        out.type = by_class[out.v.cls];
        // A text that reads as a number goes into a date column as that number does, and is
        // refused where the number is.
        if (date_column && out.type == FldType_Int)
            out = day_count_date(out.v.i, write);
        else if (date_column && out.type == FldType_Double)
            out = day_count_date(out.v.d, write);
        return out;
    }
    switch (out.type) {
    case FldType_Int:
        val->GetInt(&out.v.i);
        if (date_column)
            out = day_count_date(out.v.i, write);
        else if (time_column)
            out = seconds_time(out.v.i);
        break;
    case FldType_Double:
        val->GetDouble(&out.v.d);
        if (date_column)
            out = day_count_date(out.v.d, write);
        else if (time_column)
            double_seconds_time(out.v.d, &out);
        break;
    case FldType_Date:
        val->GetDate(&out.v.t);
        break;
    case FldType_Time:
        val->GetTime(&out.v.t);
        // A sum of times may pass midnight; the column holds a time of day, as it reads back.
        if (time_column)
            out = seconds_time(out.v.t);
        break;
    case FldType_Timestamp:
        val->GetTimestamp(&out.v.t);
        break;
    default:
        break;
    }
    return out;
}
