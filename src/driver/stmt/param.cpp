// The parameter object, its value buffers, the SQL type map and the steps of a conversion that
// come before the C type's own rules: the value's length, NULL, refused pairs and native lengths.
#include "driver/stmt/param.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "driver/base/trace.h"
#include "driver/proto/wire.h"
#include "driver/stmt/param_convert.h"
#include "driver/stmt/param_values.h"

namespace vrexdrv {

namespace {

bool IsTextSqlType(int32_t sql_type) {
    return sql_type == SQL_CHAR || sql_type == SQL_VARCHAR || sql_type == SQL_LONGVARCHAR;
}

// Where the value's length comes from, as the indicator says (step 1 of a conversion).
enum class LengthFrom { Terminator, Count, Null };

// Starts as Terminator, which is also the answer for a binding without an indicator; count means
// something only with Count.
struct ValueLength {
    LengthFrom from = LengthFrom::Terminator;
    uint32_t count = 0; // for Count
};

// Reads the indicator; false with a diagnostic for the indicators no value has.
bool ReadIndicator(const Parameter& p, DiagQueue& diag, ValueLength& out) {
    if (!p.indicator)
        return true;
    const SQLLEN ind = *p.indicator;
    if (ind >= 0) {
        // Cut to INT32_MAX before the cast, so that a 64-bit indicator cannot wrap into a small
        // count.
        out = {LengthFrom::Count, static_cast<uint32_t>(std::min<SQLLEN>(ind, INT32_MAX))};
    } else if (ind == SQL_NULL_DATA) {
        out.from = LengthFrom::Null;
    } else if (ind == SQL_NTS) {
        out.from = LengthFrom::Terminator;
    } else if (p.NeedsDataAtExec()) {
        // The value is the bytes SQLPutData collected, whatever length SQL_LEN_DATA_AT_EXEC(n)
        // announced: cutting it to n would store less than was sent and report success.
        if (p.buffer_length == -1)
            out.from = LengthFrom::Terminator;
        else
            out = {LengthFrom::Count, static_cast<uint32_t>(std::max(p.buffer_length, 0))};
    } else if (ind == SQL_DEFAULT_PARAM) {
        // SQL_DEFAULT_PARAM asks for a procedure parameter's default value, hence the diagnostic
        // about procedures.
        param::Fail(diag, Diag::ProceduresNotSupported);
        return false;
    } else {
        param::Fail(diag, Diag::InvalidArgumentValue);
        return false;
    }
    return true;
}

// Date, time and timestamp C types and the kinds of SQL type no conversion reaches from them.
enum KindBit : uint32_t {
    // Each kind is 1 shifted by its SqlKind value, so a set of kinds fits one word and is tested
    // with one AND. SqlKind values must stay below 32.
    KB_BIT = 1u << static_cast<int>(param::SqlKind::Bit),
    KB_NUMBERS = KB_BIT | 1u << static_cast<int>(param::SqlKind::TinyInt) |
                 1u << static_cast<int>(param::SqlKind::SmallInt) |
                 1u << static_cast<int>(param::SqlKind::Integer) |
                 1u << static_cast<int>(param::SqlKind::Double),
    KB_DATE = 1u << static_cast<int>(param::SqlKind::Date),
    KB_TIME = 1u << static_cast<int>(param::SqlKind::Time),
    KB_TIMESTAMP = 1u << static_cast<int>(param::SqlKind::Timestamp),
};

struct RefusedPairs {
    int32_t c_type;
    uint32_t kinds;
};

// Rows come in pairs because ODBC 2 and ODBC 3 number the same structures differently. A timestamp
// may go to a date or a time, and a date to a timestamp, but not a date to a time. IsDateTimeCType
// reads the table as its list of types, so a row is needed even for a type with nothing to refuse.
constexpr RefusedPairs kRefusedFromDateTime[] = {
    {SQL_C_DATE, KB_NUMBERS | KB_TIME}, {SQL_C_TYPE_DATE, KB_NUMBERS | KB_TIME},
    {SQL_C_TIME, KB_NUMBERS | KB_DATE}, {SQL_C_TYPE_TIME, KB_NUMBERS | KB_DATE},
    {SQL_C_TIMESTAMP, KB_NUMBERS},      {SQL_C_TYPE_TIMESTAMP, KB_NUMBERS},
};

// Numeric C types share one rule and need no rows. Character, binary and default types match no
// row and give false; Convert judges them itself. For example, SQL_C_DATE to Time is refused
// because its mask holds KB_TIME, while Timestamp passes.
bool IsRefused(int32_t c_type, param::SqlKind kind) {
    const uint32_t bit = 1u << static_cast<int>(kind);
    if (param::IsNumericCType(c_type))
        return (bit & (KB_DATE | KB_TIME | KB_TIMESTAMP)) != 0;
    for (const auto& row : kRefusedFromDateTime)
        if (row.c_type == c_type)
            return (bit & row.kinds) != 0;
    return false;
}

bool IsDateTimeCType(int32_t c_type) {
    for (const auto& row : kRefusedFromDateTime)
        if (row.c_type == c_type)
            return true;
    return false;
}

} // namespace

// Types without a row in kSqlTypes that a double can stand for become SQL_DOUBLE; other types
// without a row become SQL_UNKNOWN_TYPE. Any other result is a type Convert finds in the table.
int32_t MapParameterSqlType(int32_t sql_type) {
    switch (sql_type) {
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_REAL:
    case SQL_BIGINT:
        dbg_printf('A', 2, "sqlType %d mapped to %d (DOUBLE)", sql_type, SQL_DOUBLE);
        return SQL_DOUBLE;
    default:
        return param::SqlTypeOf(sql_type).kind == param::SqlKind::None ? SQL_UNKNOWN_TYPE : sql_type;
    }
}

// An empty text gives true, so a caller that needs at least one digit must check for that itself.
bool IsDigitString(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// value and bound_value start equal and part later: value moves to collected data or null, while
// bound_value keeps the application's pointer, which serves as the SQLParamData token and is
// restored by Convert.
Parameter::Parameter(int32_t c_type_, void* value_, SQLLEN* indicator_, uint16_t number_,
                     uint32_t column_size_, int32_t parameter_type_, int16_t decimal_digits_,
                     int32_t sql_type_, int32_t buffer_length_)
    : c_type(c_type_), value(value_), indicator(indicator_), bound_value(value_), number(number_),
      column_size(column_size_), parameter_type(parameter_type_), decimal_digits(decimal_digits_),
      sql_type(sql_type_), buffer_length(buffer_length_) {}

Parameter::~Parameter() = default;

// Takes a new binding on the same object. What the old one owned goes first, while the flags still
// tell whether there is a buffer to free. kNullValue is left alone, since Convert sets it anew.
void Parameter::Rebind(int32_t c_type_, void* value_, SQLLEN* indicator_, uint16_t number_,
                       uint32_t column_size_, int32_t parameter_type_, int16_t decimal_digits_,
                       int32_t sql_type_, int32_t buffer_length_) {
    wire_value.reset();
    wire_length = 0;
    DropOwned();
    c_type = c_type_;
    value = value_;
    bound_value = value_;
    indicator = indicator_;
    number = number_;
    column_size = column_size_;
    parameter_type = parameter_type_;
    decimal_digits = decimal_digits_;
    sql_type = sql_type_;
    buffer_length = buffer_length_;
}

// Leaves value as it is, possibly pointing at the freed buffer, so a caller must assign value
// right after, as Rebind and ResetData do.
void Parameter::DropOwned() {
    if (flags & kOwnsBuffer) {
        owned_.reset();
        flags &= ~kOwnsBuffer;
    }
}

void Parameter::SetNullValue() {
    wire_value.reset();
    wire_length = 0;
    flags |= kNullValue;
}

// On success the parameter still counts as NULL: the caller fills the bytes and then clears
// kNullValue. A failed allocation therefore leaves a plain NULL and no stale bytes.
int Parameter::AllocValue(DiagQueue& diag, uint32_t n) {
    SetNullValue();
    wire_value = alloc_array<uint8_t>(n);
    if (!wire_value) {
        VREX_POST_DIAG(diag, SQL_ERROR, Diag::MemoryAllocation);
        return 0;
    }
    wire_length = n;
    return 1;
}

// With n of 0 the result is an empty value, not NULL, because the flag is cleared all the same.
int Parameter::SetBinaryValue(DiagQueue& diag, uint32_t n, const void* bytes) {
    if (!AllocValue(diag, n))
        return 0;
    if (n)
        std::memcpy(wire_value.get(), bytes, n);
    flags &= ~kNullValue;
    return 1;
}

// The NUL is part of the wire length: "abc" has n = 3, wire_length 4 and a zero at index 3. The
// source need not be terminated.
int Parameter::SetStringValue(DiagQueue& diag, uint32_t n, const char* characters) {
    if (!AllocValue(diag, n + 1))
        return 0;
    if (n)
        std::memcpy(wire_value.get(), characters, n);
    wire_value[n] = 0;
    flags &= ~kNullValue;
    return 1;
}

// A null pointer makes the next Convert of a data-at-execution parameter send NULL unless
// SQLPutData supplies something first.
void Parameter::ResetData(void* pointer) {
    DropOwned();
    value = pointer;
}

// Adds one piece to the owned buffer: 1 when kept, 0 when memory or the 32-bit range runs out, -1
// for a negative length other than SQL_NTS.
int Parameter::AppendData(const void* bytes, SQLLEN length) {
    // Before the first piece, value and buffer_length describe the application's binding, not
    // collected bytes, so counting starts again from zero.
    if (!(flags & kOwnsBuffer)) {
        value = nullptr;
        buffer_length = 0;
    }
    if (length == SQL_NTS)
        length = bytes ? static_cast<SQLLEN>(std::strlen(static_cast<const char*>(bytes))) : 0;
    if (length < 0)
        return -1;
    // Added in 64 bits so that the limit is tested before anything can overflow. After 3 bytes, a
    // piece of 4 makes 7: 8 bytes are allocated, index 7 is the zero and buffer_length becomes 7.
    const int64_t collected = std::max(buffer_length, 0);
    if (collected + length > INT32_MAX)
        return 0;
    // One byte more than collected, always zero, so a collected text is terminated.
    auto grown = alloc_array<uint8_t>(static_cast<size_t>(collected + length + 1));
    if (!grown)
        return 0;
    if (collected)
        std::memcpy(grown.get(), owned_.get(), static_cast<size_t>(collected));
    if (length)
        std::memcpy(grown.get() + collected, bytes, static_cast<size_t>(length));
    grown[collected + length] = 0;
    // Replaced only once the new buffer is complete, so a failed allocation keeps the earlier
    // pieces. The move frees the old buffer, and value must follow to the new one. A piece of
    // length 0 also gets here, which makes an empty value distinct from NULL.
    owned_ = std::move(grown);
    flags |= kOwnsBuffer;
    value = owned_.get();
    buffer_length = static_cast<int32_t>(collected + length);
    return 1;
}

// Resetting first makes a repeated SQLPutData replace the value instead of lengthening it. The
// size comes from the type; the length the application passed plays no part.
int Parameter::CopyFixedData(const void* bytes) {
    ResetData(nullptr);
    return AppendData(bytes, static_cast<SQLLEN>(FixedDataSize())) == 1 ? 1 : 0;
}

bool Parameter::AppendsData() const {
    return c_type == SQL_C_CHAR || c_type == SQL_C_BINARY ||
           (c_type == SQL_C_DEFAULT && IsTextSqlType(sql_type));
}

// SQL_LEN_DATA_AT_EXEC(n) is stored as -100 - n, so an indicator of -110 gives 10.
// SQL_DATA_AT_EXEC (-2) announces nothing and gives -1, as do types other than SQL_LONGVARCHAR.
// The clamp keeps the result within 32 bits.
int64_t Parameter::AnnouncedLongLength() const {
    if (!indicator || *indicator > SQL_LEN_DATA_AT_EXEC_OFFSET || sql_type != SQL_LONGVARCHAR ||
        !AppendsData())
        return -1;
    const int64_t clamped = std::max<int64_t>(*indicator, INT32_MIN);
    return SQL_LEN_DATA_AT_EXEC_OFFSET - clamped;
}

// Only an owned buffer counts, since otherwise buffer_length is the binding's size. With 10
// announced, pieces of 6 and 5 bytes exceed it at the second piece.
bool Parameter::ExceedsAnnouncedLength() const {
    const int64_t announced = AnnouncedLongLength();
    return announced >= 0 && (flags & kOwnsBuffer) && buffer_length > announced;
}

uint32_t Parameter::FixedDataSize() const {
    switch (c_type) {
    case SQL_C_CHAR:
    case SQL_C_BINARY:
        return 0;
    case SQL_C_DEFAULT:
        return param::SqlTypeOf(sql_type).width;
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE:
        return sizeof(DateValue);
    case SQL_C_TIME:
    case SQL_C_TYPE_TIME:
        return sizeof(TimeValue);
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP:
        return sizeof(TimestampValue);
    default:
        return param::NumericCTypeSize(c_type);
    }
}

// Turns the bound or collected value into wire_value, wire_length and the NULL flag, which
// AppendParameter then copies into the message. The checks run from the cheapest question, whether
// there is a value, to the rules of the type pair.
SQLRETURN Parameter::Convert(DiagQueue& diag, const NativeLengths& native_lengths) {
    // A failed conversion leaves no value of an earlier one behind.
    SetNullValue();
    // A value not supplied at execution is read from the application's buffer at every execution:
    // a NULL indicator, or data supplied at an earlier execution, leaves the binding as it was.
    if (!NeedsDataAtExec())
        ResetData(bound_value);
    ValueLength length;
    if (!ReadIndicator(*this, diag, length))
        return SQL_ERROR;
    // Success with kNullValue still set is how a NULL is sent. It comes before the type checks, so
    // a NULL passes even for a pair that is refused with a value.
    if (length.from == LengthFrom::Null || !value)
        return SQL_SUCCESS;
    if (ExceedsAnnouncedLength())
        return param::Fail(diag, Diag::LongDataExceedsLength);
    const param::SqlTypeInfo& target = param::SqlTypeOf(sql_type);
    if (target.kind == param::SqlKind::None || IsRefused(c_type, target.kind))
        return param::Fail(diag, Diag::ConversionNotSupported);
    // A native length other than the layout's width would make the server read another value
    // than the one sent: refused rather than cut or padded.
    if (target.native_index >= 0 && native_lengths[target.native_index] != static_cast<int16_t>(target.width))
        return param::Fail(diag, Diag::ConversionNotSupported);

    // Numbers and date structures have a size fixed by their C type, so the length read above is
    // not used for them.
    if (param::IsNumericCType(c_type))
        return param::ConvertNumeric(*this, diag, target);
    if (IsDateTimeCType(c_type))
        return param::ConvertDateTime(*this, diag, target, c_type);
    if (c_type != SQL_C_CHAR && c_type != SQL_C_BINARY && c_type != SQL_C_DEFAULT)
        return param::Fail(diag, Diag::ConversionNotSupported);

    const char* chars = static_cast<const char*>(value);
    uint32_t n = length.count;
    // False only for the default C type of a non-text column: those bytes are a number or a
    // structure, and looking for a terminator in them would be meaningless.
    const bool variable = c_type != SQL_C_DEFAULT || target.kind == param::SqlKind::Text;
    if (variable && length.from == LengthFrom::Terminator) {
        // A collected buffer is bounded by its count (and terminated); the application's text by
        // its terminator, as the indicator promised.
        n = (flags & kOwnsBuffer) ? static_cast<uint32_t>(strnlen(chars, static_cast<size_t>(buffer_length)))
                                  : static_cast<uint32_t>(std::min<size_t>(std::strlen(chars), INT32_MAX));
    }
    // Comes before the text target because characters may go to any kind of column, and
    // ConvertChar decides by target.
    if (c_type == SQL_C_CHAR)
        return param::ConvertChar(*this, diag, target, std::string_view(chars, n));
    if (target.kind == param::SqlKind::Text)
        return param::SendText(*this, diag, std::string_view(chars, n));
    // Binary data is taken as the column's own layout, so its size must match exactly: SQL_INTEGER
    // takes 4 bytes, and 3 are refused.
    if (c_type == SQL_C_BINARY && n != target.width)
        return param::Fail(diag, Diag::BinaryLengthMismatch);
    // The default C type of a date or time SQL type is its structure, checked as when named.
    if (c_type == SQL_C_DEFAULT && target.kind == param::SqlKind::Date)
        return param::ConvertDateTime(*this, diag, target, SQL_C_TYPE_DATE);
    if (c_type == SQL_C_DEFAULT && target.kind == param::SqlKind::Time)
        return param::ConvertDateTime(*this, diag, target, SQL_C_TYPE_TIME);
    if (c_type == SQL_C_DEFAULT && target.kind == param::SqlKind::Timestamp)
        return param::ConvertDateTime(*this, diag, target, SQL_C_TYPE_TIMESTAMP);
    // What remains is binary of the exact width, or a default-typed bit, integer or double; both
    // are sent byte for byte.
    return param::SendFixed(*this, diag, value, target.width);
}

namespace param {

namespace {

// Each row holds the SQL type, its kind, its width in bytes and its index into the native lengths.
// Text has no fixed width, and its -1 makes Convert skip the native length check. SQL_FLOAT and
// SQL_DOUBLE share a kind but are checked against separate native lengths.
constexpr SqlTypeInfo kSqlTypes[] = {
    {SQL_CHAR, SqlKind::Text, 0, -1},
    {SQL_VARCHAR, SqlKind::Text, 0, -1},
    {SQL_LONGVARCHAR, SqlKind::Text, 0, -1},
    {SQL_BIT, SqlKind::Bit, 1, NL_BIT},
    {SQL_TINYINT, SqlKind::TinyInt, 1, NL_TINYINT},
    {SQL_SMALLINT, SqlKind::SmallInt, 2, NL_SMALLINT},
    {SQL_INTEGER, SqlKind::Integer, 4, NL_INTEGER},
    {SQL_FLOAT, SqlKind::Double, 8, NL_FLOAT},
    {SQL_DOUBLE, SqlKind::Double, 8, NL_DOUBLE},
    {SQL_DATE, SqlKind::Date, sizeof(DateValue), NL_DATE},
    {SQL_TYPE_DATE, SqlKind::Date, sizeof(DateValue), NL_DATE},
    {SQL_TIME, SqlKind::Time, sizeof(TimeValue), NL_TIME},
    {SQL_TYPE_TIME, SqlKind::Time, sizeof(TimeValue), NL_TIME},
    {SQL_TIMESTAMP, SqlKind::Timestamp, sizeof(TimestampValue), NL_TIMESTAMP},
    {SQL_TYPE_TIMESTAMP, SqlKind::Timestamp, sizeof(TimestampValue), NL_TIMESTAMP},
};
constexpr SqlTypeInfo kNoSqlType = {0, SqlKind::None, 0, -1};

} // namespace

// An unknown type yields the kNoSqlType row, so callers test kind for None rather than a pointer.
// The reference is to a constant table and stays valid.
const SqlTypeInfo& SqlTypeOf(int32_t sql_type) {
    for (const auto& row : kSqlTypes)
        if (row.sql_type == sql_type)
            return row;
    return kNoSqlType;
}

// width bytes must be readable at bytes. A failure has already posted its diagnostic in
// AllocValue, so none is added here.
SQLRETURN SendFixed(Parameter& p, DiagQueue& diag, const void* bytes, uint32_t width) {
    return p.SetBinaryValue(diag, width, bytes) ? SQL_SUCCESS : SQL_ERROR;
}

SQLRETURN SendText(Parameter& p, DiagQueue& diag, std::string_view text) {
    return p.SetStringValue(diag, static_cast<uint32_t>(text.size()), text.data()) ? SQL_SUCCESS : SQL_ERROR;
}

SQLRETURN Fail(DiagQueue& diag, Diag id) {
    return VREX_POST_DIAG(diag, SQL_ERROR, id);
}

} // namespace param

} // namespace vrexdrv
