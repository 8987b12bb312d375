// The information values the driver reports through SQLGetInfo: one constant table of records
// {information type, trace name, kind, constant value or the connection field it comes from}, and
// the InfoLevel through which a build of another ODBC level answers other types, other values,
// other trace lines and other SQLGetFunctions answers.
//
// Threads: constant data; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vrexdrv {

enum class InfoKind : uint8_t {
    Text,   // a constant text
    Source, // a text computed from the connection
    Count16,
    Count32,
    Mask32,
    Handle32, // a handle given as a 32-bit number
};

// Where a Source text comes from.
enum class InfoSource : uint8_t {
    None,
    DataSourceName,
    ServerName,
    DatabaseName,
    DbmsVersion,
    ReadOnly,
    IdentifierQuote,
    CatalogTerm,
    UserName,
    CatalogName,
    ConnectionHandle,
    EnvironmentHandle,
    LibraryHandle, // where the driver library is loaded
    TxnCapable,    // a Count16 the server answers for the session's databases (the number: without one)
    TxnFollows,    // the table's answer, or 0 ("N" for a text) where the session's databases offer no
                   // transactions
};

struct InfoRecord {
    uint16_t type;
    const char* trace_name;
    InfoKind kind;
    const char* text;  // Text
    uint32_t number;   // Count16, Count32, Mask32
    InfoSource source; // Source, Handle32
};

// How a level traces an answer instead of the usual "    NAME=value".
enum class InfoTraceForm : uint8_t {
    Fixed,   // text is the whole line
    Renamed, // text is the name
    YesNo,   // a "Y" or "N" value shown as "Yes" or "No"
    EmptyAs, // an empty value shown as text
    Named,   // a number shown by its name: text is "NAME=" and the names of 0, 1, ... after it,
             // each ended by ','
};

struct InfoTraceRow {
    uint16_t type;
    InfoTraceForm form;
    const char* text;
};

struct InfoTypeRange {
    uint16_t first;
    uint16_t last;
};

// What a level answers. answered null: every type of the table; else only the types in its ranges.
// An override row replaces the table's row of its type, or adds one. The formats print a name and a
// number of each kind.
struct InfoLevel {
    const InfoTypeRange* answered;
    std::size_t answered_count;
    const InfoRecord* overrides;
    std::size_t override_count;
    const InfoTraceRow* trace_rows;
    std::size_t trace_row_count;
    const char* count16_format;
    const char* count32_format;
    const char* mask_format;
    bool answers_driver_hstmt;  // SQL_DRIVER_HSTMT answered by SQLGetInfo itself
    bool odbc3_function_bitmap; // SQLGetFunctions answers SQL_API_ODBC3_ALL_FUNCTIONS with the bitmap
    const uint16_t* unsupported_functions; // reported not supported whatever the function table says
    std::size_t unsupported_function_count;
};

// The record of an information type as level answers it, or null for a type it refuses.
const InfoRecord* FindInfoRecord(uint16_t type, const InfoLevel& level);
// How level traces the answer of type, or null for the usual line.
const InfoTraceRow* FindInfoTrace(uint16_t type, const InfoLevel& level);

extern const InfoRecord kInfoRecords[];
extern const std::size_t kInfoRecordCount;

// The server's keyword list, reported as KEYWORDS.
extern const char kInfoKeywords[];

} // namespace vrexdrv
