// The element and message name tables (see ids.h).
#include "odbcproto/ids.h"

#include <iterator>

namespace odbcproto {

namespace {

// Gives the names of the protocol's element and message numbers and tells which messages have a
// class. Two constant tables hold the records, and the compile-time checks after them prove that
// record n carries id n. The lookups at the end rely on that: they test the range and index
// directly, with no search and no changing state. An id outside the tables gives kUnknownName or
// false without touching a table. A new id therefore needs its record at the matching position and
// a raised last id, or the build stops.
struct IdName {
    // Equals the record's index. The lookups do not read it; it is there for dense_elements to
    // compare.
    int id;
    // Cannot be derived from the constant's name: some names end in Element, such as
    // "lengthElement" and "versionElement", while others, such as "scale", do not.
    const char* name;
};

// Every element id in order; ids 3, 9, 12, 17, 21, 26, 29, 32, 36 and 51 have names but no element.
constexpr IdName kElements[] = {
    {ELEM_ACCESS_MODE, "accessMode"},
    {ELEM_AUTOCOMMIT_MODE, "autocommitMode"},
    {ELEM_ACCURACY, "accuracy"},
    {ELEM_BINARY_VALUE, "binaryValue"},
    {ELEM_BOOKMARK_USE_OPTION, "bookmarkUseOption"},
    {ELEM_COLUMN_NAME, "columnName"},
    {ELEM_COLUMN_NUMBER, "columnNumber"},
    {ELEM_COLUMN_NUMBER_VECTOR, "columnNumberVector"},
    {ELEM_CONCURRENCY_OPTION, "concurrencyOption"},
    {ELEM_CONNECT_OPTION, "connectOption"},
    {ELEM_CURSOR_NAME, "cursorName"},
    {ELEM_CURSOR_TYPE_OPTION, "cursorTypeOption"},
    {ELEM_DESCRIPTOR_TYPE, "descriptorType"},
    {ELEM_ERROR_CODE, "errorCode"},
    {ELEM_ERROR_TEXT, "errorText"},
    {ELEM_FETCH_DATA, "fetchData"},
    {ELEM_FETCH_DATA_SET, "fetchDataSet"},
    {ELEM_FETCH_TYPE, "fetchType"},
    {ELEM_FILE_NAME, "fileName"},
    {ELEM_FREE_OPTION, "freeOption"},
    {ELEM_INDEX_TYPE, "indexType"},
    {ELEM_KEYSET_OPTION, "keysetOption"},
    {ELEM_LENGTH, "lengthElement"},
    {ELEM_LINE_NUMBER, "lineNumber"},
    {ELEM_MAX_LENGTH, "maxLength"},
    {ELEM_MAX_ROWS, "maxRows"},
    {ELEM_NATIVE_ERROR, "nativeError"},
    {ELEM_NATIVE_LENGTH_VALUES, "nativeLengthValues"},
    {ELEM_NOSCAN_OPTION, "noscanOption"},
    {ELEM_NUMBER_OF_COLUMNS, "numberOfColumns"},
    {ELEM_NUMBER_OF_PARAMETERS, "numberOfParameters"},
    {ELEM_NUMBER_OF_ROWS, "numberOfRows"},
    {ELEM_NUMBER_OF_ROWS_IN_SET, "numberOfRowsInSet"},
    {ELEM_NULLABILITY, "nullability"},
    {ELEM_PARAMETER_DATA, "parameterDataElement"},
    {ELEM_PARAMETER_DATA_SET, "parameterDataSetElement"},
    {ELEM_PARAMETER_SET_DESCRIPTION, "parameterSetDescription"},
    {ELEM_PASSWORD, "password"},
    {ELEM_PRECISION, "precision"},
    {ELEM_RESULT_SET_DESCRIPTION, "resultSetDescription"},
    {ELEM_RETRIEVE_DATA_OPTION, "retrieveDataOption"},
    {ELEM_RETURN_CODE, "returnCode"},
    {ELEM_ROW_NUMBER, "rowNumber"},
    {ELEM_ROWSET_SIZE, "rowsetSize"},
    {ELEM_SCALE, "scale"},
    {ELEM_SPECIAL_COLUMN_SCOPE, "specialColumnScope"},
    {ELEM_SPECIAL_COLUMN_TYPE, "specialColumnType"},
    {ELEM_SQL_DATA_TYPE, "sqlDataType"},
    {ELEM_SQLSTATE, "sqlstate"},
    {ELEM_STATEMENT, "statement"},
    {ELEM_STATEMENT_ID, "statementId"},
    {ELEM_STATUS_VALUE_ARRAY, "statusValueArray"},
    {ELEM_TABLE_NAME, "tableName"},
    {ELEM_TABLE_OWNER, "tableOwner"},
    {ELEM_TABLE_QUALIFIER, "tableQualifier"},
    {ELEM_TABLE_TYPE, "tableType"},
    {ELEM_TRANSACTION_ISOLATION_LEVEL, "transactionIsolationLevel"},
    {ELEM_TRANSACTION_TYPE, "transactionType"},
    {ELEM_UPDATABLE, "updatableElement"},
    {ELEM_USER_NAME, "userName"},
    {ELEM_VERSION, "versionElement"},
    {ELEM_DATA_SOURCE, "dataSource"},
    {ELEM_PROP_NAME, "propName"},
    {ELEM_PROP_VALUE, "propValue"},
    {ELEM_FETCH_DATA_BULK, "fetchDataBulk"},
};

// Unlike an element, a message also records whether the server has a class for it, so a number can
// be named and still be refused.
struct MessageRecord {
    int id;
    const char* name;
    bool has_class; // false: a number the server knows by name only and refuses
};

// Records marked false must keep their place, because removing one would shift the records after
// it away from their ids.
constexpr MessageRecord kMessages[] = {
    {MSG_ALLOC_STMT, "allocStmt", true},
    {MSG_CANCEL, "cancel", false},
    {MSG_COL_ATTRIBUTES, "colAttributes", false},
    {MSG_COLUMN_PRIVILEGES, "columnPrivileges", false},
    {MSG_COLUMNS, "columns", true},
    {MSG_CONNECT, "connect", true},
    {MSG_DESCRIBE_COL, "describeCol", false},
    {MSG_DESCRIBE_PARAM, "describeParam", false},
    {MSG_DISCONNECT, "disconnect", true},
    {MSG_ERROR, "errorFunction", true},
    {MSG_EXEC_DIRECT, "execDirect", true},
    {MSG_EXECUTE, "execute", true},
    {MSG_EXTENDED_FETCH, "extendedFetch", false},
    {MSG_FETCH, "fetch", true},
    {MSG_FOREIGN_KEYS, "foreignKeys", true},
    {MSG_FREE_STMT, "freeStmt", true},
    {MSG_GET_CURSOR_NAME, "getCursorName", true},
    {MSG_GET_DATA, "getData", true},
    {MSG_GET_ROW_NUMBER, "getRowNumber", true},
    {MSG_GET_TYPE_INFO, "getTypeInfo", true},
    {MSG_MORE_RESULTS, "moreResults", false},
    {MSG_NATIVE_SQL, "nativeSql", false},
    {MSG_NUM_PARAMS, "numParams", false},
    {MSG_PREPARE, "prepare", true},
    {MSG_PRIMARY_KEYS, "primaryKeys", true},
    {MSG_ROW_COUNT, "rowCount", true},
    {MSG_SET_ACCESS_MODE, "setAccessMode", true},
    {MSG_SET_AUTOCOMMIT, "setAutocommit", true},
    {MSG_SET_CURSOR_CONCURRENCY, "setCursorConcurrency", true},
    {MSG_SET_CURSOR_NAME, "setCursorName", true},
    {MSG_SET_CURSOR_TYPE, "setCursorType", true},
    {MSG_SET_MAX_LENGTH, "setMaxLength", true},
    {MSG_SET_MAX_ROWS, "setMaxRows", true},
    {MSG_SET_NOSCAN_OPTION, "setNoscanOption", true},
    {MSG_SET_POS, "setPos", false},
    {MSG_SET_RETRIEVE_DATA, "setRetrieveData", true},
    {MSG_SET_ROWSET_SIZE, "setRowsetSize", true},
    {MSG_SET_SCROLL_OPTIONS, "setScrollOptions", false},
    {MSG_SET_TRANSACTION_ISOLATION, "setTransactionIsolation", true},
    {MSG_SET_USE_BOOKMARKS, "setUseBookmarks", true},
    {MSG_SPECIAL_COLUMNS, "specialColumns", true},
    {MSG_STATISTICS, "statistics", true},
    {MSG_TABLE_PRIVILEGES, "tablePrivileges", true},
    {MSG_TABLES, "tables", true},
    {MSG_TRANSACT, "transact", true},
    {MSG_GET_PROP, "getProp", true},
    {MSG_SET_PROP, "setProp", true},
    {MSG_BULK_FETCH, "bulkFetch", true},
};

// The tables are dense and in id order, so an id is its own index.
static_assert(std::size(kElements) == ELEMENT_ID_LAST + 1);
// The arrays take their size from their initializers, so a surplus record at the end would go
// unnoticed by the loops below, which stop at the last id.
static_assert(std::size(kMessages) == MESSAGE_ID_LAST + 1);

// Compares each id with its position. If records 5 and 6 were swapped, the loop would find id 6 at
// index 5 and answer false.
constexpr bool dense_elements() {
    for (int i = 0; i <= ELEMENT_ID_LAST; ++i)
        if (kElements[i].id != i)
            return false;
    return true;
}
// Catches a record left out in the middle too: without "cancel", which is record 1, index 1 would
// hold id 2.
constexpr bool dense_messages() {
    for (int i = 0; i <= MESSAGE_ID_LAST; ++i)
        if (kMessages[i].id != i)
            return false;
    return true;
}
// Evaluated while compiling, so a misplaced record breaks the build instead of giving a wrong name
// at run time.
static_assert(dense_elements() && dense_messages());

} // namespace

// The id is signed, so negative numbers need their own test before the indexing. An id that has a
// name but no element still gets that name, so a known name does not prove that the element
// exists. The text is a constant that the caller must not free.
const char* ElementName(int id) {
    return id >= 0 && id <= ELEMENT_ID_LAST ? kElements[id].name : kUnknownName;
}

// Answers for refused messages too: id 1 gives "cancel" although its has_class is false, so a
// refusal can still name the message.
const char* MessageName(int id) {
    return id >= 0 && id <= MESSAGE_ID_LAST ? kMessages[id].name : kUnknownName;
}

// The range tests stand first so that && stops before the table is indexed with a bad id. False
// means either an unknown number or a known one without a class; MessageName tells the two apart.
bool MessageHasClass(int id) {
    return id >= 0 && id <= MESSAGE_ID_LAST && kMessages[id].has_class;
}

} // namespace odbcproto
