// Value names of the enumerated wire elements (return codes, options, SQL data types), as traces on
// both peers print them. Pure lookups over constant records: no trace, no allocation, no state.
//
// Threads: any (constant tables only).
#pragma once

namespace odbcproto {

// Return codes of ReturnCodeElement.
enum ReturnCode : int {
    RC_SUCCESS = 0,
    RC_SUCCESS_WITH_INFO = 1,
    RC_STILL_EXECUTING = 2,
    RC_NEED_DATA = 99,
    RC_NO_DATA_FOUND = 100,
    RC_ERROR = -1,
    RC_INVALID_HANDLE = -2,
};

// SQL data type codes of TypeElement, of ParameterData and of result columns.
enum SqlType : int {
    SQLT_BIT = -7,
    SQLT_TINYINT = -6,
    SQLT_BIGINT = -5,
    SQLT_LONGVARBINARY = -4,
    SQLT_VARBINARY = -3,
    SQLT_BINARY = -2,
    SQLT_LONGVARCHAR = -1,
    SQLT_ALL_TYPES = 0,
    SQLT_CHAR = 1,
    SQLT_NUMERIC = 2,
    SQLT_DECIMAL = 3,
    SQLT_INTEGER = 4,
    SQLT_SMALLINT = 5,
    SQLT_FLOAT = 6,
    SQLT_REAL = 7,
    SQLT_DOUBLE = 8,
    SQLT_DATE = 9,
    SQLT_TIME = 10,
    SQLT_TIMESTAMP = 11,
    SQLT_VARCHAR = 12,
    SQLT_TYPE_DATE = 91,
    SQLT_TYPE_TIME = 92,
    SQLT_TYPE_TIMESTAMP = 93,
};

// True when the element id has a table of value names (every enumerated element but the error code,
// which traces as a number).
bool HasValueNames(int element_id);

// The name of value for the enumerated element element_id (the ValueName of each enumerated
// element class on both peers); "<unknown>" for a value the table does
// not list and for an element without a table.
const char* ValueName(int element_id, int value);

} // namespace odbcproto
