// The information values the driver reports through SQLGetInfo: one constant table of records
// {information type, trace name, kind, constant value or the connection field it comes from}.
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
};

struct InfoRecord {
    uint16_t type;
    const char* trace_name;
    InfoKind kind;
    const char* text;  // Text
    uint32_t number;   // Count16, Count32, Mask32
    InfoSource source; // Source
};

// The record of an information type, or null for a type the driver refuses.
const InfoRecord* FindInfoRecord(uint16_t type);

extern const InfoRecord kInfoRecords[];
extern const std::size_t kInfoRecordCount;

// The server's keyword list, reported as KEYWORDS.
extern const char kInfoKeywords[];

} // namespace vrexdrv
