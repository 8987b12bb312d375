// The driver's diagnostics, in the order of their ids, their lookup through a level, and the
// ODBC 2 classes of their states.
#include "driver/base/diag_table.h"

#include <cstring>

#include "driver/base/odbc_level.h"

namespace vrexdrv {

namespace {

// Each row sits at the index of its enum value, because ResolveDiag casts the id to an index and
// does not search. Rows with equal contents stay separate, since a level's override addresses a
// single id: the four copy failures read like MemoryAllocation here, yet each can be given its own
// text. The states are the ODBC 3 ones, and a level's swaps are applied at look-up, not stored
// here.
constexpr DiagRecord kDiags[] = {
    {Diag::MemoryAllocation, "HY001", 3008, "memory allocation failed"},
    {Diag::ConnectionAllocation, "HY000", 3008, "memory allocation failed"},
    {Diag::StatementAllocation, "HY001", 3008, "memory allocation failed"},
    {Diag::TooManyStatements, "HY014", 3008, "too many open statements"},
    {Diag::ColumnPrivilegesQualifierCopy, "HY001", 3008, "memory allocation failed"},
    {Diag::ColumnsColumnNameCopy, "HY001", 3008, "memory allocation failed"},
    {Diag::TablesTypeCopy, "HY001", 3008, "memory allocation failed"},
    {Diag::CursorNameCopy, "HY001", 3008, "memory allocation failed"},
    {Diag::CommunicationFailure, "08S01", 3047, "communication failure"},
    {Diag::InternalError, "HY000", 3028, "internal error"},
    {Diag::OptionValueChanged, "01S02", 1069, "option value changed"},
    {Diag::InvalidOption, "HY009", 1072, "invalid option"},
    {Diag::DataTruncated, "01004", 1041, "data truncated"},
    {Diag::ConnectionNotOpen, "08003", 1054, "connection not open"},
    {Diag::ConnectOptionNotSupported, "HYC00", 1054, "connect option not supported"},
    {Diag::AlreadyConnected, "08002", 3047, "already connected"},
    {Diag::MissingDataSourceName, "08001", 3047, "missing data source name"},
    {Diag::ConnectionFailure, "08001", 3047, "connection failure"},
    {Diag::ConnectionNotInitiated, "08001", 3047, "connection not initiated"},
    {Diag::ProtocolFailure, "08S01", 3047, "protocol failure"},
    {Diag::ServerKeyNotInstalled, "08S01", 3047, "failed to install server RSA public key"},
    {Diag::EncryptionRefused, "08001", 3047, "server did not agree to encrypt the session"},
    {Diag::EncryptionNeedsA03, "08001", 3047, "encryption requires protocol A03"},
    {Diag::DisconnectError, "01002", 3047, "disconnect error"},
    {Diag::InfoNotSupported, "HYC00", 1075, "Info request is not supported"},
    {Diag::DataTypeNotSupported, "HYC00", 1027, "data type not supported"},
    {Diag::ConversionNotSupported, "07006", 1027, "requested conversion not supported"},
    {Diag::ValueOutOfRange, "22003", 1027, "value out of range"},
    {Diag::WholeDigitsLost, "22003", 1027, "whole digits lost"},
    {Diag::UnsignedOutOfRange, "22003", 1027, "value out of range"},
    {Diag::UnsignedDigitsLost, "22003", 1027, "whole digits lost"},
    {Diag::DataOutOfRange, "22003", 1027, "data out of range"},
    {Diag::BitOutOfRange, "22003", 1027, "out of range for BIT column"},
    {Diag::BinaryLengthMismatch, "22003", 1063, "binary length doesn't match size of object on data source"},
    {Diag::LongDataExceedsLength, "22001", 1041, "string data right truncated"},
    {Diag::FractionalDigitsLost, "01004", 1027, "fractional digits lost"},
    {Diag::ValueOutOfRangeLoss, "01004", 1027, "value out of range"},
    {Diag::FractionalBitValue, "01004", 1027, "fractional value for BIT column"},
    {Diag::TimeInformationLost, "22008", 1027, "time information lost"},
    {Diag::FractionInformationLost, "22008", 1027, "fraction information lost"},
    {Diag::DatetimeFieldOverflow, "22008", 1027, "datetime field overflow"},
    {Diag::NonNumericText, "22018", 1027, "character data is non-numeric"},
    {Diag::ProceduresNotSupported, "HYC00", 1071, "SQL procedures not supported"},
    {Diag::InvalidArgumentValue, "HY024", 1072, "function called with invalid argument value"},
    {Diag::InvalidParameterIndex, "07009", 1070, "invalid parameter index"},
    {Diag::ParamOptionsNotAvailable, "HYC00", 3028, "SQLParamOptions not available"},
    {Diag::ScrollOptionsNotAvailable, "HYC00", 3028, "SQLSetScrollOptions not available"},
    {Diag::FunctionSequenceError, "HY010", 1064, "function sequence error"},
    {Diag::PutDataOutOfContext, "HY010", 1064, "SQLPutData called in wrong context"},
    {Diag::ProceduresNotAvailable, "HYC00", 1071, "SQL procedures are not available"},
    {Diag::NativeSqlNotAvailable, "HYC00", 3028, "SQLNativeSql not available"},
    {Diag::RowCountNullPointer, "HY000", 1072, "NULL pointer in argument pcrow"},
    {Diag::StatementOptionNotSupported, "HYC00", 3028, "statement option not supported"},
    {Diag::StatementOptionUnknown, "HYC00", 1054, "statement option not supported"},
    {Diag::ExtendedFetchNotSupported, "HYC00", 1062, "extended fetch not supported"},
    {Diag::KeysetNotSupported, "HYC00", 1059, "keyset-driven cursors not supported"},
    {Diag::SimulatedCursorsNotUsed, "HYC00", 1060, "simulated cursors not used"},
    {Diag::BookmarksNotSupported, "HYC00", 1061, "bookmarks not supported"},
    {Diag::InvalidAttributeValue, "HY024", 1072, "Invalid attribute value"},
    {Diag::LossOfSignificance, "22003", 1045, "loss of significance"},
    {Diag::InvalidDatetimeFormat, "22007", 1027, "invalid datetime format"},
    {Diag::IndicatorRequired, "22002", 1027, "indicator variable required but not supplied"},
    {Diag::ColumnNumberOutOfRange, "07009", 1044, "column number out of range"},
    {Diag::InvalidConversionRequested, "22018", 1027, "invalid conversion requested"},
    {Diag::ResultSetDoesNotExist, "24000", 1006, "result set does not exist"},
    {Diag::NoCurrentRow, "24000", 1006, "no current row"},
    {Diag::ResultIncomplete, "HY000", 3028, "result incomplete: an earlier fetch failed"},
    {Diag::NumResultColsNullPointer, "HYC00", 3028, "NULL pointer in argument pccol"},
    {Diag::ColumnAttributeNotSupported, "HYC00", 3028, "column attribute not supported"},
    {Diag::FetchScrollNotAvailable, "HYC00", 3028, "SQLFetchScroll option not available"},
    {Diag::FetchTypeNotSupported, "HY106", 1073, "fetch type not supported"},
    {Diag::FetchTypeOutOfRange, "HY106", 1074, "fetch type out of range"},
    {Diag::ExtendedFetchNotAvailable, "HYC00", 3028, "SQLExtendedFetch option not available"},
    {Diag::SetPosNotAvailable, "HYC00", 3028, "SQLSetPos not available"},
    {Diag::InvalidBufferLength, "HY090", 1072, "invalid string or buffer length"},
    {Diag::PrimaryKeysNotSupported, "HYC00", 3028, "SQLPrimaryKeys not supported by server"},
    {Diag::ForeignKeysNotAvailable, "HYC00", 3028, "SQLForeignKeys not available"},
    {Diag::ColumnPrivilegesNotAvailable, "HYC00", 3028, "SQLColumnPrivileges not available"},
    {Diag::ProceduresCatalogNotAvailable, "HYC00", 3028, "SQLProcedures not available"},
    {Diag::ProcedureColumnsNotAvailable, "HYC00", 3028, "SQLProcedureColumns not available"},
    {Diag::DriverNotCapable, "HYC00", 1054, "driver not capable"},
    {Diag::TranslationDllNotSupported, "HYC00", 1057, "translation DLL not supported"},
    {Diag::PacketSizeFixed, "HYC00", 1056, "can't change network packet size"},
    {Diag::StatementOptionNotImplemented, "HYC00", 3028, "statement option not implemented"},
};

// Compares each row's id with its position. Being constexpr, it runs inside the static_assert
// below and costs nothing at run time.
constexpr bool ids_in_order() {
    for (int i = 0; i < static_cast<int>(Diag::Count); ++i)
        if (static_cast<int>(kDiags[i].id) != i)
            return false;
    return true;
}
// Count is the last enumerator, so its value is the number of ids before it. A missing or surplus
// row stops the build, and the order check that follows can index the table up to Count.
static_assert(sizeof kDiags / sizeof kDiags[0] == static_cast<int>(Diag::Count), "one row per id");
// With both checks passed, kDiags[id] is the right row for each id below Count. A new diagnostic
// therefore needs its row at the same place in the table as its name has in the enum.
static_assert(ids_in_order(), "rows in id order");

// The state that swaps puts in place of sqlstate, or sqlstate itself when none does.
const char* swapped_state(const DiagStateSwap* swaps, std::size_t count, const char* sqlstate) {
    // States are compared by content, because equal literals need not share an address. The first
    // match wins and its result is not looked up again: with the ODBC 2 pairs, 22007 becomes 22008
    // and stays there. With a count of 0 the swaps pointer is not read.
    for (std::size_t i = 0; i < count; ++i)
        if (std::strcmp(sqlstate, swaps[i].from) == 0)
            return swaps[i].to;
    return sqlstate;
}

} // namespace

// The mapping cannot be reversed: HY000 and HY014 both become S1000. States without a pair, such
// as 08S01 or 01004, pass through unchanged.
const DiagStateSwap kOdbc2StateSwaps[] = {
    {"HY000", "S1000"}, {"HY001", "S1001"}, {"HY010", "S1010"}, {"HY024", "S1009"},
    {"HYC00", "S1C00"}, {"22018", "22005"}, {"22007", "22008"}, {"HY014", "S1000"},
};
// The header declares the array without a bound, so other files cannot take its size and need this
// count beside it.
const std::size_t kOdbc2StateSwapCount = sizeof kOdbc2StateSwaps / sizeof kOdbc2StateSwaps[0];

const char* Odbc2State(const char* sqlstate) {
    // "HY010" gives "S1010", while "08003" comes back as the very pointer passed in, so in that
    // case the result lives only as long as the argument.
    return swapped_state(kOdbc2StateSwaps, kOdbc2StateSwapCount, sqlstate);
}

// Takes the table row, swaps its state, then lays the level's override over it. The override comes
// last so that its state is used exactly as written. For example, under the ODBC 2 swaps
// CursorNameCopy resolves to S1001, 3008 and "memory allocation failed"; an override giving only a
// text would replace the text and keep S1001 and 3008. The id must be below Diag::Count, since it
// indexes the table without a check.
DiagRecord ResolveDiag(Diag id, const DiagLevel& level) {
    // A copy, so the changes below leave the shared table untouched. Only the pointers to the
    // state and text are copied, not the characters.
    DiagRecord r = kDiags[static_cast<int>(id)];
    r.sqlstate = swapped_state(level.swaps, level.swap_count, r.sqlstate);
    // A linear search, so a level may list its overrides in any order, unlike the rows of the
    // table.
    for (std::size_t i = 0; i < level.override_count; ++i) {
        const DiagRecord& o = level.overrides[i];
        if (o.id != id)
            continue;
        // Null means the override gives no state, and the swapped one from the table stands.
        if (o.sqlstate != nullptr)
            r.sqlstate = o.sqlstate;
        // 0 stands for "not given", so an override cannot set a native code of 0.
        if (o.native != 0)
            r.native = o.native;
        if (o.text != nullptr)
            r.text = o.text;
        // Only the first override of an id takes effect; a second one for the same id would be
        // ignored, not merged.
        break;
    }
    return r;
}

DiagRecord DiagInfo(Diag id) {
    // The level's diag pointer is dereferenced without a test, so each build's kLevel must have it
    // set.
    return ResolveDiag(id, *kLevel.diag);
}

} // namespace vrexdrv
