// The ODBC 2 diagnostics: the ODBC 2 classes in place of the ODBC 3 ones, and the rows whose
// state, native code or text ODBC 2 applications know in another form (misspellings included:
// applications compare these texts).
#include "driver/levels/level_tables.h"

namespace vrexdrv {

namespace {

// Supplies the ODBC 2 build's diagnostics as constant data, with nothing that runs. The override
// rows and the state swaps declared by diag_table.h are bundled into kOdbc2Diagnostics, the object
// that the ODBC 2 kLevel points at through its diag field.
constexpr const char kAllocationFailure[] = "memory allocation failure";
// Shared by the two unsigned-number rows, so both conditions report the same words.
constexpr const char kDataOutOfRange[] = "data out of range";
constexpr const char kProceduresNotSupported[] = "SQL procedures are not supported";

// Each row is keyed by its Diag value and fills only the columns it changes, leaving the others
// null or 0: InvalidOption gives state S1092 and no text, MemoryAllocation a text and no state,
// NumResultColsNullPointer S1000 and native code 1072.
constexpr DiagRecord kOverrides[] = {
    {Diag::MemoryAllocation, nullptr, 0, kAllocationFailure},
    {Diag::ConnectionAllocation, nullptr, 0, "HDBC: Allocation failed"},
    {Diag::StatementAllocation, "S1000", 0, "HSTMT: Allocation failed"},
    {Diag::ColumnPrivilegesQualifierCopy, nullptr, 0, "memory allcoation failure"},
    {Diag::ColumnsColumnNameCopy, nullptr, 0, "memory allcoation failure"},
    {Diag::TablesTypeCopy, nullptr, 0, "memory allocationn failure"},
    {Diag::CursorNameCopy, nullptr, 0, "memory allocation failiure"},
    // An option the option functions do not know.
    {Diag::InvalidOption, "S1092", 0, nullptr},
    {Diag::UnsignedOutOfRange, nullptr, 0, kDataOutOfRange},
    {Diag::UnsignedDigitsLost, nullptr, 0, kDataOutOfRange},
    {Diag::ProceduresNotSupported, nullptr, 0, kProceduresNotSupported},
    {Diag::ProceduresNotAvailable, nullptr, 0, kProceduresNotSupported},
    {Diag::InvalidParameterIndex, "S1093", 0, "invalid parameter number for SQLDescribeParam"},
    {Diag::ParamOptionsNotAvailable, nullptr, 0, "SQLParamOptions not implemented"},
    {Diag::ScrollOptionsNotAvailable, nullptr, 0, "SQLSetScrollOptions not implemented"},
    {Diag::NativeSqlNotAvailable, nullptr, 0, "SQLNativeSql not implemented"},
    // The attribute-value check of the parameter set size keeps its ODBC 3 class.
    {Diag::InvalidAttributeValue, "HY024", 0, nullptr},
    {Diag::BookmarksNotSupported, nullptr, 0, "bookmarks not supported yet"},
    {Diag::ExtendedFetchNotSupported, nullptr, 0, "extended fetch not supported yet"},
    {Diag::ColumnNumberOutOfRange, "S1002", 0, nullptr},
    {Diag::NumResultColsNullPointer, "S1000", 1072, nullptr},
    {Diag::ColumnAttributeNotSupported, nullptr, 0, "SQLColAttributes option not implemented"},
    {Diag::ExtendedFetchNotAvailable, nullptr, 0, "SQLExtendedFetch not implemented"},
    {Diag::SetPosNotAvailable, nullptr, 0, "SQLSetPos not implemented"},
    {Diag::PrimaryKeysNotSupported, nullptr, 0, "SQLPrimaryKeys not implemented by server"},
    {Diag::ForeignKeysNotAvailable, nullptr, 0, "SQLForeignKeys not implemented"},
    {Diag::ColumnPrivilegesNotAvailable, nullptr, 0, "SQLColumnPrivileges not implemented"},
    {Diag::ProceduresCatalogNotAvailable, nullptr, 0, "SQLProcedures not implemented"},
    {Diag::ProcedureColumnsNotAvailable, nullptr, 0, "SQLProcedureColumns not implemented"},
};

} // namespace

// Filled by position, so the order must follow DiagLevel. The row count comes from sizeof, so a
// new override needs no second edit. The trace format must keep two numbers, three strings and a
// number in that order, the same sequence the ODBC 3 format takes.
const DiagLevel kOdbc2Diagnostics = {
    kOdbc2StateSwaps,
    kOdbc2StateSwapCount,
    kOverrides,
    sizeof kOverrides / sizeof kOverrides[0],
    "ErrorData::Setup (pNC): ",
    "     Source=%d, Codes=%d, State=%s, Text=%s, File=%s, Line=%d",
};

} // namespace vrexdrv
