// value_conv_column: a result value in the client form of a value type code.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "calendar/c_number.h"
#include "calendar/calendar.h"
#include "calendar/calendar_parse.h"
#include "calendar/date_format.h"
#include "common/gdebug.h"
#include "engine/mgmt/value_conv.h"
#include "engine/util/panic.h"

namespace {

// The bytes of one converted value before they move into the caller's buffer.
struct Encoded {
    int type = 0;
    bool null = false;
    // For numbers and dates this is the address of this object's own bytes, so a copied Encoded
    // would still point into the original; it is filled and read in place.
    const char* data = nullptr; // points into bytes, or at a string value's text
    int size = 0;
    // Room for every form except a string value's text, which stays where it is. The longest is a
    // Double as text, about 21 characters, as in -1.2345678901234e-100.
    char bytes[80];
};

// Copies through memcpy because the fields sit at byte offsets of a char array, where a direct
// store through a T pointer could be misaligned. The bytes keep the machine's own order, as
// conv_param reads them.
template <typename T> void put(char* at, T v) {
    std::memcpy(at, &v, sizeof v);
}

// An Int, or the seconds of a dated value, widened to xtime_t. String and Double values are
// handled by the callers before they get here, so the 0 is only a fallback.
xtime_t number_of(VAL_ENTRY* v) {
    switch (v->ValType()) {
    case FldType_Int:
        return static_cast<INT_VAL_ENTRY*>(v)->value;
    case FldType_Date:
    case FldType_Time:
    case FldType_Timestamp:
        return static_cast<XTIME_VAL_ENTRY*>(v)->value;
    default:
        return 0;
    }
}

// A dated value becomes its count of seconds, so a Time of 01:02:03 gives 3723.0.
double double_of(VAL_ENTRY* v) {
    if (v->ValType() == FldType_Double)
        return static_cast<DOUBLE_VAL_ENTRY*>(v)->value;
    return static_cast<double>(number_of(v));
}

// A Double as an Int: truncated toward zero; outside the int range (NaN included) the value
// layer's INT_MIN.
int32_t int_of_double(double x) {
    // Truncating before the range test lets 2147483647.9 still become 2147483647, and -2.7 become
    // -2.
    double t = std::trunc(x);
    return t >= INT_MIN && t <= INT_MAX ? static_cast<int32_t>(t) : INT_MIN;
}

// Fills e with the text form of a non-NULL value. conv_column calls it only for other types than
// String, since a String wanted as String goes through conv_plain.
void to_string(VAL_ENTRY* v, Encoded* e) {
    switch (v->ValType()) {
    case FldType_String: {
        auto* s = static_cast<STRING_VAL_ENTRY*>(v);
        e->data = s->Text();
        e->size = static_cast<int>(s->length) + 1;
        break;
    }
    case FldType_Int:
        e->size = snprintf_c(e->bytes, sizeof e->bytes, "%d", static_cast<INT_VAL_ENTRY*>(v)->value);
        break;
    case FldType_Double:
        e->size = snprintf_c(e->bytes, sizeof e->bytes, "%.14g", static_cast<DOUBLE_VAL_ENTRY*>(v)->value);
        break;
    default: {
        xtime_t t = number_of(v);
        const struct tm* tm = time_to_tm(&t);
        FieldType ft = v->ValType();
        bool dated = ft != FldType_Time;
        // A Date or Timestamp without a real day and month gives a result of size 0 that is still
        // not NULL. A Time has no date part to judge, so only a failed breakdown stops it.
        if (tm == nullptr || (dated && (tm->tm_mday == 0 || tm->tm_mon < 0))) {
            e->size = 0;
            break;
        }
        const char* format = ft == FldType_Date   ? "%Y-%m-%d"
                             : ft == FldType_Time ? "%H:%M:%S"
                                                  : "%Y-%m-%d %H:%M:%S";
        e->size = format_date(e->bytes, sizeof e->bytes, format, tm);
        if (e->size < 0)
            e->size = 0;
        break;
    }
    }
    // Only the String case has set data by now; the other texts were written into bytes.
    if (e->data == nullptr)
        e->data = e->bytes;
    // The same limit as in conv_text: a size of 255 is still VARCHAR, 256 is LONGVARCHAR.
    e->type = e->size > 255 ? VREX_LONGVARCHAR : VREX_VARCHAR;
}

// The seconds a value stands for as a date, time or timestamp target; XTIME_NULL when none.
xtime_t seconds_for(VAL_ENTRY* v, FieldType target) {
    switch (v->ValType()) {
    case FldType_String: {
        const char* text = static_cast<STRING_VAL_ENTRY*>(v)->Text();
        int y, mo, d, h = 0, mi = 0, s = 0;
        xtime_t t;
        // A time is seconds since midnight: 01:02:03 is 3600 + 120 + 3 = 3723. Seconds missing
        // from the text stay at the 0 set above if parse_time leaves them alone.
        if (target == FldType_Time)
            return parse_time(text, &h, &mi, &s) ? static_cast<xtime_t>(h) * 3600 + mi * 60 + s : XTIME_NULL;
        // t is read only when both calls succeeded; the order of the && matters, because y, mo and
        // d have no value until parse_date has set them.
        if (target == FldType_Date)
            return parse_date(text, &y, &mo, &d) && make_time(&t, y, mo, d, 0, 0, 0) ? t : XTIME_NULL;
        const char* rest = nullptr;
        if (!parse_date(text, &y, &mo, &d, &rest))
            return XTIME_NULL;
        // After the date there must be nothing, which means midnight, or a time that starts with a
        // digit right where parse_date stopped. Any other remainder refuses the whole text instead
        // of dropping its tail.
        if (*rest != '\0' && !(*rest >= '0' && *rest <= '9' && parse_time(rest, &h, &mi, &s)))
            return XTIME_NULL;
        return make_time(&t, y, mo, d, h, mi, s) ? t : XTIME_NULL;
    }
    case FldType_Double: {
        double x = static_cast<DOUBLE_VAL_ENTRY*>(v)->value;
        // The range test comes before the cast, which is undefined for a double that xtime_t
        // cannot hold. NaN fails both comparisons and becomes XTIME_NULL; a fraction of a second
        // is cut off.
        return x >= XTIME_MIN && x <= XTIME_MAX ? static_cast<xtime_t>(x) : XTIME_NULL;
    }
    default:
        // The seconds pass unchanged between Date, Time and Timestamp; encode_dated then writes
        // just the fields the target has. An Int is taken as seconds.
        return number_of(v);
    }
}

// Seconds t (XTIME_NULL: none) as a date, time or timestamp target. Every row of a result with
// dates comes through here, so the fields come straight from the seconds (xtime_fields).
void encode_dated(xtime_t t, FieldType target, Encoded* e) {
    // Set before the NULL exit below, because deliver_null still needs the type code.
    e->type = target == FldType_Date ? VREX_DATE : target == FldType_Time ? VREX_TIME : VREX_TIMESTAMP;
    XtimeFields f;
    if (t == XTIME_NULL || !xtime_fields(t, &f)) {
        e->null = true;
        return;
    }
    char* b = e->bytes;
    if (target == FldType_Time) {
        // Three 16-bit fields at offsets 0, 2 and 4, the layout conv_param reads for a TIME
        // parameter.
        put<uint16_t>(b, static_cast<uint16_t>(f.hour));
        put<uint16_t>(b + 2, static_cast<uint16_t>(f.minute));
        put<uint16_t>(b + 4, static_cast<uint16_t>(f.second));
        e->size = 6;
    } else {
        // The year is signed, the other fields are not. A DATE is these 6 bytes, and a TIMESTAMP
        // starts with the same 6.
        put<int16_t>(b, static_cast<int16_t>(f.year));
        put<uint16_t>(b + 2, static_cast<uint16_t>(f.month));
        put<uint16_t>(b + 4, static_cast<uint16_t>(f.day));
        e->size = 6;
        if (target == FldType_Timestamp) {
            put<uint16_t>(b + 6, static_cast<uint16_t>(f.hour));
            put<uint16_t>(b + 8, static_cast<uint16_t>(f.minute));
            put<uint16_t>(b + 10, static_cast<uint16_t>(f.second));
            // The fraction is always 0, since the values count whole seconds; it brings the size
            // to the 16 bytes value_code_size gives for TIMESTAMP.
            put<uint32_t>(b + 12, 0);
            e->size = 16;
        }
    }
    e->data = b;
}

// The table is indexed by distance from FldType_String, so it must follow the order of the enum
// from String to Timestamp. Callers check that range first; another type would read outside the
// table.
int own_null_type(FieldType t) {
    static const int codes[] = {VREX_VARCHAR, VREX_INTEGER, VREX_DOUBLE,
                                VREX_DATE,    VREX_TIME,    VREX_TIMESTAMP};
    return codes[t - FldType_String];
}

// The caller's buffer is left alone, so its storage and size still serve the next value.
void deliver_null(ResultValue* out, int type) {
    out->type = type;
    out->null_flag = 1;
    out->data = nullptr;
    out->size = 0;
}

// A value in its own type as a plain value (its text stays in the value).
void plain_of(VAL_ENTRY* value, PlainValue* p) {
    // The type is set for a NULL too, because conv_plain picks the NULL's type code from it.
    p->type = value->ValType();
    p->null = value->Null();
    if (p->null)
        return;
    switch (p->type) {
    case FldType_String: {
        auto* s = static_cast<STRING_VAL_ENTRY*>(value);
        p->text = s->Text();
        p->length = static_cast<int>(s->length);
        break;
    }
    case FldType_Int:
        p->i = static_cast<INT_VAL_ENTRY*>(value)->value;
        break;
    case FldType_Double:
        p->d = static_cast<DOUBLE_VAL_ENTRY*>(value)->value;
        break;
    default:
        p->t = number_of(value);
        break;
    }
}

} // namespace

void conv_column(VAL_ENTRY* value, ResultValue* out, FieldType target, std::unique_ptr<char[]>* buffer,
                 int* buffer_size) {
    // Two routes lead from here: a value wanted in its own type goes through conv_plain, any other
    // is built in an Encoded and copied out at the end.
    FieldType own = value->ValType();
    if (target == FldType_Invalid)
        target = own;
    if (own < FldType_String || own > FldType_Timestamp || target < FldType_String ||
        target > FldType_Timestamp) {
        // Traces the type that is out of range, the value's own one first if both are.
        gdebug_printf('K', 0, "conv_column: f_type=%d",
                      own < FldType_String || own > FldType_Timestamp ? own : target);
        PANIC("unexpected value type");
    }
    // A value in its own type, most result values, is written as it is.
    if (own == target) {
        PlainValue p;
        plain_of(value, &p);
        return conv_plain(p, out, buffer, buffer_size);
    }
    bool null = value->Null();
    Encoded e;
    if (null) {
        e.type = own_null_type(target);
        e.null = true;
    } else if (target == FldType_String) {
        to_string(value, &e);
    } else if (target == FldType_Int) {
        e.type = VREX_INTEGER;
        int32_t n = 0;
        if (own == FldType_String) {
            const char* text = static_cast<STRING_VAL_ENTRY*>(value)->Text();
            char* end;
            // strtol sets errno on overflow but never clears it, so an old ERANGE would turn a
            // good number into 0.
            errno = 0;
            long v = std::strtol(text, &end, 10);
            // The whole text must be a number within the int range: "12" gives 12, while "12abc"
            // and "3000000000" give 0, not an error.
            n = *end == '\0' && errno != ERANGE && v >= INT_MIN && v <= INT_MAX ? static_cast<int32_t>(v) : 0;
        } else if (own == FldType_Double) {
            n = int_of_double(static_cast<DOUBLE_VAL_ENTRY*>(value)->value);
        } else {
            // Only dated values reach this branch; 4294967297 seconds would give 1.
            n = static_cast<int32_t>(static_cast<uint32_t>(number_of(value))); // the low 32 bits
        }
        put(e.bytes, n);
        e.data = e.bytes;
        e.size = 4;
    } else if (target == FldType_Double) {
        e.type = VREX_DOUBLE;
        double x = 0;
        if (own == FldType_String) {
            const char* text = static_cast<STRING_VAL_ENTRY*>(value)->Text();
            char* end;
            double v = strtod_c(text, &end);
            // As for Int, trailing characters make the result 0: "1.5x" does not give 1.5.
            x = *end == '\0' ? v : 0;
        } else {
            x = double_of(value);
        }
        put(e.bytes, x);
        e.data = e.bytes;
        e.size = 8;
    } else {
        encode_dated(seconds_for(value, target), target, &e);
    }
    // Tests e.null, not the value's own flag: encode_dated also sets it for a non-NULL value that
    // gives no date, such as a text that does not parse.
    if (!e.null)
        return conv_bytes(out, e.type, e.data, e.size, buffer, buffer_size);
    deliver_null(out, e.type);
}

// Also takes values that never were a VAL_ENTRY, so it repeats the range check that own_null_type
// relies on.
void conv_plain(const PlainValue& v, ResultValue* out, std::unique_ptr<char[]>* buffer, int* buffer_size) {
    if (v.type < FldType_String || v.type > FldType_Timestamp) {
        gdebug_printf('K', 0, "conv_column: f_type=%d", v.type);
        PANIC("unexpected value type");
    }
    if (v.null)
        return deliver_null(out, own_null_type(v.type));
    switch (v.type) {
    case FldType_String:
        return conv_text(v.text, v.length, out, buffer, buffer_size);
    case FldType_Int:
        return conv_int(v.i, out, buffer, buffer_size);
    case FldType_Double:
        return conv_bytes(out, VREX_DOUBLE, reinterpret_cast<const char*>(&v.d), 8, buffer, buffer_size);
    default: {
        Encoded e;
        encode_dated(v.t, v.type, &e);
        // A value not flagged NULL can still hold XTIME_NULL or seconds without calendar fields,
        // and is then delivered as NULL.
        if (e.null)
            return deliver_null(out, e.type);
        // e.data points into the local e, so the bytes must be copied to the caller's buffer
        // before this returns.
        return conv_bytes(out, e.type, e.data, e.size, buffer, buffer_size);
    }
    }
}
