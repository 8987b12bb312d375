// Literal tokens and canonical value texts of the case tables.
#include "expr/harness/literal.h"

#include <gtest/gtest.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "calendar/calendar.h"
#include "expr/values/val_setup.h"

namespace expr_test {
namespace {

// Converts both ways between literal tokens and values. parse_literal strips an optional declared
// width and hands the rest to parse_plain_literal, which tries the forms in a fixed order and
// calls the matching Setup function; canonical goes the other way by switching on the value's
// type. Both directions take their type words from one table, so the names read and the names
// printed agree.
struct TypeWord {
    const char* word;
    FieldType type;
};

constexpr TypeWord kTypeWords[] = {
    {"0", FldType_Invalid}, {"string", FldType_String}, {"int", FldType_Int},      {"double", FldType_Double},
    {"date", FldType_Date}, {"time", FldType_Time},     {"ts", FldType_Timestamp},
};

const char* type_word(FieldType t) {
    for (const TypeWord& w : kTypeWords)
        if (w.type == t)
            return w.word;
    return "?";
}

bool starts(const std::string& s, const char* prefix) {
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

int setup_null(ValPtr* p, FieldType t) {
    switch (t) {
    case FldType_Int:
        return SetupINT_VAL(p);
    case FldType_Double:
        return SetupDOUBLE_VAL(p);
    case FldType_String:
        return SetupSTRING_VAL(p);
    case FldType_Date:
        return SetupDATE_VAL(p);
    case FldType_Time:
        return SetupTIME_VAL(p);
    default:
        return SetupTIMESTAMP_VAL(p);
    }
}

int setup_xtime(ValPtr* p, FieldType t, xtime_t secs) {
    if (t == FldType_Date)
        return SetupDATE_VAL(p, secs);
    if (t == FldType_Time)
        return SetupTIME_VAL(p, secs);
    return SetupTIMESTAMP_VAL(p, secs);
}

bool is_xtime(FieldType t) {
    return t == FldType_Date || t == FldType_Time || t == FldType_Timestamp;
}

// "2000-01-31", "12:30:05" or "2000-01-31T12:30:05" as seconds.
bool parse_clock(FieldType t, const std::string& text, xtime_t* secs) {
    int y = 1970, mo = 1, d = 1, h = 0, mi = 0, s = 0, n = 0;
    int got = 0;
    if (t == FldType_Date)
        got = std::sscanf(text.c_str(), "%d-%d-%d%n", &y, &mo, &d, &n) == 3;
    else if (t == FldType_Time)
        got = std::sscanf(text.c_str(), "%d:%d:%d%n", &h, &mi, &s, &n) == 3;
    else
        got = std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d%n", &y, &mo, &d, &h, &mi, &s, &n) == 6;
    // %n stores how many characters were read and is not counted in sscanf's result, so comparing
    // it with the length rejects trailing text: 12:30:05x matches three fields, but n is 8 and the
    // size 9.
    if (!got || static_cast<size_t>(n) != text.size())
        return false;
    // A time is seconds since midnight, 12:30:05 giving 43200 + 1800 + 5 = 45005. The other two
    // types go through make_time, which a plain date reaches with hour, minute and second still
    // zero.
    if (t == FldType_Time) {
        *secs = h * 3600 + mi * 60 + s;
        return true;
    }
    return make_time(secs, y, mo, d, h, mi, s);
}

FieldType xtime_prefix(const std::string& token, size_t* len) {
    // ts must be tried before the single letters, since it also begins with t.
    if (starts(token, "ts")) {
        *len = 2;
        return FldType_Timestamp;
    }
    *len = 1;
    return token[0] == 'd' ? FldType_Date : FldType_Time;
}

} // namespace

// Leaves *out untouched for an unknown word; type_word below relies on that to return
// FldType_Invalid.
bool parse_type_word(const std::string& word, FieldType* out) {
    for (const TypeWord& w : kTypeWords) {
        if (word == w.word) {
            *out = w.type;
            return true;
        }
    }
    return false;
}

FieldType type_word(const std::string& word) {
    FieldType t = FldType_Invalid;
    parse_type_word(word, &t);
    return t;
}

bool looks_like_literal(const std::string& t) {
    if (t.empty())
        return false;
    if (t[0] == '\'' || t == "invalid" || t == "nan" || t == "inf" || t == "-inf")
        return true;
    // A leading - or . counts only when a digit or a point follows, so a lone - stays an operator
    // token while -5 and .5 are literals.
    if (std::isdigit(static_cast<unsigned char>(t[0])) ||
        (t.size() > 1 && (t[0] == '-' || t[0] == '.') &&
         (std::isdigit(static_cast<unsigned char>(t[1])) || t[1] == '.')))
        return true;
    for (const char* p : {"d:", "t:", "ts:", "d#", "t#", "ts#", "null:", "nodate:", "xnull:"})
        if (starts(t, p))
            return true;
    return false;
}

namespace {

// A string literal may end in "/N": its declared width N.
bool split_width(const std::string& t, std::string* body, uint64_t* width) {
    // The last slash is used because the text may hold slashes itself: 'a/b'/10 splits into 'a/b'
    // and width 10. In 'a/5' the slash does not follow a closing quote, so the token stays whole.
    size_t slash = t.rfind('/');
    bool is_string = !t.empty() && (t[0] == '\'' || t.rfind("null:string", 0) == 0);
    if (!is_string || slash == std::string::npos || slash + 1 >= t.size() || t[slash - 1] == '\\' ||
        (t[0] == '\'' && t[slash - 1] != '\''))
        return false;
    for (size_t i = slash + 1; i < t.size(); i++)
        if (!std::isdigit(static_cast<unsigned char>(t[i])))
            return false;
    *body = t.substr(0, slash);
    *width = std::stoull(t.substr(slash + 1));
    return true;
}

bool parse_plain_literal(const std::string& t, ValPtr* out, std::string* err);

} // namespace

bool parse_literal(const std::string& t, ValPtr* out, std::string* err) {
    std::string body;
    uint64_t width = 0;
    if (split_width(t, &body, &width)) {
        if (!parse_plain_literal(body, out, err))
            return false;
        // The cast holds because split_width accepts only quoted tokens and those starting with
        // null:string, and a body that fails to parse has already returned.
        static_cast<STRING_VAL_ENTRY*>(out->get())->width = width;
        return true;
    }
    return parse_plain_literal(t, out, err);
}

namespace {

// The message is set before anything is tried, so each failing return carries it. It is also left
// behind on success, so callers must go by the return value.
bool parse_plain_literal(const std::string& t, ValPtr* out, std::string* err) {
    *err = "bad literal " + t;
    if (t == "invalid")
        return SetupINVALID_VAL(out) == 0;
    if (t[0] == '\'') {
        if (t.size() < 2 || t.back() != '\'')
            return false;
        std::string text;
        for (size_t i = 1; i + 1 < t.size(); i++) {
            text += t[i];
            if (t[i] == '\'')
                i++; // '' stands for one quote
        }
        return SetupSTRING_VAL(out, text.c_str()) == 0;
    }
    for (const char* p : {"null:", "nodate:", "xnull:"}) {
        if (!starts(t, p))
            continue;
        FieldType type;
        if (!parse_type_word(t.substr(std::strlen(p)), &type) || type == FldType_Invalid)
            return false;
        // The first two letters single out null:, which takes any type word but 0. The other two
        // prefixes go on to store XTIME_NULL and so need a date type.
        if (p[0] == 'n' && p[1] == 'u')
            return setup_null(out, type) == 0;
        if (!is_xtime(type))
            return false;
        if (setup_xtime(out, type, XTIME_NULL) != 0)
            return false;
        if (p[0] == 'x')
            (*out)->SetNull();
        return true;
    }
    if (t[0] == 'd' || t[0] == 't') {
        size_t len;
        FieldType type = xtime_prefix(t, &len);
        // At least one character must follow the separator; this also keeps t[len] in range for a
        // bare d or ts.
        if (t.size() <= len + 1)
            return false;
        std::string body = t.substr(len + 1);
        xtime_t secs;
        if (t[len] == '#') {
            auto r = std::from_chars(body.data(), body.data() + body.size(), secs);
            if (r.ec != std::errc() || r.ptr != body.data() + body.size())
                return false;
        } else if (t[len] != ':' || !parse_clock(type, body, &secs)) {
            return false;
        }
        return setup_xtime(out, type, secs) == 0;
    }
    if (t == "nan" || t == "inf" || t == "-inf") {
        double x = t == "nan" ? __builtin_nan("") : (t == "inf" ? __builtin_inf() : -__builtin_inf());
        return SetupDOUBLE_VAL(out, x) == 0;
    }
    // Int is tried first and must use up the whole token. 2.5 stops at the point and 2147483648
    // overflows int32_t, so both go on to be read as Double.
    int32_t i;
    auto r = std::from_chars(t.data(), t.data() + t.size(), i);
    if (r.ec == std::errc() && r.ptr == t.data() + t.size())
        return SetupINT_VAL(out, i) == 0;
    double x;
    auto rd = std::from_chars(t.data(), t.data() + t.size(), x);
    if (rd.ec == std::errc() && rd.ptr == t.data() + t.size())
        return SetupDOUBLE_VAL(out, x) == 0;
    return false;
}

} // namespace

ValPtr literal_value(const std::string& token) {
    ValPtr v;
    std::string err;
    if (!parse_literal(token, &v, &err)) {
        ADD_FAILURE() << token << ": " << err;
        v.reset();
    }
    return v;
}

std::string canonical(VAL_ENTRY* v) {
    if (v == nullptr)
        return "(no value)";
    char buf[64];
    std::string s;
    FieldType t = v->ValType();
    switch (t) {
    case FldType_Invalid:
        return v->null_flag ? "invalid" : "invalid(not null)";
    case FldType_Param: {
        auto* p = static_cast<PARAM_VAL_ENTRY*>(v);
        return p->bound ? "param:" + canonical(p->bound.get()) : "param:unbound";
    }
    case FldType_String: {
        auto* sv = static_cast<STRING_VAL_ENTRY*>(v);
        s = v->null_flag ? "null:string" : "string:'" + std::string(sv->Text()) + "'";
        // Shown only when non-zero, so a string with a declared width does not match the same text
        // without one.
        if (sv->width != 0)
            s += " width=" + std::to_string(sv->width);
        return s;
    }
    case FldType_Int:
        if (v->null_flag)
            return "null:int";
        return "int:" + std::to_string(static_cast<INT_VAL_ENTRY*>(v)->value);
    case FldType_Double:
        if (v->null_flag)
            return "null:double";
        // The sign of a NaN depends on the operation that made it, not on the engine.
        if (std::isnan(static_cast<DOUBLE_VAL_ENTRY*>(v)->value))
            return "double:nan";
        // 17 significant digits tell any two different finite doubles apart, so a difference in
        // the last bit shows: 0.1 prints as 0.10000000000000001.
        std::snprintf(buf, sizeof buf, "double:%.17g", static_cast<DOUBLE_VAL_ENTRY*>(v)->value);
        return buf;
    default: {
        auto* x = static_cast<XTIME_VAL_ENTRY*>(v);
        const char* w = type_word(t);
        // explicit_null is checked first because such a value should be flagged NULL too and would
        // otherwise print as null:. If its flag or stored value disagrees, the text gets a suffix
        // that keeps it from matching a consistent one.
        if (x->explicit_null)
            return std::string("xnull:") + w +
                   (x->null_flag && x->value == XTIME_NULL ? "" : "(inconsistent)");
        if (x->null_flag)
            return std::string("null:") + w;
        if (x->value == XTIME_NULL)
            return std::string("nodate:") + w;
        const char* prefix = t == FldType_Date ? "d" : (t == FldType_Time ? "t" : "ts");
        return prefix + ("#" + std::to_string(x->value));
    }
    }
}

} // namespace expr_test
