// The value base (title, buffers, type classes) and the result column's set-up and row cycle.

#include "report/odbc/value.h"

#include <cstdio>
#include <cstring>

#include "report/format/format_core.h"
#include "report/odbc/session.h"
#include "report/odbc/value_types.h"
#include "report/util/debug.h"
#include "report/util/panic.h"

namespace rpt {
namespace {

// A text column's buffer is its column size plus the NUL, up to this size: a larger value is
// cut by the driver (a fetch warning) rather than letting a peer's column size decide how much
// memory one column takes.
constexpr int kMaxTextBuffer = 1 << 20;

struct SqlTypeEntry {
    int sql_type;
    const char* trace_name;
    int val_type; // 0: the SQL type's own code
    int val_size; // 0: precision + 1
};

// Both the older and the newer date, time and timestamp codes are listed because a driver may
// report either; each is bound under the code it came with. Fixed sizes must match the binding
// type exactly or NewValueBuffer panics. The small integers share the 4-byte binding, so readers
// meet one integer width.
constexpr SqlTypeEntry kSqlTypes[] = {
    {SQL_CHAR, "SQL_CHAR", SQL_C_CHAR, 0},
    {SQL_VARCHAR, "SQL_VARCHAR", SQL_C_CHAR, 0},
    {SQL_LONGVARCHAR, "SQL_LONGVARCHAR", SQL_C_CHAR, 0},
    {SQL_NUMERIC, "SQL_NUMERIC", SQL_C_DOUBLE, 8},
    {SQL_FLOAT, "SQL_FLOAT", SQL_C_DOUBLE, 8},
    {SQL_REAL, "SQL_REAL", SQL_C_DOUBLE, 8},
    {SQL_DOUBLE, "SQL_DOUBLE", SQL_C_DOUBLE, 8},
    {SQL_INTEGER, "SQL_INTEGER", SQL_C_LONG, 4},
    {SQL_SMALLINT, "SQL_SMALLINT", SQL_C_LONG, 4},
    {SQL_TINYINT, "SQL_TINYINT", SQL_C_LONG, 4},
    {SQL_DATE, "SQL_DATE", 0, 6},
    {SQL_TYPE_DATE, "SQL_DATE", 0, 6},
    {SQL_TIME, "SQL_TIME", 0, 6},
    {SQL_TYPE_TIME, "SQL_TIME", 0, 6},
    {SQL_TIMESTAMP, "SQL_TIMESTAMP", 0, 16},
    {SQL_TYPE_TIMESTAMP, "SQL_TIMESTAMP", 0, 16},
};

const SqlTypeEntry* find_sql_type(int sql_type) {
    for (const SqlTypeEntry& e : kSqlTypes)
        if (e.sql_type == sql_type)
            return &e;
    return nullptr;
}

} // namespace

DbValue::~DbValue() = default;

// The format is only forgotten, not freed: it belongs to the session's or the statement's format
// vector.
void DbValue::Clear() {
    title_.clear();
    has_title_ = false;
    title_len_ = 0;
    fmt_ = nullptr;
}

// Null and empty titles stay apart: Title answers null for the first and "" for the second, while
// the length is 0 for both.
void DbValue::SetTitleText(const char* title) {
    has_title_ = title != nullptr;
    title_ = title ? title : "";
    title_len_ = static_cast<int>(title_.size());
}

// Text may have any size from the minimum up, but other types must match exactly, since the driver
// writes a whole fixed-size value without regard to the buffer length it was given.
void DbValue::NewValueBuffer(ValueBuffer* out) const {
    int size = ValSize();
    int need = value_type_size(ValType());
    if (ValType() == SQL_C_CHAR ? size < need : size != need)
        panic("invalid data type", __FILE__, __LINE__);
    *out = std::make_unique<unsigned char[]>(static_cast<size_t>(size));
}

int DbValue::IsDateTime() const {
    return value_type_class(ValType()) == ValueClass::DateTime ? 1 : 0;
}

int DbValue::IsNumeric() const {
    return value_type_class(ValType()) == ValueClass::Numeric ? 1 : 0;
}

int DbValue::IsText() const {
    return value_type_class(ValType()) == ValueClass::Text ? 1 : 0;
}

// Frees the buffers whose addresses SQLBindCol was given, so the column must be bound again or
// unbound before the next fetch. The use flags go too, which is why they can only be added after
// Setup.
void DbColumn::Clear() {
    DbValue::Clear();
    ident_.clear();
    sql_type_ = precision_ = scale_ = nullable_ = disp_width_ = 0;
    val_.reset();
    prev_.reset();
    prev_null_ = false;
    val_type_ = val_size_ = 0;
    ind_ = SQL_NULL_DATA;
    repeated_ = shown_ = use_ = 0;
}

int DbColumn::Setup(DbSession& session, const char* ident, const char* title, int sql_type, int precision,
                    int scale, int nullable) {
    RPT_ASSERT(ident != nullptr && title != nullptr);
    const SqlTypeEntry* entry = find_sql_type(sql_type);
    if (debug_enabled('O', 3)) {
        debug_print('O', 3, "DbColumn::Setup [%s] title=\"%s\"", ident, title);
        char unknown[32];
        if (entry == nullptr)
            std::snprintf(unknown, sizeof unknown, "unknown(%d)", sql_type);
        debug_print('O', 3, " type=%s, precision=%d, scale=%d, nullable=%d",
                    entry ? entry->trace_name : unknown, precision, scale, nullable);
    }
    // Clearing comes before the type check, so a column of an unknown type is left empty rather
    // than with its former state.
    Clear();
    if (entry == nullptr) {
        session.Err().ErrInvalidDataType(__FILE__, __LINE__);
        return -1;
    }
    val_type_ = entry->val_type != 0 ? entry->val_type : sql_type;
    if (entry->val_size != 0) {
        val_size_ = entry->val_size;
    } else {
        int text = precision < 0 ? 0 : precision;
        // A precision of 10 gives 11 bytes; 1048576 or more gives 1048576. Comparing before adding
        // keeps the largest int from overflowing.
        val_size_ = text < kMaxTextBuffer ? text + 1 : kMaxTextBuffer;
    }
    ident_ = ident;
    SetTitleText(title);
    sql_type_ = sql_type;
    precision_ = precision;
    scale_ = scale;
    nullable_ = nullable;
    // Not NULL until the driver stores a real indicator.
    ind_ = val_size_;
    if (precision > disp_width_)
        disp_width_ = precision;
    return 0;
}

// Runs once after each Setup, which leaves both buffers null. Each column gets a previous buffer
// here because the break flags may not be known yet; InitPrev drops the ones not needed.
void DbColumn::AllocValues() {
    RPT_ASSERT(val_ == nullptr && prev_ == nullptr);
    NewValueBuffer(&val_);
    NewValueBuffer(&prev_);
}

void DbColumn::InitPrev() {
    Format* fmt = Fmt();
    if ((fmt != nullptr && fmt->suppress != SUPPRESS_NONE) || (use_ & COL_USE_BREAK) != 0) {
        RPT_ASSERT(prev_ != nullptr);
        std::memset(prev_.get(), 0, static_cast<size_t>(val_size_));
        prev_null_ = false;
        // No row has been read yet, so this makes the SavePrev that follows in Fetch leave the
        // zero-filled buffer alone.
        repeated_ = 1;
    } else {
        // From here on the null buffer makes SavePrev do nothing and Changed answer 0.
        FreeValueBuffer(&prev_);
    }
}

void DbColumn::SavePrev() {
    // A repeated value already equals the previous one, so the copy can be skipped.
    if (prev_ == nullptr || repeated_ != 0)
        return;
    prev_null_ = IsNull();
    if (prev_null_)
        std::memset(prev_.get(), 0, static_cast<size_t>(val_size_));
    else
        std::memcpy(prev_.get(), val_.get(), static_cast<size_t>(val_size_));
}

// Comparing the whole buffer works for text despite leftover bytes: if "abcdef" is followed by
// "abc" twice, the tail "ef" stays in the current buffer and was also copied to the previous one,
// so the two rows compare equal.
int DbColumn::Changed() {
    bool null = IsNull();
    // The driver leaves the buffer as it was for a NULL, so the old value is wiped to let two
    // NULLs in a row compare equal.
    if (null)
        std::memset(val_.get(), 0, static_cast<size_t>(val_size_));
    if (prev_ == nullptr) {
        repeated_ = 0;
        return 0;
    }
    // NULL and zero bytes are different values: a group of NULLs and a group of zeros (or of
    // empty texts) break apart, and a NULL after a 0 is not hidden as a repeat.
    bool equal =
        null == prev_null_ && std::memcmp(val_.get(), prev_.get(), static_cast<size_t>(val_size_)) == 0;
    repeated_ = equal ? 1 : 0;
    return equal ? 0 : 1;
}

} // namespace rpt
