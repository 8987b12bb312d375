// The conversion of a string literal that meets a number or a date: the literal value (or the
// String bound to a placeholder) is replaced by a value of the type its text reads as. Texts are
// read in the "C" conventions whatever the process locale.
#include <cctype>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include <locale.h>

#include "calendar/calendar.h"
#include "calendar/calendar_parse.h"
#include "engine/util/panic.h"
#include "expr/values/val_setup.h"
#include "expr/values/val_type_rules.h"

namespace {

// The slot of the String value to convert (the literal, moved into holder, or a placeholder's
// bound value), or null when *expr is no such value.
ValPtr* string_slot(ExprPtr* expr, ValPtr* holder) {
    if ((*expr)->ExprType() != Expr_VAL)
        return nullptr;
    auto* v = static_cast<VAL_ENTRY*>(expr->get());
    if (v->ValType() == FldType_Param) {
        ValPtr* bound = &static_cast<PARAM_VAL_ENTRY*>(v)->bound;
        return *bound != nullptr && (*bound)->ValType() == FldType_String ? bound : nullptr;
    }
    if (v->ValType() != FldType_String)
        return nullptr;
    holder->reset(static_cast<VAL_ENTRY*>(expr->release()));
    return holder;
}

template <class Convert> int convert_literal(ExprPtr* expr, FieldInfo* info, Convert convert) {
    if (expr == nullptr)
        PANIC("expr");
    if (*expr == nullptr)
        PANIC("*expr");
    if (info == nullptr)
        PANIC("info");
    ValPtr holder;
    ValPtr* slot = string_slot(expr, &holder);
    if (slot == nullptr)
        return 0;
    // A NULL text (a parameter bound as a NULL of a character type) has no text to read: it is a
    // NULL number, not the 0 an empty text reads as.
    int rc;
    if ((*slot)->Null()) {
        set_int_info(info);
        rc = SetupINT_VAL(slot);
    } else {
        rc = convert(slot, static_cast<STRING_VAL_ENTRY*>(slot->get()), info);
    }
    if (slot == &holder)
        expr->reset(holder.release());
    return rc;
}

bool is_c_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The whole text as a decimal 32-bit integer: white space, a sign, digits, nothing after them,
// no overflow. The empty text reads as 0.
bool read_int(const char* text, int32_t* out) {
    const char* p = text;
    while (is_c_space(*p))
        p++;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        p++;
    if (*text == '\0') {
        *out = 0;
        return true;
    }
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    int64_t v = 0;
    for (; std::isdigit(static_cast<unsigned char>(*p)); p++) {
        v = v * 10 + (*p - '0');
        if (v > static_cast<int64_t>(INT32_MAX) + 1)
            return false;
    }
    if (*p != '\0' || (!negative && v > INT32_MAX))
        return false;
    *out = static_cast<int32_t>(negative ? -v : v);
    return true;
}

// The whole text as a double in the "C" conventions, without a range error.
bool read_double(const char* text, double* out) {
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    char* end = nullptr;
    errno = 0;
    double v = strtod_l(text, &end, c_locale);
    if (end == text || *end != '\0' || errno == ERANGE)
        return false;
    *out = v;
    return true;
}

int to_number(ValPtr* slot, STRING_VAL_ENTRY* s, FieldInfo* info) {
    char* text = s->sv;
    char* comma = text ? std::strchr(text, ',') : nullptr;
    if (comma != nullptr)
        *comma = '.';
    int32_t i;
    if (read_int(text ? text : "", &i)) {
        set_int_info(info);
        return SetupINT_VAL(slot, i);
    }
    double d;
    if (text != nullptr && read_double(text, &d)) {
        set_double_info(info);
        return SetupDOUBLE_VAL(slot, d);
    }
    if (comma != nullptr)
        *comma = ',';
    return 0;
}

int to_datetime(ValPtr* slot, STRING_VAL_ENTRY* s, FieldInfo* info) {
    std::string text = s->Text();
    if (text.empty()) {
        set_int_info(info);
        return SetupINT_VAL(slot, 0);
    }
    int y, mo, d, h, mi, sec;
    xtime_t t;
    const char* rest = nullptr;
    if (parse_date(text.c_str(), &y, &mo, &d, &rest)) {
        if (std::isdigit(static_cast<unsigned char>(*rest))) {
            if (parse_time(rest, &h, &mi, &sec) && make_time(&t, y, mo, d, h, mi, sec)) {
                set_timestamp_info(info);
                return SetupTIMESTAMP_VAL(slot, t);
            }
        } else if (*rest == '\0' && make_time(&t, y, mo, d, 0, 0, 0)) {
            set_date_info(info);
            return SetupDATE_VAL(slot, t);
        }
        return 0;
    }
    if (parse_time(text.c_str(), &h, &mi, &sec)) {
        set_time_info(info);
        return SetupTIME_VAL(slot, static_cast<xtime_t>(h) * 3600 + mi * 60 + sec);
    }
    return 0;
}

} // namespace

int convert_literal_number(ExprPtr* expr, FieldInfo* info) {
    return convert_literal(expr, info, to_number);
}

int convert_literal_datetime(ExprPtr* expr, FieldInfo* info) {
    return convert_literal(expr, info, to_datetime);
}
