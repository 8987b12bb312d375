// The records that cross the engine interface (parameter values, result columns, catalog
// entries) and the flags its host sets and reads. They live below the interface so that the
// catalog, the database binding and the statements fill them without reaching up to it; the
// host gets them through engine/vrex.h.
//
// Threads: plain records; the flags are process-global and unguarded, one thread at a time uses
// the engine.
#pragma once

#include "engine/util/value_codes.h"

// One parameter value sent by the client.
struct ParamDesc {
    int number = 0; // 1-based '?' placeholder it is for
    int null = 0;   // non-zero: the value is NULL
    int type = 0;   // engine value type code
    const void* data = nullptr;
    int size = 0; // bytes at data
};

// The parameter values of one execution; need not be in placeholder order (a placeholder takes
// the first entry with its number).
struct ParamList {
    int count = 0;
    ParamDesc* params = nullptr;
};

// One result column of a statement.
struct ResultColumnDesc {
    const char* owner = nullptr; // set only for a query over exactly one table
    const char* table = nullptr;
    const char* name = nullptr;
    int type = 0;      // engine value type code
    int length = 0;    // storage length, minus one for strings
    int precision = 0; // display width
    int scale = 0;
    void* reserved = nullptr;
    int updatable = 0;
    int nullable = 1;
};

// One column of a table or view (an array item gives one column per element).
struct ColumnInfo {
    const char* name = nullptr;
    int type = 0;    // engine value type code
    int length = 0;  // storage length (a string's display width + 1)
    int display = 0; // display width
    int scale = 0;
    const char* remarks = nullptr;
    int nullable = 1;
};

inline constexpr int VREX_TABLE = 1;
inline constexpr int VREX_VIEW = 2;

// One table or view.
struct TableInfo {
    int kind = 0;                // VREX_TABLE or VREX_VIEW
    const char* owner = nullptr; // a table's database name; a view's owner
    const char* name = nullptr;
    const char* remarks = nullptr;
    int cardinality = -1; // -1 when unknown (always for a view)
};

// One index entry of a table.
struct IndexInfo {
    int kind = 0;       // 1 the record-number entry, 2 a key or index
    int non_unique = 0; // 0 the record-number entry or a master key, 1 an additional index
    const char* index_name = nullptr;
    int ordinal = 1;
    int part_count = 1;
    const char* column_name = nullptr;
    int type = 0; // engine value type code
    int precision = 0;
    int scale = 0;
    int length = 0;
};

// One path from a master table to a detail table.
struct ForeignKeyInfo {
    const char* database = nullptr; // the database's alias, else its name
    const char* master_table = nullptr;
    const char* master_column = nullptr;
    const char* detail_table = nullptr;
    const char* detail_column = nullptr;
};

// Connection-option bits of conn_flags (the engine keeps them; the server reads them).
inline constexpr int CONN_ODBC3_DATE_TIME = 1; // date and time columns with the ODBC 3 type codes
inline constexpr int CONN_ODBC3_SCHEMA = 2;    // catalog result sets with the ODBC 3 column names
inline constexpr int CONN_STAT_IDX_PRI = 4;    // statistics request filters
inline constexpr int CONN_STAT_IDX_SEC = 8;
extern int conn_flags;

// Full-text options from the server's configuration key of the same name; bit 0: a LIKE
// condition is never served through a full-text field. The server assigns it before it opens a
// database.
extern int FTSOptions;
