// The value-name tables of the enumerated elements (see values.h).
#include "odbcproto/values.h"

#include "odbcproto/ids.h"

#include <span>

namespace odbcproto {

namespace {

// Turns the number of an enumerated wire element into the name traces print. Each element has a
// small table of value and name pairs, and kByElement ties an element id to its table. A lookup
// takes two steps: table_of finds the table by element id, then name_in finds the value in it. A
// miss at either step ends in kUnknownName, so ValueName gives printable text for any pair of
// numbers. A new enumerated element needs both its own table and a row in kByElement.
struct ValueRecord {
    int value;
    const char* name;
};

constexpr ValueRecord kAccessMode[] = {{0, "MODE_READ_WRITE"}, {1, "MODE_READ_ONLY"}};
constexpr ValueRecord kAccuracy[] = {{0, "QUICK"}, {1, "ENSURE"}};
constexpr ValueRecord kAutocommitMode[] = {{0, "AUTOCOMMIT_OFF"}, {1, "AUTOCOMMIT_ON"}};
constexpr ValueRecord kBookmarkUse[] = {{0, "UB_OFF"}, {1, "UB_ON"}};
// The values are distinct bits, but lookup compares whole numbers: 4 gives "ROWVER", while a
// combination such as 3 (1 and 2) matches no row and gives "<unknown>".
constexpr ValueRecord kConcurrency[] = {{1, "READ_ONLY"}, {2, "LOCK"}, {4, "ROWVER"}, {8, "VALUES"}};
constexpr ValueRecord kCursorType[] = {
    {0, "CURSOR_FORWARD_ONLY"}, {1, "CURSOR_KEYSET_DRIVEN"}, {2, "CURSOR_DYNAMIC"}, {3, "CURSOR_STATIC"}};
constexpr ValueRecord kFreeOption[] = {{0, "CLOSE"}, {1, "DROP"}, {2, "UNBIND"}, {3, "RESET_PARAMS"}};
constexpr ValueRecord kIndexType[] = {{0, "UNIQUE"}, {1, "ALL"}};
constexpr ValueRecord kNoscan[] = {{0, "NOSCAN_OFF"}, {1, "NOSCAN_ON"}};
constexpr ValueRecord kNullability[] = {{0, "NO_NULLS"}, {1, "YES_NULLS"}, {2, "NULLABLE_UNKNOWN"}};
constexpr ValueRecord kRetrieveData[] = {{0, "RD_OFF"}, {1, "RD_ON"}};
// The codes are sparse and partly negative (-2 to 100), so each row carries its value and the
// position in the table means nothing: 99 is found in the fourth row.
constexpr ValueRecord kReturnCode[] = {{RC_SUCCESS, "SUCCESS"},
                                       {RC_SUCCESS_WITH_INFO, "SUCCESS_WITH_INFO"},
                                       {RC_STILL_EXECUTING, "STILL_EXECUTING"},
                                       {RC_NEED_DATA, "NEED_DATA"},
                                       {RC_NO_DATA_FOUND, "NO_DATA_FOUND"},
                                       {RC_ERROR, "RC_ERROR"},
                                       {RC_INVALID_HANDLE, "INVALID_HANDLE"}};
constexpr ValueRecord kColumnScope[] = {{0, "CURROW"}, {1, "TRANSACTION"}, {2, "SESSION"}};
// Numbering starts at 1 here, so 0 has no name.
constexpr ValueRecord kColumnType[] = {{1, "BEST_ROWID"}, {2, "SCT_ROWVER"}};
constexpr ValueRecord kSqlType[] = {{SQLT_BIT, "BIT"},
                                    {SQLT_TINYINT, "TINYINT"},
                                    {SQLT_BIGINT, "BIGINT"},
                                    {SQLT_LONGVARBINARY, "LONGVARBINARY"},
                                    {SQLT_VARBINARY, "VARBINARY"},
                                    {SQLT_BINARY, "BINARY"},
                                    {SQLT_LONGVARCHAR, "LONGVARCHAR"},
                                    {SQLT_ALL_TYPES, "ALL_TYPES"},
                                    {SQLT_CHAR, "CHAR"},
                                    {SQLT_NUMERIC, "NUMERIC"},
                                    {SQLT_DECIMAL, "DECIMAL"},
                                    {SQLT_INTEGER, "INTEGER"},
                                    {SQLT_SMALLINT, "SMALLINT"},
                                    {SQLT_FLOAT, "FLOAT"},
                                    {SQLT_REAL, "REAL"},
                                    {SQLT_DOUBLE, "DOUBLE"},
                                    {SQLT_DATE, "DATE"},
                                    {SQLT_TIME, "TIME"},
                                    {SQLT_TIMESTAMP, "TIMESTAMP"},
                                    {SQLT_VARCHAR, "VARCHAR"}};
// Powers of two, matched as whole numbers: 8 is found, 3 is not.
constexpr ValueRecord kIsolation[] = {{1, "TXN_READ_UNCOMMITTED"},
                                      {2, "TXN_READ_COMMITTED"},
                                      {4, "TXN_REPEATABLE_READ"},
                                      {8, "TXN_SERIALIZABLE"},
                                      {16, "TXN_VERSIONING"}};
constexpr ValueRecord kTransactionType[] = {{0, "COMMIT"}, {1, "ROLLBACK"}};

// The span only points at one of the arrays above. Those have static storage, so it stays valid
// for the life of the program, and it carries the length, so tables may differ in size.
struct ElementValues {
    int element_id;
    std::span<const ValueRecord> values;
};

constexpr ElementValues kByElement[] = {
    {ELEM_ACCESS_MODE, kAccessMode},
    {ELEM_AUTOCOMMIT_MODE, kAutocommitMode},
    {ELEM_ACCURACY, kAccuracy},
    {ELEM_BOOKMARK_USE_OPTION, kBookmarkUse},
    {ELEM_CONCURRENCY_OPTION, kConcurrency},
    {ELEM_CURSOR_TYPE_OPTION, kCursorType},
    {ELEM_FREE_OPTION, kFreeOption},
    {ELEM_INDEX_TYPE, kIndexType},
    {ELEM_NOSCAN_OPTION, kNoscan},
    {ELEM_NULLABILITY, kNullability},
    {ELEM_RETRIEVE_DATA_OPTION, kRetrieveData},
    {ELEM_RETURN_CODE, kReturnCode},
    {ELEM_SPECIAL_COLUMN_SCOPE, kColumnScope},
    {ELEM_SPECIAL_COLUMN_TYPE, kColumnType},
    {ELEM_SQL_DATA_TYPE, kSqlType},
    {ELEM_TRANSACTION_ISOLATION_LEVEL, kIsolation},
    {ELEM_TRANSACTION_TYPE, kTransactionType},
};

// Linear search by id, so the order of rows in kByElement is free. The result points into that
// static table and nobody frees it; null means the element has no names.
const ElementValues* table_of(int element_id) {
    for (const auto& t : kByElement)
        if (t.element_id == element_id)
            return &t;
    return nullptr;
}

// Returns the first row whose value is equal, so a value listed twice would show its earlier name.
const char* name_in(std::span<const ValueRecord> values, int value) {
    for (const auto& v : values)
        if (v.value == value)
            return v.name;
    return kUnknownName;
}

} // namespace

// Tells apart two cases that ValueName answers alike: an element without a table and a value its
// table does not list.
bool HasValueNames(int element_id) {
    return table_of(element_id) != nullptr;
}

// For example, ELEM_RETURN_CODE with 100 selects kReturnCode and gives "NO_DATA_FOUND".
const char* ValueName(int element_id, int value) {
    const ElementValues* t = table_of(element_id);
    return t ? name_in(t->values, value) : kUnknownName;
}

} // namespace odbcproto
