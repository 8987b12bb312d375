// Conversions of the numeric C types (integers of every width and sign, bits, floats and doubles)
// into the SQL types: decimal texts, range checks with the diagnostic each pair gives, widening.
#include <cmath>

#include "driver/stmt/param_convert.h"
#include "driver/stmt/param_number.h"

namespace vrexdrv::param {

namespace {

// Selects how the bytes are read. Float and Double stay apart because their texts carry different
// numbers of digits.
enum class Repr { Signed, Unsigned, Float, Double };

// One numeric C type: its size and reading, and the diagnostic of a value outside TINYINT,
// SMALLINT and INTEGER (the pairs differ in which text they give).
struct NumericCType {
    int32_t c_type;
    uint32_t size;
    Repr repr;
    bool check_bit; // false: SQL_C_BIT's byte goes into BIT unchecked
    Diag tinyint;
    Diag smallint;
    Diag integer;
};

constexpr Diag kRange = Diag::ValueOutOfRange;
constexpr Diag kDigits = Diag::WholeDigitsLost;
constexpr Diag kURange = Diag::UnsignedOutOfRange;

// Looked up by C type through FindNumeric. The last three columns are the diagnostics for TINYINT,
// SMALLINT and INTEGER, in that order; RangeDiag picks among them.
constexpr NumericCType kNumericCTypes[] = {
    {SQL_C_UTINYINT, 1, Repr::Unsigned, true, kURange, kURange, kURange},
    {SQL_C_STINYINT, 1, Repr::Signed, true, kDigits, kDigits, kDigits},
    {SQL_C_TINYINT, 1, Repr::Signed, true, kDigits, kDigits, kDigits},
    {SQL_C_BIT, 1, Repr::Signed, false, kDigits, kDigits, kDigits},
    {SQL_C_USHORT, 2, Repr::Unsigned, true, kDigits, kURange, kURange},
    {SQL_C_SSHORT, 2, Repr::Signed, true, kDigits, kDigits, kDigits},
    {SQL_C_SHORT, 2, Repr::Signed, true, kDigits, kDigits, kDigits},
    {SQL_C_ULONG, 4, Repr::Unsigned, true, kDigits, kDigits, Diag::UnsignedDigitsLost},
    {SQL_C_SLONG, 4, Repr::Signed, true, kDigits, kDigits, kDigits},
    {SQL_C_LONG, 4, Repr::Signed, true, kDigits, kDigits, kDigits},
    {SQL_C_UBIGINT, 8, Repr::Unsigned, true, kDigits, kDigits, kURange},
    {SQL_C_SBIGINT, 8, Repr::Signed, true, kDigits, kDigits, kDigits},
    {SQL_C_FLOAT, 4, Repr::Float, true, kDigits, kDigits, kDigits},
    {SQL_C_DOUBLE, 8, Repr::Double, true, kDigits, kDigits, kDigits},
};

// Null for a C type without a row, which is how IsNumericCType and NumericCTypeSize recognise the
// other types.
const NumericCType* FindNumeric(int32_t c_type) {
    for (const auto& row : kNumericCTypes)
        if (row.c_type == c_type)
            return &row;
    return nullptr;
}

// An integer C value, exact.
struct Whole {
    // Tells which of the two members holds the value; ReadWhole sets the other to 0.
    bool is_unsigned;
    uint64_t u;
    int64_t s;

    // Both ends are included. An unsigned value is compared with hi alone, which relies on lo
    // never being above 0 and hi never being negative, as BoundsOf guarantees. Comparing as
    // unsigned matters: UINT64_MAX cast to signed would be -1 and would pass for TINYINT.
    bool Within(int64_t lo, int64_t hi) const {
        return is_unsigned ? u <= static_cast<uint64_t>(hi) : (s >= lo && s <= hi);
    }
    // An unsigned value above INT64_MAX would come out negative, so ConvertWhole calls this only
    // after Within has bounded such a value.
    int64_t AsSigned() const { return is_unsigned ? static_cast<int64_t>(u) : s; }
    // Integers beyond 2^53 in magnitude may be rounded: 9007199254740993 becomes 9007199254740992.
    double AsDouble() const { return is_unsigned ? static_cast<double>(u) : static_cast<double>(s); }
};

// For the integer and bit rows only; ConvertNumeric takes the floating rows out first. The row's
// size decides how many bytes are read from the application's buffer, and the read widens to 64
// bits without changing the value.
Whole ReadWhole(const NumericCType& t, const void* at) {
    if (t.repr == Repr::Unsigned) {
        switch (t.size) {
        case 1:
            return {true, Read<uint8_t>(at), 0};
        case 2:
            return {true, Read<uint16_t>(at), 0};
        case 4:
            return {true, Read<uint32_t>(at), 0};
        default:
            return {true, Read<uint64_t>(at), 0};
        }
    }
    switch (t.size) {
    case 1:
        return {false, 0, Read<int8_t>(at)};
    case 2:
        return {false, 0, Read<int16_t>(at)};
    case 4:
        return {false, 0, Read<int32_t>(at)};
    default:
        return {false, 0, Read<int64_t>(at)};
    }
}

// Sends an integer that passed its range check in the width of the target kind.
SQLRETURN SendWhole(Parameter& p, DiagQueue& diag, const SqlTypeInfo& target, int64_t v) {
    // The casts narrow without any check, so the caller must have compared the value with BoundsOf
    // the same kind.
    switch (target.kind) {
    case SqlKind::Bit:
    case SqlKind::TinyInt: {
        const auto b = static_cast<int8_t>(v);
        return SendFixed(p, diag, &b, 1);
    }
    case SqlKind::SmallInt: {
        const auto h = static_cast<int16_t>(v);
        return SendFixed(p, diag, &h, 2);
    }
    default: {
        const auto i = static_cast<int32_t>(v);
        return SendFixed(p, diag, &i, 4);
    }
    }
}

struct Bounds {
    int64_t lo, hi;
};

// Inclusive limits, shared by the integer and floating paths. All of them fit in 32 bits, so they
// are exact as doubles too.
Bounds BoundsOf(SqlKind kind) {
    switch (kind) {
    case SqlKind::Bit:
        return {0, 1};
    case SqlKind::TinyInt:
        return {-128, 127};
    case SqlKind::SmallInt:
        return {-32768, 32767};
    default:
        return {INT32_MIN, INT32_MAX};
    }
}

// BIT gives the same diagnostic for every C type; the other kinds take it from the row. An
// SQL_C_USHORT of 40000 gives UnsignedOutOfRange for SMALLINT but WholeDigitsLost for TINYINT.
Diag RangeDiag(const NumericCType& t, SqlKind kind) {
    switch (kind) {
    case SqlKind::Bit:
        return Diag::ValueOutOfRange;
    case SqlKind::TinyInt:
        return t.tinyint;
    case SqlKind::SmallInt:
        return t.smallint;
    default:
        return t.integer;
    }
}

SQLRETURN ConvertWhole(Parameter& p, DiagQueue& diag, const SqlTypeInfo& target, const NumericCType& t,
                       const Whole& w) {
    if (target.kind == SqlKind::Text) {
        // SendText receives a view into this object's buffer, so the object must outlive the call.
        NumberText text;
        return SendText(p, diag, w.is_unsigned ? text.Unsigned(w.u) : text.Signed(w.s));
    }
    // Text and DOUBLE take any 64-bit integer, so both leave before the range check.
    if (target.kind == SqlKind::Double) {
        const double d = w.AsDouble();
        return SendFixed(p, diag, &d, sizeof d);
    }
    const Bounds b = BoundsOf(target.kind);
    // The check has to come before AsSigned and the narrowing in SendWhole: an SQL_C_SLONG of 300
    // bound to TINYINT fails here, where the cast alone would send 44.
    if ((target.kind != SqlKind::Bit || t.check_bit) && !w.Within(b.lo, b.hi))
        return Fail(diag, RangeDiag(t, target.kind));
    return SendWhole(p, diag, target, w.AsSigned());
}

// A float arrives already widened to double; is_float only chooses the number of digits in its
// text.
SQLRETURN ConvertFloating(Parameter& p, DiagQueue& diag, const SqlTypeInfo& target, bool is_float, double v) {
    // Refuses NaN and the infinities for every target, text included. The casts to int64_t below
    // depend on it, as converting such a value to an integer is undefined.
    if (!std::isfinite(v))
        return Fail(diag, Diag::ValueOutOfRange);
    switch (target.kind) {
    case SqlKind::Text: {
        NumberText text;
        // Seven digits hide the noise that widening a float exposes: 0.1f reads as 0.10000000149
        // and is sent as ".1000000".
        return SendText(p, diag, text.Fixed(v, is_float ? 7 : 17));
    }
    case SqlKind::Double:
        return SendFixed(p, diag, &v, sizeof v);
    case SqlKind::Bit:
        // Negative zero equals 0.0 and is sent as 0.
        if (v == 0.0 || v == 1.0)
            return SendWhole(p, diag, target, static_cast<int64_t>(v));
        // Values strictly between 0 and 2 that are not 1 report the loss, such as 0.5 or 1.5; -0.5
        // and 2.0 are out of range.
        return Fail(diag, v < 0.0 || v >= 2.0 ? Diag::ValueOutOfRange : Diag::ValueOutOfRangeLoss);
    default: {
        const Bounds b = BoundsOf(target.kind);
        const double t = std::trunc(v);
        // A fraction is refused, never rounded away: 12.5 into INTEGER fails with the same
        // diagnostic as 40000.0 into SMALLINT. Passing this test also makes the cast below exact.
        if (t != v || t < static_cast<double>(b.lo) || t > static_cast<double>(b.hi))
            return Fail(diag, Diag::WholeDigitsLost);
        return SendWhole(p, diag, target, static_cast<int64_t>(t));
    }
    }
}

} // namespace

bool IsNumericCType(int32_t c_type) {
    return FindNumeric(c_type) != nullptr;
}

uint32_t NumericCTypeSize(int32_t c_type) {
    const NumericCType* t = FindNumeric(c_type);
    return t ? t->size : 0;
}

SQLRETURN ConvertNumeric(Parameter& p, DiagQueue& diag, const SqlTypeInfo& target) {
    // The row is dereferenced without a null test, so callers must pass only a parameter whose
    // c_type satisfies IsNumericCType.
    const NumericCType& t = *FindNumeric(p.c_type);
    if (t.repr == Repr::Float)
        return ConvertFloating(p, diag, target, true, static_cast<double>(Read<float>(p.value)));
    if (t.repr == Repr::Double)
        return ConvertFloating(p, diag, target, false, Read<double>(p.value));
    return ConvertWhole(p, diag, target, t, ReadWhole(t, p.value));
}

} // namespace vrexdrv::param
