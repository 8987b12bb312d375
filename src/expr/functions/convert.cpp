// CONVERT: the type slot, the result description and the conversion table.
#include "expr/functions/convert.h"

#include <cstdint>

#include "engine/util/panic.h"
#include "expr/dump_text.h"
#include "expr/expr_status.h"
#include "expr/functions/call_text.h"
#include "expr/functions/convert_read.h"
#include "expr/functions/string_base.h"
#include "expr/values/val_entry.h"
#include "expr/values/val_numbers.h"
#include "expr/values/val_text.h"

namespace {

// Converts an operand to the type named by a code in the single parameter slot. One table maps
// each code to its keyword and target type, and several keywords share a target. DeriveInfo
// evaluates the slot and describes the result; Apply evaluates it again for each value and hands
// over to ToString, ToNumber or ToXtime by target. These three rely on Apply having already dealt
// with nulls and with source types outside String to Timestamp.
struct ConvertType {
    const char* name;
    FieldType target;
};

// The position is the code minus 1, so code 5 is SQL_INTEGER with target Int. Moving an entry
// changes what existing codes mean.
const ConvertType kTypes[CONVERT_CODE_LAST] = {
    {"SQL_CHAR", FldType_String},  {"SQL_DATE", FldType_Date},      {"SQL_DOUBLE", FldType_Double},
    {"SQL_FLOAT", FldType_Double}, {"SQL_INTEGER", FldType_Int},    {"SQL_LONGVARCHAR", FldType_String},
    {"SQL_SMALLINT", FldType_Int}, {"SQL_TIME", FldType_Time},      {"SQL_TIMESTAMP", FldType_Timestamp},
    {"SQL_TINYINT", FldType_Int},  {"SQL_VARCHAR", FldType_String},
};

// The same keywords in the same order as kTypes, as the plain array that CodeKeywords takes.
const char* const kNames[CONVERT_CODE_LAST] = {
    kTypes[0].name, kTypes[1].name, kTypes[2].name, kTypes[3].name, kTypes[4].name,  kTypes[5].name,
    kTypes[6].name, kTypes[7].name, kTypes[8].name, kTypes[9].name, kTypes[10].name,
};

int fail(const char* message) {
    return EXPR_FAIL(Q_INVEXPR, "%s", message);
}

// The message names the text, cut so that the closing quote still fits.
int invalid_number(const char* text) {
    static constexpr char kShape[] = "CONVERT: invalid number ''";
    // sizeof counts the fixed text, both quotes and the terminator, 27 bytes, so the whole message
    // fits in Q_INFO_SIZE however long the text is.
    constexpr int room = Q_INFO_SIZE - static_cast<int>(sizeof kShape);
    return EXPR_FAIL(Q_INVEXPR, "CONVERT: invalid number '%.*s'", room, text);
}

// The display width of a value of type t converted to a String.
int text_width(FieldType t) {
    switch (t) {
    case FldType_Int:
        // Room for the longest value, "-2147483648".
        return 11;
    case FldType_Double:
        return 21;
    case FldType_Date:
        return 10;
    case FldType_Time:
        return 8;
    case FldType_Timestamp:
        // A date of 10, one separator and a time of 8.
        return 19;
    default:
        return 255; // a statement parameter
    }
}

xtime_t secs_of(VAL_ENTRY* v) {
    return static_cast<XTIME_VAL_ENTRY*>(v)->value;
}

const char* text_of(VAL_ENTRY* v) {
    return static_cast<STRING_VAL_ENTRY*>(v)->Text();
}

} // namespace

const char* convert_code_name(int32_t code) {
    return code >= 1 && code <= CONVERT_CODE_LAST ? kTypes[code - 1].name : nullptr;
}

FieldType convert_code_target(int32_t code) {
    return code >= 1 && code <= CONVERT_CODE_LAST ? kTypes[code - 1].target : FldType_Invalid;
}

EXPR_SCALAR_CONVERT::EXPR_SCALAR_CONVERT() : EXPR_UNARY_MULTPARAM(Expr_SCALAR_CONVERT, 1) {
    SetParamType(0, PARAM::Type_Numeric);
}

// Reads the slot's value, so EvalParam must have run first, as it has in both callers. *out is
// usable only when the answer is 0.
int EXPR_SCALAR_CONVERT::Target(FieldType* out) {
    VAL_ENTRY* slot = ParamValue(0);
    if (slot == nullptr || slot->Null())
        return fail("CONVERT data type is NULL");
    int32_t code = 0;
    if (int rc = slot->GetInt(&code))
        return rc;
    *out = convert_code_target(code);
    if (*out == FldType_Invalid)
        return fail("CONVERT data type not supported");
    return 0;
}

int EXPR_SCALAR_CONVERT::DeriveInfo(FieldInfo* info) {
    if (info == nullptr)
        PANIC("info");
    if (int rc = EXPR_UNARY_MULTPARAM::DeriveInfo(info))
        return rc;
    // The result type is described once for all rows, so the code that decides it may not vary
    // from row to row.
    if (!AllParamsConst())
        return fail("CONVERT data type must be constant");
    if (int rc = EvalParam())
        return rc;
    FieldType target = FldType_Invalid;
    if (int rc = Target(&target))
        return rc;
    if (target != FldType_String) {
        set_standard_info(info, target);
        return 0;
    }
    // info still holds the operand's type from the base call. A String operand keeps that
    // description; others get the width of their text form, such as 10 for a Date.
    if (info->type != FldType_String)
        string_width_info(info, text_width(info->type));
    return 0;
}

int EXPR_SCALAR_CONVERT::Apply(VAL_ENTRY* val) {
    if (int rc = EvalParam())
        return rc;
    FieldType target = FldType_Invalid;
    if (int rc = Target(&target))
        return rc;
    // A null operand gives a null of the target type, not of its own.
    if (val->Null())
        return SetValue(NullVal{target});
    FieldType from = val->ValType();
    // The range test depends on the order of the FieldType values, with String first and Timestamp
    // last of the convertible types.
    if (from < FldType_String || from > FldType_Timestamp)
        PANIC("invalid data type");
    if (target == FldType_String)
        return ToString(val);
    if (target == FldType_Int || target == FldType_Double)
        return ToNumber(val, target);
    return ToXtime(val, target);
}

int EXPR_SCALAR_CONVERT::ToString(VAL_ENTRY* v) {
    switch (v->ValType()) {
    case FldType_String: {
        STRING_VAL_ENTRY* r = nullptr;
        return string_start_from(*this, v, &r);
    }
    case FldType_Int: {
        char text[NUMBER_TEXT_SIZE];
        int_text(static_cast<INT_VAL_ENTRY*>(v)->value, text);
        return SetValue(text);
    }
    case FldType_Double: {
        char text[NUMBER_TEXT_SIZE];
        double_text(static_cast<DOUBLE_VAL_ENTRY*>(v)->value, text);
        return SetValue(text);
    }
    // Apply lets only String to Timestamp through, so Date, Time and Timestamp remain here, and
    // secs_of may cast the value.
    default: {
        char text[XTIME_TEXT_SIZE];
        xtime_convert_text(v->ValType(), secs_of(v), text);
        return SetValue(text);
    }
    }
}

int EXPR_SCALAR_CONVERT::ToNumber(VAL_ENTRY* v, FieldType target) {
    FieldType from = v->ValType();
    if (from == target)
        return v->AssignTo(ResultAddr(), static_cast<FieldType>(meta.info_type));
    if (from == FldType_String) {
        if (target == FldType_Int) {
            int32_t i = 0;
            if (!convert_read_int(text_of(v), &i))
                return invalid_number(text_of(v));
            return SetValue(static_cast<int>(i));
        }
        double x = 0.0;
        if (!convert_read_double(text_of(v), &x))
            return invalid_number(text_of(v));
        return SetValue(x);
    }
    // Equal types have returned above, so an Int source can only be going to Double, and a Double
    // source below only to Int.
    if (from == FldType_Int)
        return SetValue(static_cast<double>(static_cast<INT_VAL_ENTRY*>(v)->value));
    if (from == FldType_Double)
        return SetValue(static_cast<int>(double_to_int32(static_cast<DOUBLE_VAL_ENTRY*>(v)->value)));
    xtime_t secs = secs_of(v);
    if (target == FldType_Double)
        return SetValue(static_cast<double>(secs));
    // Seconds are wider than an Int: 2147483648 is refused here, while the Double branch above
    // accepts it.
    if (secs < INT32_MIN || secs > INT32_MAX)
        return fail("CONVERT: value out of integer range");
    return SetValue(static_cast<int>(secs));
}

// Brings every source to one seconds count, then wraps it in the target's type so that SetValue
// stores the right kind: Int 3600 to Time becomes TimeVal{3600}. Unlike ToNumber, it raises no
// error for a text; what the reader returns is passed on.
int EXPR_SCALAR_CONVERT::ToXtime(VAL_ENTRY* v, FieldType target) {
    FieldType from = v->ValType();
    if (from == target)
        return v->AssignTo(ResultAddr(), static_cast<FieldType>(meta.info_type));
    xtime_t secs = XTIME_NULL;
    if (from == FldType_String) {
        const char* text = text_of(v);
        secs = target == FldType_Date   ? convert_read_date(text)
               : target == FldType_Time ? convert_read_time(text)
                                        : convert_read_timestamp(text);
    } else if (from == FldType_Int) {
        secs = static_cast<INT_VAL_ENTRY*>(v)->value;
    } else if (from == FldType_Double) {
        secs = double_to_xtime(static_cast<DOUBLE_VAL_ENTRY*>(v)->value);
    } else if (is_xtime_type(from)) {
        secs = secs_of(v);
    }
    if (target == FldType_Date)
        return SetValue(DateVal{secs});
    if (target == FldType_Time)
        return SetValue(TimeVal{secs});
    return SetValue(TimestampVal{secs});
}

EXPR* EXPR_SCALAR_CONVERT::BuildExprItem(ExprStack& stack) {
    return BuildSlots(stack, "EXPR_SCALAR_CONVERT");
}

void EXPR_SCALAR_CONVERT::Dump(char* buffer, int* length) {
    // Argument 1 is the type slot, so a slot holding 5 is written as SQL_INTEGER, while the
    // operand keeps its own text.
    dump_call_with_code(*this, buffer, length, "CONVERT", 1, CodeKeywords{kNames, CONVERT_CODE_LAST});
}
