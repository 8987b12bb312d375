// ODBC 2 diagnostics table: every row the level swaps or rewrites, and rows whose class no swap
// touches, against their ODBC 3 form.
#include <gtest/gtest.h>

#include <string>

#include "driver/base/diag_table.h"

namespace {

using namespace vrexdrv;

// Holds pairs of expected diagnostics, one ODBC 3 row and one ODBC 2 row for the same id, and
// checks the driver's table against both. The test looks each id up twice: through ResolveDiag
// with a level that changes nothing, and through DiagInfo, which applies the level linked into the
// program. The found records and the expected rows both pass through Show, so state, native code
// and text are compared as one line. A new or changed row in the driver's table needs both of its
// forms written out here.
struct Row {
    // Five characters, of which the first two are the class. A swap may replace the class alone,
    // as HYC00 becomes S1C00, or the whole state, as 22018 becomes 22005.
    const char* sqlstate;
    // The native code is the same in both forms of a row, except for NumResultColsNullPointer,
    // which goes from 3028 to 1072.
    int32_t native;
    // Compared letter by letter, so the spelling in a row must stay exactly as the driver gives
    // it, however odd it looks.
    const char* text;
};

// Joins the fields with single spaces, so the first row's ODBC 3 form reads "HY001 3008 memory
// allocation failed".
std::string Show(const Row& r) {
    return std::string(r.sqlstate) + " " + std::to_string(r.native) + " " + r.text;
}

// Borrows the record's strings for the length of the call and formats them like an expected row,
// so that a mismatch comes from the content and not from the layout.
std::string Show(const DiagRecord& r) {
    return Show(Row{r.sqlstate, r.native, r.text});
}

// Several ids share this ODBC 3 text but have different ODBC 2 texts, which is why each place that
// can run out of memory has an id of its own.
constexpr const char kMemFailed[] = "memory allocation failed";

// {id, its ODBC 3 row, its ODBC 2 row}: one row per swapped class, every rewritten row, and rows
// whose class no swap touches.
const struct {
    // Drives both look-ups, and is printed as its enum number when a comparison fails.
    Diag id;
    // What the id must give when no level rewrites it.
    Row odbc3;
    // Has to be written out for each id, because the ODBC 3 state does not settle it: 07009
    // becomes S1002 for a column number but S1093 for a parameter index, and HY024 becomes S1009
    // for an argument value but stays HY024 for an attribute value.
    Row odbc2;
} kRows[] = {
    {Diag::MemoryAllocation, {"HY001", 3008, kMemFailed}, {"S1001", 3008, "memory allocation failure"}},
    {Diag::ConnectionAllocation, {"HY000", 3008, kMemFailed}, {"S1000", 3008, "HDBC: Allocation failed"}},
    {Diag::StatementAllocation, {"HY001", 3008, kMemFailed}, {"S1000", 3008, "HSTMT: Allocation failed"}},
    {Diag::TooManyStatements,
     {"HY014", 3008, "too many open statements"},
     {"S1000", 3008, "too many open statements"}},
    {Diag::ColumnPrivilegesQualifierCopy,
     {"HY001", 3008, kMemFailed},
     {"S1001", 3008, "memory allcoation failure"}},
    {Diag::ColumnsColumnNameCopy, {"HY001", 3008, kMemFailed}, {"S1001", 3008, "memory allcoation failure"}},
    {Diag::TablesTypeCopy, {"HY001", 3008, kMemFailed}, {"S1001", 3008, "memory allocationn failure"}},
    {Diag::CursorNameCopy, {"HY001", 3008, kMemFailed}, {"S1001", 3008, "memory allocation failiure"}},
    {Diag::InternalError, {"HY000", 3028, "internal error"}, {"S1000", 3028, "internal error"}},
    {Diag::RowCountNullPointer,
     {"HY000", 1072, "NULL pointer in argument pcrow"},
     {"S1000", 1072, "NULL pointer in argument pcrow"}},
    {Diag::FunctionSequenceError,
     {"HY010", 1064, "function sequence error"},
     {"S1010", 1064, "function sequence error"}},
    {Diag::PutDataOutOfContext,
     {"HY010", 1064, "SQLPutData called in wrong context"},
     {"S1010", 1064, "SQLPutData called in wrong context"}},
    {Diag::InvalidArgumentValue,
     {"HY024", 1072, "function called with invalid argument value"},
     {"S1009", 1072, "function called with invalid argument value"}},
    {Diag::InvalidAttributeValue,
     {"HY024", 1072, "Invalid attribute value"},
     {"HY024", 1072, "Invalid attribute value"}},
    {Diag::DataTypeNotSupported,
     {"HYC00", 1027, "data type not supported"},
     {"S1C00", 1027, "data type not supported"}},
    {Diag::InfoNotSupported,
     {"HYC00", 1075, "Info request is not supported"},
     {"S1C00", 1075, "Info request is not supported"}},
    {Diag::ColumnNumberOutOfRange,
     {"07009", 1044, "column number out of range"},
     {"S1002", 1044, "column number out of range"}},
    {Diag::InvalidParameterIndex,
     {"07009", 1070, "invalid parameter index"},
     {"S1093", 1070, "invalid parameter number for SQLDescribeParam"}},
    {Diag::NonNumericText,
     {"22018", 1027, "character data is non-numeric"},
     {"22005", 1027, "character data is non-numeric"}},
    {Diag::InvalidConversionRequested,
     {"22018", 1027, "invalid conversion requested"},
     {"22005", 1027, "invalid conversion requested"}},
    {Diag::InvalidDatetimeFormat,
     {"22007", 1027, "invalid datetime format"},
     {"22008", 1027, "invalid datetime format"}},
    {Diag::UnsignedOutOfRange, {"22003", 1027, "value out of range"}, {"22003", 1027, "data out of range"}},
    {Diag::UnsignedDigitsLost, {"22003", 1027, "whole digits lost"}, {"22003", 1027, "data out of range"}},
    {Diag::ValueOutOfRange, {"22003", 1027, "value out of range"}, {"22003", 1027, "value out of range"}},
    {Diag::ProceduresNotSupported,
     {"HYC00", 1071, "SQL procedures not supported"},
     {"S1C00", 1071, "SQL procedures are not supported"}},
    {Diag::ProceduresNotAvailable,
     {"HYC00", 1071, "SQL procedures are not available"},
     {"S1C00", 1071, "SQL procedures are not supported"}},
    {Diag::ParamOptionsNotAvailable,
     {"HYC00", 3028, "SQLParamOptions not available"},
     {"S1C00", 3028, "SQLParamOptions not implemented"}},
    {Diag::ScrollOptionsNotAvailable,
     {"HYC00", 3028, "SQLSetScrollOptions not available"},
     {"S1C00", 3028, "SQLSetScrollOptions not implemented"}},
    {Diag::NativeSqlNotAvailable,
     {"HYC00", 3028, "SQLNativeSql not available"},
     {"S1C00", 3028, "SQLNativeSql not implemented"}},
    {Diag::BookmarksNotSupported,
     {"HYC00", 1061, "bookmarks not supported"},
     {"S1C00", 1061, "bookmarks not supported yet"}},
    {Diag::ColumnAttributeNotSupported,
     {"HYC00", 3028, "column attribute not supported"},
     {"S1C00", 3028, "SQLColAttributes option not implemented"}},
    {Diag::NumResultColsNullPointer,
     {"HYC00", 3028, "NULL pointer in argument pccol"},
     {"S1000", 1072, "NULL pointer in argument pccol"}},
    {Diag::ExtendedFetchNotAvailable,
     {"HYC00", 3028, "SQLExtendedFetch option not available"},
     {"S1C00", 3028, "SQLExtendedFetch not implemented"}},
    {Diag::SetPosNotAvailable,
     {"HYC00", 3028, "SQLSetPos not available"},
     {"S1C00", 3028, "SQLSetPos not implemented"}},
    {Diag::PrimaryKeysNotSupported,
     {"HYC00", 3028, "SQLPrimaryKeys not supported by server"},
     {"S1C00", 3028, "SQLPrimaryKeys not implemented by server"}},
    {Diag::ForeignKeysNotAvailable,
     {"HYC00", 3028, "SQLForeignKeys not available"},
     {"S1C00", 3028, "SQLForeignKeys not implemented"}},
    {Diag::ColumnPrivilegesNotAvailable,
     {"HYC00", 3028, "SQLColumnPrivileges not available"},
     {"S1C00", 3028, "SQLColumnPrivileges not implemented"}},
    {Diag::ProceduresCatalogNotAvailable,
     {"HYC00", 3028, "SQLProcedures not available"},
     {"S1C00", 3028, "SQLProcedures not implemented"}},
    {Diag::ProcedureColumnsNotAvailable,
     {"HYC00", 3028, "SQLProcedureColumns not available"},
     {"S1C00", 3028, "SQLProcedureColumns not implemented"}},
    {Diag::FetchTypeNotSupported,
     {"HY106", 1073, "fetch type not supported"},
     {"HY106", 1073, "fetch type not supported"}},
    {Diag::FetchTypeOutOfRange,
     {"HY106", 1074, "fetch type out of range"},
     {"HY106", 1074, "fetch type out of range"}},
    {Diag::InvalidOption, {"HY009", 1072, "invalid option"}, {"S1092", 1072, "invalid option"}},
    {Diag::DataTruncated, {"01004", 1041, "data truncated"}, {"01004", 1041, "data truncated"}},
    {Diag::ConversionNotSupported,
     {"07006", 1027, "requested conversion not supported"},
     {"07006", 1027, "requested conversion not supported"}},
    {Diag::ConnectionNotOpen, {"08003", 1054, "connection not open"}, {"08003", 1054, "connection not open"}},
    {Diag::CommunicationFailure,
     {"08S01", 3047, "communication failure"},
     {"08S01", 3047, "communication failure"}},
    {Diag::MissingDataSourceName,
     {"08001", 3047, "missing data source name"},
     {"08001", 3047, "missing data source name"}},
    {Diag::InvalidBufferLength,
     {"HY090", 1072, "invalid string or buffer length"},
     {"HY090", 1072, "invalid string or buffer length"}},
};

// The table's own rows, which the ODBC 3 level leaves as they are.
constexpr DiagLevel kTableRows = {nullptr, 0, nullptr, 0, "", ""};

// Uses EXPECT throughout, so one wrong row does not hide the ones after it.
TEST(Odbc2DiagTable, EachRowAgainstItsOdbc3Form) {
    for (const auto& r : kRows) {
        // The level is passed in explicitly, so this half does not depend on which level the test
        // is linked with.
        EXPECT_EQ(Show(ResolveDiag(r.id, kTableRows)), Show(r.odbc3)) << static_cast<int>(r.id);
        // DiagInfo takes no level, so this half holds only in a program linked with the ODBC 2
        // level. The words at the end of the message tell its failures apart from those of the
        // line above.
        EXPECT_EQ(Show(DiagInfo(r.id)), Show(r.odbc2)) << static_cast<int>(r.id) << ": the linked level";
    }
}

} // namespace
