// The element and message numbers of the ODBC wire protocol and their trace names: the constant
// tables both peers (the server and the drivers) print and dispatch by. Pure lookups over constant
// records: no trace, no allocation, no state.
//
// Threads: any (constant tables only).
#pragma once

namespace odbcproto {

// The name given to an id or value that no table knows.
inline constexpr char kUnknownName[] = "<unknown>";

// Element type ids. The wire carries no ids; they name elements in traces.
enum ElementId : int {
    ELEM_ACCESS_MODE = 0,
    ELEM_AUTOCOMMIT_MODE = 1,
    ELEM_ACCURACY = 2,
    ELEM_BINARY_VALUE = 3,
    ELEM_BOOKMARK_USE_OPTION = 4,
    ELEM_COLUMN_NAME = 5,
    ELEM_COLUMN_NUMBER = 6,
    ELEM_COLUMN_NUMBER_VECTOR = 7,
    ELEM_CONCURRENCY_OPTION = 8,
    ELEM_CONNECT_OPTION = 9,
    ELEM_CURSOR_NAME = 10,
    ELEM_CURSOR_TYPE_OPTION = 11,
    ELEM_DESCRIPTOR_TYPE = 12,
    ELEM_ERROR_CODE = 13,
    ELEM_ERROR_TEXT = 14,
    ELEM_FETCH_DATA = 15,
    ELEM_FETCH_DATA_SET = 16,
    ELEM_FETCH_TYPE = 17,
    ELEM_FILE_NAME = 18,
    ELEM_FREE_OPTION = 19,
    ELEM_INDEX_TYPE = 20,
    ELEM_KEYSET_OPTION = 21,
    ELEM_LENGTH = 22,
    ELEM_LINE_NUMBER = 23,
    ELEM_MAX_LENGTH = 24,
    ELEM_MAX_ROWS = 25,
    ELEM_NATIVE_ERROR = 26,
    ELEM_NATIVE_LENGTH_VALUES = 27,
    ELEM_NOSCAN_OPTION = 28,
    ELEM_NUMBER_OF_COLUMNS = 29,
    ELEM_NUMBER_OF_PARAMETERS = 30,
    ELEM_NUMBER_OF_ROWS = 31,
    ELEM_NUMBER_OF_ROWS_IN_SET = 32,
    ELEM_NULLABILITY = 33,
    ELEM_PARAMETER_DATA = 34,
    ELEM_PARAMETER_DATA_SET = 35,
    ELEM_PARAMETER_SET_DESCRIPTION = 36,
    ELEM_PASSWORD = 37,
    ELEM_PRECISION = 38,
    ELEM_RESULT_SET_DESCRIPTION = 39,
    ELEM_RETRIEVE_DATA_OPTION = 40,
    ELEM_RETURN_CODE = 41,
    ELEM_ROW_NUMBER = 42,
    ELEM_ROWSET_SIZE = 43,
    ELEM_SCALE = 44,
    ELEM_SPECIAL_COLUMN_SCOPE = 45,
    ELEM_SPECIAL_COLUMN_TYPE = 46,
    ELEM_SQL_DATA_TYPE = 47,
    ELEM_SQLSTATE = 48,
    ELEM_STATEMENT = 49,
    ELEM_STATEMENT_ID = 50,
    ELEM_STATUS_VALUE_ARRAY = 51,
    ELEM_TABLE_NAME = 52,
    ELEM_TABLE_OWNER = 53,
    ELEM_TABLE_QUALIFIER = 54,
    ELEM_TABLE_TYPE = 55,
    ELEM_TRANSACTION_ISOLATION_LEVEL = 56,
    ELEM_TRANSACTION_TYPE = 57,
    ELEM_UPDATABLE = 58,
    ELEM_USER_NAME = 59,
    ELEM_VERSION = 60,
    ELEM_DATA_SOURCE = 61,
    ELEM_PROP_NAME = 62,
    ELEM_PROP_VALUE = 63,
    ELEM_FETCH_DATA_BULK = 64,
};

// Message ids: the 16-bit number in front of every request body.
enum MessageId : int {
    MSG_ALLOC_STMT = 0,
    MSG_CANCEL = 1,
    MSG_COL_ATTRIBUTES = 2,
    MSG_COLUMN_PRIVILEGES = 3,
    MSG_COLUMNS = 4,
    MSG_CONNECT = 5,
    MSG_DESCRIBE_COL = 6,
    MSG_DESCRIBE_PARAM = 7,
    MSG_DISCONNECT = 8,
    MSG_ERROR = 9,
    MSG_EXEC_DIRECT = 10,
    MSG_EXECUTE = 11,
    MSG_EXTENDED_FETCH = 12,
    MSG_FETCH = 13,
    MSG_FOREIGN_KEYS = 14,
    MSG_FREE_STMT = 15,
    MSG_GET_CURSOR_NAME = 16,
    MSG_GET_DATA = 17,
    MSG_GET_ROW_NUMBER = 18,
    MSG_GET_TYPE_INFO = 19,
    MSG_MORE_RESULTS = 20,
    MSG_NATIVE_SQL = 21,
    MSG_NUM_PARAMS = 22,
    MSG_PREPARE = 23,
    MSG_PRIMARY_KEYS = 24,
    MSG_ROW_COUNT = 25,
    MSG_SET_ACCESS_MODE = 26,
    MSG_SET_AUTOCOMMIT = 27,
    MSG_SET_CURSOR_CONCURRENCY = 28,
    MSG_SET_CURSOR_NAME = 29,
    MSG_SET_CURSOR_TYPE = 30,
    MSG_SET_MAX_LENGTH = 31,
    MSG_SET_MAX_ROWS = 32,
    MSG_SET_NOSCAN_OPTION = 33,
    MSG_SET_POS = 34,
    MSG_SET_RETRIEVE_DATA = 35,
    MSG_SET_ROWSET_SIZE = 36,
    MSG_SET_SCROLL_OPTIONS = 37,
    MSG_SET_TRANSACTION_ISOLATION = 38,
    MSG_SET_USE_BOOKMARKS = 39,
    MSG_SPECIAL_COLUMNS = 40,
    MSG_STATISTICS = 41,
    MSG_TABLE_PRIVILEGES = 42,
    MSG_TABLES = 43,
    MSG_TRANSACT = 44,
    MSG_GET_PROP = 45,
    MSG_SET_PROP = 46,
    MSG_BULK_FETCH = 47,
};

inline constexpr int ELEMENT_ID_LAST = ELEM_FETCH_DATA_BULK;
inline constexpr int MESSAGE_ID_LAST = MSG_BULK_FETCH;

// The name traces print for an element id; "<unknown>" for an id without one.
const char* ElementName(int id);

// The name traces print for a message id, refused ones included; "<unknown>" above the last id.
const char* MessageName(int id);

// True when the server has a class for the message id (the others it refuses).
bool MessageHasClass(int id);

} // namespace odbcproto
