// The one table of the driver's own diagnostics {id, SQLSTATE, native code, text}: every
// diagnostic the driver raises itself is named by its id and posted through this table. A build of
// another ODBC level changes the table through its DiagLevel: SQLSTATE classes swapped wherever
// they occur, and rows whose state, native code or text differ beyond that.
//
// Threads: constant data; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vrexdrv {

enum class Diag : int {
    MemoryAllocation,     // an allocation or a String setter failed
    ConnectionAllocation, // a connection object could not be allocated (posted on the environment)
    StatementAllocation,  // a statement object could not be allocated (posted on the connection)
    TooManyStatements,    // a statement past the connection's limit of open statements
    // Memory failures at places whose text a level may spell its own way.
    ColumnPrivilegesQualifierCopy, // SQLColumnPrivileges: the qualifier
    ColumnsColumnNameCopy,         // SQLColumns: the column name
    TablesTypeCopy,                // SQLTables: the table type
    CursorNameCopy,                // SQLSetCursorName: the cursor name
    CommunicationFailure,          // a request/reply exchange failed
    InternalError,                 // a reply too short, a diagnostic request not built
    OptionValueChanged,            // an attribute value was adjusted
    InvalidOption,                 // an attribute the driver does not know
    DataTruncated,                 // an output string did not fit
    ConnectionNotOpen,             // a connection attribute that needs a logged-in connection
    ConnectOptionNotSupported,
    AlreadyConnected,       // connect or open while logged in or open
    MissingDataSourceName,  // no data source name at session opening
    ConnectionFailure,      // the TCP connection failed
    ConnectionNotInitiated, // login without an open session
    ProtocolFailure,        // an option record the handshake does not allow
    ServerKeyNotInstalled,  // the server's public key is unusable
    EncryptionRefused,      // encryption demanded, the server's handshake offered no key
    EncryptionNeedsA03,     // encryption demanded with the older protocol
    DisconnectError,        // the disconnect exchange failed on the wire; the socket is closed
    InfoNotSupported,       // an information type the driver does not answer, or a text it lacks
    DataTypeNotSupported,   // a C or SQL type a parameter cannot be bound with
    // Conversions of parameter values: each fails the execution, the class 01 ones included.
    ConversionNotSupported,  // no conversion of the C type into the SQL type, or a native length mismatch
    ValueOutOfRange,         // a number outside the SQL type, not a number or infinite
    WholeDigitsLost,         // a number that does not fit the smaller SQL type
    UnsignedOutOfRange,      // an unsigned C integer above the signed SQL type's maximum
    UnsignedDigitsLost,      // an SQL_C_ULONG above INTEGER's maximum
    DataOutOfRange,          // a text's number outside the SQL type
    BitOutOfRange,           // a text's number below 0 or from 2 up into BIT
    BinaryLengthMismatch,    // binary bytes of another length than the SQL type's
    LongDataExceedsLength,   // more bytes sent for a long parameter than its bind announced
    FractionalDigitsLost,    // a number that is not a number into an integer type
    ValueOutOfRangeLoss,     // a number between 0 and 2 other than 0 and 1 into BIT
    FractionalBitValue,      // a text's number between 0 and 2 other than 0 and 1 into BIT
    TimeInformationLost,     // a timestamp with a time of day into DATE
    FractionInformationLost, // a timestamp with a fraction into TIME
    DatetimeFieldOverflow,   // a date whose year the database cannot hold
    NonNumericText,          // a text that is not a number where one is needed
    ProceduresNotSupported,  // the indicator SQL_DEFAULT_PARAM
    InvalidArgumentValue,    // an indicator with a meaningless negative value
    InvalidParameterIndex,   // a parameter described that is neither bound nor counted
    ParamOptionsNotAvailable,
    ScrollOptionsNotAvailable,
    FunctionSequenceError,  // SQLParamData with no execution waiting for data
    PutDataOutOfContext,    // SQLPutData when no parameter was named
    ProceduresNotAvailable, // SQLPutData with a default parameter value
    NativeSqlNotAvailable,
    RowCountNullPointer,         // SQLRowCount without a place for the count
    StatementOptionNotSupported, // a statement attribute the driver cannot set
    StatementOptionUnknown,      // a statement attribute the driver cannot read
    ExtendedFetchNotSupported,   // reading the row bind type
    KeysetNotSupported,          // the keyset size, set or read
    SimulatedCursorsNotUsed,     // the simulate-cursor attribute, set or read
    BookmarksNotSupported,       // reading a bookmark
    InvalidAttributeValue,       // a statement attribute value the driver only takes as its default
    // Result description, fetching and result values.
    LossOfSignificance,         // a value that cannot be given in the C type asked for
    InvalidDatetimeFormat,      // a text read as a date, time or timestamp that names none
    IndicatorRequired,          // a NULL value without a length/indicator to report it in
    ColumnNumberOutOfRange,     // a column number beyond the result
    InvalidConversionRequested, // a C type that does not suit the column's SQL type
    ResultSetDoesNotExist,      // a description asked for without a result
    NoCurrentRow,               // SQLGetData before the first or after the last row
    ResultIncomplete,           // a fetch after a failed bulk request
    NumResultColsNullPointer,   // SQLNumResultCols without a place for the count
    ColumnAttributeNotSupported,
    FetchScrollNotAvailable,
    FetchTypeNotSupported, // a scrolling fetch orientation of a forward-only cursor
    FetchTypeOutOfRange,   // a fetch orientation ODBC does not define
    ExtendedFetchNotAvailable,
    SetPosNotAvailable,
    InvalidBufferLength,     // a negative buffer length for names and texts
    PrimaryKeysNotSupported, // a server older than primary keys
    ForeignKeysNotAvailable, // a server older than foreign keys
    ColumnPrivilegesNotAvailable,
    ProceduresCatalogNotAvailable, // SQLProcedures
    ProcedureColumnsNotAvailable,
    // Refusals of the ODBC 2 option functions alone.
    DriverNotCapable,              // a connection option the driver does not set
    TranslationDllNotSupported,    // the translation library and its option
    PacketSizeFixed,               // the network packet size
    StatementOptionNotImplemented, // a statement option the driver does not set
    Count
};

struct DiagRecord {
    Diag id;
    const char* sqlstate;
    int32_t native;
    const char* text;
};

// A level's SQLSTATE swap: every row of class from is posted as to.
struct DiagStateSwap {
    const char* from;
    const char* to;
};

// How a level changes the table. An override row replaces what it gives of its id's row: a state
// (taken as it is, not swapped), a native code other than 0, a text; the rest comes from the
// table, the state through the swaps. The set-up trace texts are the level's own.
struct DiagLevel {
    const DiagStateSwap* swaps;
    std::size_t swap_count;
    const DiagRecord* overrides;
    std::size_t override_count;
    const char* driver_setup_title; // the title line of a driver record's set-up
    const char* setup_fields;       // the fields line: source, native, state, text, file, line
};

// The ODBC 2 classes of the ODBC 3 states the table uses: the ODBC 2 library posts its rows
// with them, and the ODBC 3 library answers an application that asked for ODBC 2 with them.
extern const DiagStateSwap kOdbc2StateSwaps[];
extern const std::size_t kOdbc2StateSwapCount;
// sqlstate's ODBC 2 class, or sqlstate itself when it has none of its own.
const char* Odbc2State(const char* sqlstate);

// The row of id as level gives it.
DiagRecord ResolveDiag(Diag id, const DiagLevel& level);
// The row of id as this build's level gives it.
DiagRecord DiagInfo(Diag id);

} // namespace vrexdrv
