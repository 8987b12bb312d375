// Column attributes: one constant table of the fields the driver answers, each with its ODBC name
// and where its answer comes from; SQLColAttributes and SQLColAttribute deliver the answer.
#include <sqlext.h>

#include "driver/base/odbc_level.h"
#include "driver/base/trace.h"
#include "driver/stmt/c_types.h"
#include "driver/stmt/enter.h"
#include "driver/stmt/stmt_entry.h"

namespace vrexdrv {

namespace {

// Answers one attribute of one result column. ApiColAttribute calls Statement::ColAttributes,
// which finds the field's row in kFields; the row's Answer then selects a text or a number from
// the column and its descriptor, and ApiColAttribute copies it to the matching application output.
// The order of the enumerators matters: ColAttributes takes everything up to Empty as a text, so a
// new text answer must go before Empty and a new number after it.
enum class Answer {
    Name,
    TypeName,
    TableName,
    Owner,
    Empty, // the texts above; the numbers below
    Type,
    DescType,
    Length,
    OctetLength,
    Precision,
    Scale,
    DisplaySize,
    Nullable,
    Unsigned,
    Zero,
    Updatable,
    CaseSensitive,
    Searchable,
    Radix,
};

// Pairs a field code with its answer; the name is used only in trace lines.
struct FieldRow {
    uint16_t field;
    const char* name;
    Answer answer;
};

// Fields of both ODBC generations sit side by side and may share an answer. The two length fields
// differ on purpose: SQL_COLUMN_LENGTH is answered in octets like SQL_DESC_OCTET_LENGTH, while
// SQL_DESC_LENGTH is not.
constexpr FieldRow kFields[] = {
    {SQL_COLUMN_NAME, "SQL_COLUMN_NAME", Answer::Name},
    {SQL_COLUMN_LABEL, "SQL_COLUMN_LABEL", Answer::Name},
    {SQL_DESC_BASE_COLUMN_NAME, "SQL_DESC_BASE_COLUMN_NAME", Answer::Name},
    {SQL_DESC_NAME, "SQL_DESC_NAME", Answer::Name},
    {SQL_COLUMN_TYPE, "SQL_COLUMN_TYPE", Answer::Type},
    {SQL_DESC_TYPE, "SQL_DESC_TYPE", Answer::DescType},
    {SQL_COLUMN_LENGTH, "SQL_COLUMN_LENGTH", Answer::OctetLength},
    {SQL_DESC_LENGTH, "SQL_DESC_LENGTH", Answer::Length},
    {SQL_DESC_OCTET_LENGTH, "SQL_DESC_OCTET_LENGTH", Answer::OctetLength},
    {SQL_COLUMN_PRECISION, "SQL_COLUMN_PRECISION", Answer::Precision},
    {SQL_DESC_PRECISION, "SQL_DESC_PRECISION", Answer::Precision},
    {SQL_COLUMN_SCALE, "SQL_COLUMN_SCALE", Answer::Scale},
    {SQL_DESC_SCALE, "SQL_DESC_SCALE", Answer::Scale},
    {SQL_COLUMN_DISPLAY_SIZE, "SQL_COLUMN_DISPLAY_SIZE", Answer::DisplaySize},
    {SQL_COLUMN_NULLABLE, "SQL_COLUMN_NULLABLE", Answer::Nullable},
    {SQL_DESC_NULLABLE, "SQL_DESC_NULLABLE", Answer::Nullable},
    {SQL_COLUMN_UNSIGNED, "SQL_COLUMN_UNSIGNED", Answer::Unsigned},
    {SQL_COLUMN_MONEY, "SQL_COLUMN_MONEY", Answer::Zero},
    {SQL_COLUMN_UPDATABLE, "SQL_COLUMN_UPDATABLE", Answer::Updatable},
    {SQL_COLUMN_AUTO_INCREMENT, "SQL_COLUMN_AUTO_INCREMENT", Answer::Zero},
    {SQL_COLUMN_CASE_SENSITIVE, "SQL_COLUMN_CASE_SENSITIVE", Answer::CaseSensitive},
    {SQL_COLUMN_SEARCHABLE, "SQL_COLUMN_SEARCHABLE", Answer::Searchable},
    {SQL_COLUMN_TYPE_NAME, "SQL_COLUMN_TYPE_NAME", Answer::TypeName},
    {SQL_COLUMN_TABLE_NAME, "SQL_COLUMN_TABLE_NAME", Answer::TableName},
    {SQL_DESC_BASE_TABLE_NAME, "SQL_DESC_BASE_TABLE_NAME", Answer::TableName},
    {SQL_COLUMN_OWNER_NAME, "SQL_COLUMN_OWNER_NAME", Answer::Owner},
    {SQL_COLUMN_QUALIFIER_NAME, "SQL_COLUMN_QUALIFIER_NAME", Answer::Empty},
    {SQL_DESC_LITERAL_PREFIX, "SQL_DESC_LITERAL_PREFIX", Answer::Empty},
    {SQL_DESC_LITERAL_SUFFIX, "SQL_DESC_LITERAL_SUFFIX", Answer::Empty},
    {SQL_DESC_LOCAL_TYPE_NAME, "SQL_DESC_LOCAL_TYPE_NAME", Answer::Empty},
    {SQL_DESC_NUM_PREC_RADIX, "SQL_DESC_NUM_PREC_RADIX", Answer::Radix},
    {SQL_DESC_UNNAMED, "SQL_DESC_UNNAMED", Answer::Zero},
};

struct TypeNameRow {
    int32_t type;
    const char* name;
};

// Both the older and the newer date and time codes are listed, since a descriptor's type is looked
// up as it stands. DECIMAL is reported under the name NUMERIC.
constexpr TypeNameRow kTypeNames[] = {
    {SQL_CHAR, "CHAR"},
    {SQL_NUMERIC, "NUMERIC"},
    {SQL_DECIMAL, "NUMERIC"},
    {SQL_INTEGER, "INTEGER"},
    {SQL_SMALLINT, "SMALLINT"},
    {SQL_FLOAT, "FLOAT"},
    {SQL_REAL, "REAL"},
    {SQL_DOUBLE, "DOUBLE"},
    {SQL_DATE, "DATE"},
    {SQL_TYPE_DATE, "DATE"},
    {SQL_TIME, "TIME"},
    {SQL_TYPE_TIME, "TIME"},
    {SQL_TIMESTAMP, "TIMESTAMP"},
    {SQL_TYPE_TIMESTAMP, "TIMESTAMP"},
    {SQL_VARCHAR, "VARCHAR"},
    {SQL_BIT, "BIT"},
    {SQL_TINYINT, "TINYINT"},
    {SQL_BIGINT, "BIGINT"},
    {SQL_LONGVARBINARY, "LONGVARBINARY"},
    {SQL_VARBINARY, "VARBINARY"},
    {SQL_BINARY, "BINARY"},
    {SQL_LONGVARCHAR, "LONGVARCHAR"},
};

// The types whose length is taken from the descriptor's column size and which are reported as case
// sensitive.
bool is_text_type(int32_t type) {
    return type == SQL_CHAR || type == SQL_VARCHAR || type == SQL_LONGVARCHAR;
}

// SQL_COLUMN_UNSIGNED: 1 or 0, or -1 for a type the driver does not know.
int32_t unsigned_of(int32_t type) {
    // Numbers are settled first and count as signed, TINYINT included, so the switch below lists
    // only the types that hold no number.
    if (IsNumberSqlType(type))
        return 0;
    switch (type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_DATE:
    case SQL_TIME:
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TYPE_TIMESTAMP:
    case SQL_BIT:
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return 1;
    default:
        return -1;
    }
}

// The bytes a date, time or timestamp value takes in the structure its default C type writes (the
// column's own length is the server's storage of it, which is no size an application can give a
// buffer); 0 for any other type.
int32_t datetime_octets(int32_t type) {
    switch (type) {
    case SQL_DATE:
    case SQL_TYPE_DATE:
        return sizeof(SQL_DATE_STRUCT);
    case SQL_TIME:
    case SQL_TYPE_TIME:
        return sizeof(SQL_TIME_STRUCT);
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
        return sizeof(SQL_TIMESTAMP_STRUCT);
    default:
        return 0;
    }
}

// Maps the older date and time codes to the newer ones, for example SQL_DATE to SQL_TYPE_DATE;
// other types pass through unchanged.
int32_t desc_type(int32_t type) {
    switch (type) {
    case SQL_DATE:
        return SQL_TYPE_DATE;
    case SQL_TIME:
        return SQL_TYPE_TIME;
    case SQL_TIMESTAMP:
        return SQL_TYPE_TIMESTAMP;
    default:
        return type;
    }
}

// Gives an empty text, not null, for a type missing from the table, so asking for its name still
// succeeds.
const char* type_name(int32_t type) {
    for (const TypeNameRow& row : kTypeNames)
        if (row.type == type)
            return row.name;
    return "";
}

} // namespace

// Returns 0 when answered, otherwise the result of posting a diagnostic. On success is_text tells
// which output was filled: text when true, value when false.
int32_t Statement::ColAttributes(uint16_t number, uint16_t field, String& text, int32_t& value,
                                 bool& is_text) {
    // Comes before the count fields, so a statement without a result gives an error for them too,
    // not a count of 0.
    if (result_columns.Count() == 0)
        return VREX_POST_DIAG(*this, SQL_ERROR, Diag::ResultSetDoesNotExist);
    is_text = false;
    // The count belongs to the whole result, so it is answered before the column lookup and the
    // column number is ignored.
    if (field == SQL_COLUMN_COUNT || field == SQL_DESC_COUNT) {
        value = result_columns.Count();
        return 0;
    }
    ResultColumn* column = ColumnAt(number);
    if (!column)
        return VREX_POST_DIAG(*this, SQL_ERROR, Diag::ColumnNumberOutOfRange);
    // The search runs on after a match, so if a code were listed twice the later row would win.
    const FieldRow* row = nullptr;
    for (const FieldRow& candidate : kFields)
        if (candidate.field == field)
            row = &candidate;
    if (!row) {
        dbg_printf('A', 2, "Statement::ColAttributes: type #%u not handled", field);
        return VREX_POST_DIAG(*this, SQL_ERROR, Diag::ColumnAttributeNotSupported);
    }
    const ResultElementDescriptor& d = *column->descriptor;
    const int32_t type = d.sqlType;
    // Relies on the enumerator order: Name to Empty are texts, Type and later are numbers.
    is_text = row->answer <= Answer::Empty;
    if (is_text) {
        // Answer::Empty matches no branch below and keeps this empty text.
        const char* answer = "";
        if (row->answer == Answer::Name)
            answer = d.columnName.Buffer();
        else if (row->answer == Answer::TypeName)
            answer = type_name(type);
        else if (row->answer == Answer::TableName)
            answer = d.tableName.Buffer();
        else if (row->answer == Answer::Owner)
            answer = d.tableOwner.Buffer();
        // A String may have a null buffer, which is passed on as an empty text.
        if (!text.SetString(answer ? answer : ""))
            return PostMemoryError(__FILE__, __LINE__);
        dbg_printf('A', 3, "Statement::ColAttributes: %s='%s'", row->name,
                   text.Buffer() ? text.Buffer() : "");
        return 0;
    }
    switch (row->answer) {
    case Answer::Type:
        value = type;
        break;
    case Answer::DescType:
        // Whether the newer date and time codes are reported depends on the driver's ODBC level;
        // otherwise the type goes out as the descriptor has it.
        value = kLevel.desc_type_datetime_codes ? desc_type(type) : type;
        break;
    case Answer::OctetLength:
        // A timestamp stops here with the size of SQL_TIMESTAMP_STRUCT, 16 bytes. A type that is
        // no date or time gets 0 and falls through to the ordinary length, so for an INTEGER the
        // octet length and the length are the same.
        value = datetime_octets(type);
        if (value != 0)
            break;
        [[fallthrough]];
    case Answer::Length:
        // Text columns report the size from the descriptor, other types the length kept on the
        // result column.
        value = static_cast<int32_t>(is_text_type(type) ? d.ColumnSize() : column->length);
        break;
    case Answer::Precision:
        value = static_cast<int32_t>(d.ColumnSize());
        break;
    case Answer::Scale:
        value = d.scale;
        break;
    case Answer::DisplaySize:
        value = column->DisplaySize();
        break;
    case Answer::Nullable:
        value = d.nullability;
        break;
    case Answer::Unsigned:
        // -1 marks a type unsigned_of does not know; it becomes an error and does not reach the
        // application as a number.
        value = unsigned_of(type);
        if (value < 0)
            return VREX_POST_DIAG(*this, SQL_ERROR, Diag::InvalidConversionRequested);
        break;
    case Answer::Updatable:
        value = d.updatable ? 1 : 0;
        break;
    case Answer::CaseSensitive:
        value = is_text_type(type) ? 1 : 0;
        break;
    case Answer::Searchable:
        value = SQL_SEARCHABLE;
        break;
    case Answer::Radix:
        // Given for every column, whether or not its type is numeric.
        value = 10;
        break;
    // Answer::Zero ends up here, and so would a number answer added to the enumeration without a
    // case of its own.
    default:
        value = 0;
        break;
    }
    dbg_printf('A', 3, "Statement::ColAttributes: %s=%ld", row->name, static_cast<long>(value));
    return 0;
}

// Delivers either kind of answer: a number goes to numeric and leaves the text outputs untouched,
// a text goes to text_buffer and text_length and leaves numeric untouched.
SQLRETURN ApiColAttribute(SQLHSTMT statement, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text_buffer,
                          SQLSMALLINT buffer_length, SQLSMALLINT* text_length, SQLLEN* numeric) {
    auto stmt = EnterStatement(statement);
    if (!stmt)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    String text;
    int32_t value = 0;
    bool is_text = false;
    if (stmt->ColAttributes(column, field, text, value, is_text) != 0)
        return TraceReturnCode(SQL_ERROR);
    // Decided before the buffer length is checked, so a negative length does no harm when the
    // field is a number. A null numeric is accepted and the value dropped.
    if (!is_text) {
        if (numeric)
            *numeric = value;
        return TraceReturnCode(SQL_SUCCESS);
    }
    if (buffer_length < 0)
        return TraceReturnCode(VREX_POST_DIAG(*stmt, SQL_ERROR, Diag::InvalidBufferLength));
    // Reports the full length, not the copied one, so the application can size a second call. A
    // text of 10 characters with a buffer of 5 reports 10, copies 4 and a NUL, and returns
    // SQL_SUCCESS_WITH_INFO.
    if (text_length)
        *text_length = static_cast<SQLSMALLINT>(text.Length());
    // The result is not used, because CopyCut returns false when there is no buffer; the
    // comparison below decides on truncation instead.
    CopyCut(text, static_cast<char*>(text_buffer), buffer_length);
    // A text that does not fit is reported also when no buffer was given.
    if (text.Length() >= static_cast<uint32_t>(buffer_length))
        return TraceReturnCode(VREX_POST_DIAG(*stmt, SQL_SUCCESS_WITH_INFO, Diag::DataTruncated));
    return TraceReturnCode(SQL_SUCCESS);
}

// Adds only its own trace line; kFields covers the field codes of both calls, so one
// implementation serves them.
SQLRETURN ApiColAttributes(SQLHSTMT statement, SQLUSMALLINT column, SQLUSMALLINT field,
                           SQLPOINTER text_buffer, SQLSMALLINT buffer_length, SQLSMALLINT* text_length,
                           SQLLEN* numeric) {
    dbg_printf('A', 2, "SQLColAttributes: hstmt=%p, icol=%u, fDescType=%u", statement, column, field);
    return ApiColAttribute(statement, column, field, text_buffer, buffer_length, text_length, numeric);
}

} // namespace vrexdrv
