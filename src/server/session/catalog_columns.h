// The column tables of the catalog and type-information results: for each result its pseudo table
// name and its columns under the ODBC 2 and the ODBC 3 names (the latter when the client asked for
// the ODBC 3 schema), plus the process-wide table of the types the server reports.
//
// Threads: constant data, read by any thread.
#pragma once

#include <cstdint>

#include "server/session/cursor_column_desc.h"

enum class CatalogResult {
    Tables,
    Columns,
    Statistics,
    PrimaryKeys,
    ForeignKeys,
    SpecialColumns,
    TablePrivileges,
    TypeInfo,
};

// The column table of a result (ended by a nameless entry), by the naming the client uses.
const CursorColumnDesc* CatalogColumns(CatalogResult result, bool odbc3Names);
// The table name its columns are described under.
const char* CatalogTableName(CatalogResult result);
// The column table for the current connection's schema option.
const CursorColumnDesc* CatalogColumnsNow(CatalogResult result);

// One type the server reports. Bit c of columnMask set: column c + 1 of its row has a value.
struct TypeInfoEntry {
    int32_t sqlType;
    uint32_t columnMask;
    const char* typeName;
    int32_t precision;
    const char* literalPrefix;
    const char* literalSuffix;
    const char* createParams;
    int32_t nullable;
    int32_t caseSensitive;
    int32_t searchable;
    int32_t unsignedAttribute;
    int32_t money;
    int32_t autoIncrement;
    const char* localTypeName;
    int32_t minimumScale;
    int32_t maximumScale;
};

// The process's type table, in the order GetTypeInfo lists it.
class TypeInfoTable {
  public:
    static constexpr int MAX_ENTRIES = 15;

    TypeInfoTable();
    // Empties the table at exit.
    void Free();
    int Count() const { return count_; }
    const TypeInfoEntry& Entry(int i) const { return *entries_[i]; }

    static const TypeInfoTable& Instance();

  private:
    int count_ = 0;
    const TypeInfoEntry* entries_[MAX_ENTRIES] = {};
};
