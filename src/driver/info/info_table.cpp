// The information table, in the order of the information types.
#include "driver/info/info_table.h"

#include <algorithm>
#include <cstdint>

#include "driver/base/odbc_level.h"

namespace vrexdrv {

// Holds the driver's default answers to the numbered information types and picks the one that
// applies at a given level. A lookup goes through three stages in a fixed order: the level's
// ranges of answered types, the level's own records, then a binary search of the base table. The
// result points into one of those tables, so the caller reads it and never frees it. A record
// either carries its value or names a source that GetInfo works out from the connection. Trace
// rows are found separately by the same type number and affect logging alone.
const char kInfoKeywords[] =
    "ABS,ACOS,ADD,ALL,ALTER,AND,ANY,AS,ASC,ASCII,ASIN,ATAN,ATAN2,AVG,BAND,BETWEEN,BIT,BY,CASCADE,"
    "CEILING,CHAR,CHECK,CONCAT,CONVERT,COS,COT,COUNT,CREATE,CURDATE,CURRENT,CURTIME,DATABASE,DATE,"
    "DATEFMT,DAYOFMONTH,DAYOFWEEK,DAYOFYEAR,DEFAULT,DEGREES,DELETE,DESC,DESCRIBE,DISTINCT,DIV,"
    "DOUBLE,DROP,ESCAPE,EXISTS,EXP,FIELD,FLOAT,FLOOR,FN,FOR,FOREIGN,FROM,GRANT,GROUP,HAVING,HOUR,IF,"
    "IFNULL,IN,INDEX,INSERT,INTEGER,INT,INTO,IS,JOIN,KEY,LCASE,LEFT,LENGTH,LIKE,LOCATE,LOG,LOG10,"
    "LTRIM,MAX,MICROSOFT,MIN,MINUTE,MOD,MONTH,MONTHBEG,MONTHNAME,NOT,NOW,NULL,ODBC,OF,OJ,ON,OPTION,"
    "OR,ORDER,OUTER,PI,POWER,PRIMARY,PUBLIC,QUARTER,QUARTERBEG,RADIANS,RAND,REFERENCES,REPEAT,"
    "REPLACE,RESTRICT,REVOKE,RIGHT,ROUND,RTRIM,SECOND,SELECT,SET,SIGN,SIN,SMALLINT,SPACE,SQL_CHAR,"
    "SQL_DATE,SQL_DOUBLE,SQL_FLOAT,SQL_INTEGER,SQL_LONGVARCHAR,SQL_SMALLINT,SQL_TIME,SQL_TIMESTAMP,"
    "SQL_TINYINT,SQL_VARCHAR,SQL_TSI_SECOND,SQL_TSI_MINUTE,SQL_TSI_HOUR,SQL_TSI_DAY,SQL_TSI_WEEK,"
    "SQL_TSI_MONTH,SQL_TSI_QUARTER,SQL_TSI_YEAR,SQRT,STRINGFMT,SUBSTRING,SUM,TABLE,TAN,TIME,"
    "TIMESTAMP,TIMESTAMPADD,TIMESTAMPDIFF,TO,TRUNCATE,UCASE,UNION,UNIQUE,UPDATE,USER,VALUES,VIEW,"
    "WEEK,WEEKBEG,WHERE,WITH,XOR,YEAR,YEARBEG";

// Rows must stay in strictly ascending order of type, since FindInfoRecord searches by halving; a
// new row goes in its numeric place, not at the end. The kind decides which field GetInfo reads:
// text for Text, number for the counts and masks, source for Source. A Count16 number is narrowed
// to 16 bits and so must not exceed 65535. The transaction sources do not supply a value but allow
// the row's own to be replaced: type 46 answers 1, or SQL_TC_NONE when the data source offers no
// transactions. Types 3 to 5 have no row here and are answered only if a level supplies one.
const InfoRecord kInfoRecords[] = {
    {0, "MAX_DRIVER_CONNECTIONS", InfoKind::Count16, nullptr, 32, InfoSource::None},
    {1, "ACTIVE_STATEMENTS", InfoKind::Count16, nullptr, 64, InfoSource::None},
    {2, "DATA_SOURCE_NAME", InfoKind::Source, nullptr, 0, InfoSource::DataSourceName},
    {6, "DRIVER_NAME", InfoKind::Text, kDriverFileName[kWordSize], 0, InfoSource::None},
    {7, "DRIVER_VER", InfoKind::Text, "A.04.20", 0, InfoSource::None},
    {8, "FETCH_DIRECTION", InfoKind::Mask32, nullptr, 0x1, InfoSource::None},
    {9, "ODBC_API_CONFORMANCE", InfoKind::Count16, nullptr, 1, InfoSource::None},
    {11, "ROW_UPDATES", InfoKind::Text, "N", 0, InfoSource::None},
    {12, "ODBC_SAG_CLI_CONFORMANCE", InfoKind::Count16, nullptr, 1, InfoSource::None},
    {13, "SERVER_NAME", InfoKind::Source, nullptr, 0, InfoSource::ServerName},
    {14, "SEARCH_PATTERN_ESCAPE", InfoKind::Text, "\\", 0, InfoSource::None},
    {15, "ODBC_SQL_CONFORMANCE", InfoKind::Count16, nullptr, 1, InfoSource::None},
    {16, "DATABASE_NAME", InfoKind::Source, nullptr, 0, InfoSource::DatabaseName},
    {17, "DBMS_NAME", InfoKind::Text, "Vrex (Zelvane)", 0, InfoSource::None},
    {18, "DBMS_VER", InfoKind::Source, nullptr, 0, InfoSource::DbmsVersion},
    {19, "ACCESSIBLE_TABLES", InfoKind::Text, "Y", 0, InfoSource::None},
    {20, "ACCESSIBLE_PROCEDURES", InfoKind::Text, "N", 0, InfoSource::None},
    {21, "PROCEDURES", InfoKind::Text, "N", 0, InfoSource::None},
    {22, "CONCAT_NULL_BEHAVIOR", InfoKind::Count16, nullptr, 0, InfoSource::None},
    {23, "CURSOR_COMMIT_BEHAVIOR", InfoKind::Count16, nullptr, 2, InfoSource::None},
    {24, "CURSOR_ROLLBACK_BEHAVIOR", InfoKind::Count16, nullptr, 2, InfoSource::None},
    {25, "DATA_SOURCE_READ_ONLY", InfoKind::Source, nullptr, 0, InfoSource::ReadOnly},
    {26, "DEFAULT_TXN_ISOLATION", InfoKind::Mask32, nullptr, 0x2, InfoSource::TxnFollows},
    {27, "EXPRESSIONS_IN_ORDERBY", InfoKind::Text, "N", 0, InfoSource::None},
    {28, "IDENTIFIER_CASE", InfoKind::Count16, nullptr, 1, InfoSource::None},
    {29, "IDENTIFIER_QUOTE_CHAR", InfoKind::Source, nullptr, 0, InfoSource::IdentifierQuote},
    {30, "MAX_COLUMN_NAME_LEN", InfoKind::Count16, nullptr, 30, InfoSource::None},
    {31, "MAX_CURSOR_NAME_LEN", InfoKind::Count16, nullptr, 0, InfoSource::None},
    {32, "MAX_SCHEMA_NAME_LEN", InfoKind::Count16, nullptr, 128, InfoSource::None},
    {33, "MAX_PROCEDURE_NAME_LEN", InfoKind::Count16, nullptr, 0, InfoSource::None},
    {34, "MAX_CATALOG_NAME_LEN", InfoKind::Count16, nullptr, 128, InfoSource::None},
    {35, "MAX_TABLE_NAME_LEN", InfoKind::Count16, nullptr, 30, InfoSource::None},
    {36, "MULT_RESULT_SETS", InfoKind::Text, "N", 0, InfoSource::None},
    {37, "MULTIPLE_ACTIVE_TXN", InfoKind::Text, "Y", 0, InfoSource::TxnFollows},
    {38, "OUTER_JOINS", InfoKind::Text, "Y", 0, InfoSource::None},
    {39, "SCHEMA_TERM", InfoKind::Text, "Schema", 0, InfoSource::None},
    {40, "PROCEDURE_TERM", InfoKind::Text, "Procedure", 0, InfoSource::None},
    {41, "CATALOG_NAME_SEPARATOR", InfoKind::Text, ".", 0, InfoSource::None},
    {42, "CATALOG_TERM", InfoKind::Source, nullptr, 0, InfoSource::CatalogTerm},
    {43, "SCROLL_CONCURRENCY", InfoKind::Mask32, nullptr, 0x1, InfoSource::None},
    {44, "SCROLL_OPTIONS", InfoKind::Mask32, nullptr, 0x1, InfoSource::None},
    {45, "TABLE_TERM", InfoKind::Text, "Table", 0, InfoSource::None},
    {46, "TXN_CAPABLE", InfoKind::Count16, nullptr, 1, InfoSource::TxnCapable},
    {47, "USER_NAME", InfoKind::Source, nullptr, 0, InfoSource::UserName},
    {48, "CONVERT_FUNCTIONS", InfoKind::Mask32, nullptr, 0x1, InfoSource::None},
    {49, "NUMERIC_FUNCTIONS", InfoKind::Mask32, nullptr, 0xFFFFFF, InfoSource::None},
    {50, "STRING_FUNCTIONS", InfoKind::Mask32, nullptr, 0x57FFF, InfoSource::None},
    {51, "SYSTEM_FUNCTIONS", InfoKind::Mask32, nullptr, 0x4, InfoSource::None},
    {52, "TIMEDATE_FUNCTIONS", InfoKind::Mask32, nullptr, 0x1FFFF, InfoSource::None},
    {53, "CONVERT_BIGINT", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {54, "CONVERT_BINARY", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {55, "CONVERT_BIT", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {56, "CONVERT_CHAR", InfoKind::Mask32, nullptr, 0x3A3B9, InfoSource::None},
    {57, "CONVERT_DATE", InfoKind::Mask32, nullptr, 0x3A3B9, InfoSource::None},
    {58, "CONVERT_DECIMAL", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {59, "CONVERT_DOUBLE", InfoKind::Mask32, nullptr, 0x3A3B9, InfoSource::None},
    {60, "CONVERT_FLOAT", InfoKind::Mask32, nullptr, 0x3A3B9, InfoSource::None},
    {61, "CONVERT_INTEGER", InfoKind::Mask32, nullptr, 0x3A3B9, InfoSource::None},
    {62, "CONVERT_LONGVARCHAR", InfoKind::Mask32, nullptr, 0x3A3B9, InfoSource::None},
    {63, "CONVERT_NUMERIC", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {64, "CONVERT_REAL", InfoKind::Mask32, nullptr, 0x3A3B9, InfoSource::None},
    {65, "CONVERT_SMALLINT", InfoKind::Mask32, nullptr, 0x3A3B9, InfoSource::None},
    {66, "CONVERT_TIME", InfoKind::Mask32, nullptr, 0x3A3B9, InfoSource::None},
    {67, "CONVERT_TIMESTAMP", InfoKind::Mask32, nullptr, 0x3A3B9, InfoSource::None},
    {68, "CONVERT_TINYINT", InfoKind::Mask32, nullptr, 0x3A3B9, InfoSource::None},
    {69, "CONVERT_VARBINARY", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {70, "CONVERT_VARCHAR", InfoKind::Mask32, nullptr, 0x3A3B9, InfoSource::None},
    {71, "CONVERT_LONGVARBINARY", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {72, "TXN_ISOLATION_OPTION", InfoKind::Mask32, nullptr, 0x2, InfoSource::TxnFollows},
    {73, "INTEGRITY", InfoKind::Text, "N", 0, InfoSource::None},
    {74, "CORRELATION_NAME", InfoKind::Count16, nullptr, 2, InfoSource::None},
    {75, "NON_NULLABLE_COLUMNS", InfoKind::Count16, nullptr, 1, InfoSource::None},
    {77, "DRIVER_ODBC_VER", InfoKind::Text, "03.00", 0, InfoSource::None},
    {78, "LOCK_TYPES", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {79, "POS_OPERATIONS", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {80, "POSITIONED_STATEMENTS", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {81, "GETDATA_EXTENSIONS", InfoKind::Mask32, nullptr, 0xB, InfoSource::None},
    {82, "BOOKMARK_PERSISTENCE", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {83, "STATIC_SENSITIVITY", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {84, "FILE_USAGE", InfoKind::Count16, nullptr, 0, InfoSource::None},
    {85, "NULL_COLLATION", InfoKind::Count16, nullptr, 2, InfoSource::None},
    {86, "ALTER_TABLE", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {87, "COLUMN_ALIAS", InfoKind::Text, "Y", 0, InfoSource::None},
    {88, "GROUP_BY", InfoKind::Count16, nullptr, 2, InfoSource::None},
    {89, "KEYWORDS", InfoKind::Text, kInfoKeywords, 0, InfoSource::None},
    {90, "ORDER_BY_COLUMNC_IN_SELECT", InfoKind::Text, "Y", 0, InfoSource::None},
    {91, "SCHEMA_USAGE", InfoKind::Mask32, nullptr, 0x1D, InfoSource::None},
    {92, "CATALOG_USAGE", InfoKind::Mask32, nullptr, 0x1D, InfoSource::None},
    {93, "QUOTED_IDENTIFIER_CASE", InfoKind::Count16, nullptr, 1, InfoSource::None},
    {94, "SPECIAL_CHARACTERS", InfoKind::Text, "", 0, InfoSource::None},
    {95, "SUBQUERIES", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {96, "UNION", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {97, "MAX_COLUMNS_IN_GROUP_BY", InfoKind::Count16, nullptr, 0, InfoSource::None},
    {98, "MAX_COLUMNS_IN_INDEX", InfoKind::Count16, nullptr, 0, InfoSource::None},
    {99, "MAX_COLUMNS_IN_ORDER_BY", InfoKind::Count16, nullptr, 0, InfoSource::None},
    {100, "MAX_COLUMNS_IN_SELECT", InfoKind::Count16, nullptr, 0, InfoSource::None},
    {101, "MAX_COLUMNS_IN_TABLE", InfoKind::Count16, nullptr, 0, InfoSource::None},
    {102, "MAX_INDEX_SIZE", InfoKind::Count32, nullptr, 0, InfoSource::None},
    {103, "MAX_ROW_SIZE_INCLUDES_LONG", InfoKind::Text, "Y", 0, InfoSource::None},
    {104, "MAX_ROW_SIZE", InfoKind::Count32, nullptr, 0, InfoSource::None},
    {105, "MAX_STATEMENT_LEN", InfoKind::Count32, nullptr, 0, InfoSource::None},
    {106, "MAX_TABLES_IN_SELECT", InfoKind::Count16, nullptr, 0, InfoSource::None},
    {107, "MAX_USER_NAME_LEN", InfoKind::Count16, nullptr, 0, InfoSource::None},
    {108, "MAX_CHAR_LITERAL_LEN", InfoKind::Count32, nullptr, 255, InfoSource::None},
    {109, "TIMEDATE_ADD_INTERVALS", InfoKind::Mask32, nullptr, 0x1FE, InfoSource::None},
    {110, "TIMEDATE_DIFF_INTERVALS", InfoKind::Mask32, nullptr, 0x1FE, InfoSource::None},
    {111, "NEED_LONG_DATA_LEN", InfoKind::Text, "Y", 0, InfoSource::None},
    {112, "MAX_BINARY_LITERAL_LEN", InfoKind::Count32, nullptr, 0, InfoSource::None},
    {113, "LIKE_ESCAPE_CLAUSE", InfoKind::Text, "Y", 0, InfoSource::None},
    {114, "CATALOG_LOCATION", InfoKind::Count16, nullptr, 1, InfoSource::None},
    {115, "OJ_CAPABILITIES", InfoKind::Mask32, nullptr, 0x39, InfoSource::None},
    {116, "ACTIVE_ENVIRONMENTS", InfoKind::Count16, nullptr, 0, InfoSource::None},
    {117, "ALTER_DOMAIN", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {118, "SQL_CONFORMANCE", InfoKind::Mask32, nullptr, 0x1, InfoSource::None},
    {120, "BATCH_ROW_COUNT", InfoKind::Count32, nullptr, 0, InfoSource::None},
    {121, "SQL_BATCH_SUPPORT", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {122, "SQL_CONVERT_WCHAR", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {125, "SQL_CONVERT_WLONGVARCHAR", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {126, "SQL_CONVERT_WVARCHAR", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {127, "CREATE_ASSERTION", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {128, "CREATE_CHARACTER_SET", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {129, "CREATE_COLLATION", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {130, "CREATE_DOMAIN", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {131, "CREATE_SCHEMA", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {132, "CREATE_TABLE", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {133, "CREATE_TRANSLATION", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {134, "CREATE_VIEW", InfoKind::Mask32, nullptr, 0x1, InfoSource::None},
    {136, "DROP_ASSERTION", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {137, "DROP_CHARACTER_SET", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {138, "DROP_COLLATION", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {139, "DROP_DOMAIN", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {140, "DROP_SCHEMA", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {141, "DROP_TABLE", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {142, "DROP_TRANSLATION", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {143, "DROP_VIEW", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {144, "DYNAMIC_CURSOR_ATTRIBUTESn", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {145, "DYNAMIC_CURSOR_ATTRIBUTESn", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {146, "FORWARD_ONLY_CURSOR_ATTRIBUTES1", InfoKind::Mask32, nullptr, 0x1, InfoSource::None},
    {147, "FORWARD_ONLY_CURSOR_ATTRIBUTES2", InfoKind::Mask32, nullptr, 0x1, InfoSource::None},
    {148, "INDEX_KEYWORDS", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {150, "KEYSET_CURSOR_ATTRIBUTESn", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {151, "KEYSET_CURSOR_ATTRIBUTESn", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {152, "ODBC_INTERFACE_CONFORMANCE", InfoKind::Mask32, nullptr, 0x1, InfoSource::None},
    {153, "PARAM_ARRAY_ROW_COUNTS", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {154, "PARAM_ARRAY_ROW_SELECTS", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {155, "SQL92_DATETIME_FUNCTIONS", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {156, "SQL92_FOREIGN_KEY_DELETE_RULE", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {157, "SQL92_FOREIGN_KEY_UPDATE_RULE", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {158, "SQL92_GRANT", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {159, "SQL92_NUMERIC_VALUE_FUNCTIONS", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {160, "SQL92_PREDICATES", InfoKind::Mask32, nullptr, 0x1E06, InfoSource::None},
    {161, "SQL92_RELATIONAL_JOIN_OPERATORS", InfoKind::Mask32, nullptr, 0xD0, InfoSource::None},
    {162, "SQL92_REVOKE", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {163, "SQL92_ROW_VALUE_CONSTRUCTOR", InfoKind::Mask32, nullptr, 0x3, InfoSource::None},
    {165, "SQL92_VALUE_EXPRESSIONS", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {167, "STATIC_CURSOR_ATTRIBUTES1", InfoKind::Mask32, nullptr, 0x1, InfoSource::None},
    {168, "STATIC_CURSOR_ATTRIBUTES2", InfoKind::Mask32, nullptr, 0x1, InfoSource::None},
    {169, "AGGREGATE_FUNCTIONS", InfoKind::Mask32, nullptr, 0x40, InfoSource::None},
    {170, "DDL_INDEX", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {172, "INSERT_STATEMENT", InfoKind::Mask32, nullptr, 0x7, InfoSource::None},
    {173, "CONVERT_GUID", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {180, "RETURN_ESCAPE_CLAUSE", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {1750, "DTC_TRANSITION_COST", InfoKind::Count32, nullptr, 0, InfoSource::None},
    {10002, "DESCRIBE_PARAMETER", InfoKind::Text, "N", 0, InfoSource::None},
    {10003, "CATALOG_NAME", InfoKind::Source, nullptr, 0, InfoSource::CatalogName},
    {10004, "COLLATION_SEQ", InfoKind::Text, "", 0, InfoSource::None},
    {10005, "MAX_IDENTIFIER_LEN", InfoKind::Count16, nullptr, 0, InfoSource::None},
    {10021, "ASYNC_MODE", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {65003, "OJ_CAPABILITIES", InfoKind::Mask32, nullptr, 0x39, InfoSource::None},
};

// Dividing the size of the whole array by that of one row keeps the count in step when rows are
// added or removed. FindInfoRecord uses it to place the end of its search, so a count kept by hand
// that fell behind would hide the last rows.
const std::size_t kInfoRecordCount = sizeof kInfoRecords / sizeof kInfoRecords[0];

// Null means that the type is not answered at this level, and GetInfo turns it into the
// InfoNotSupported diagnostic. The order of the stages matters. The range check comes first and
// also covers the level's own records, so a record for a type outside the ranges is never
// returned. The level's records come before the base table so that they can replace its rows. If a
// level answers only 0 to 114, type 115 gives null although the base table has a row for it, while
// type 46 passes on to the next stage.
const InfoRecord* FindInfoRecord(uint16_t type, const InfoLevel& level) {
    // A null list means no restriction, and every type goes on to the lookups below. That differs
    // from a list that is present but has a count of 0: none_of is true for an empty range, so
    // such a level would answer nothing at all.
    if (level.answered != nullptr) {
        const InfoTypeRange* end = level.answered + level.answered_count;
        // Both ends of a range belong to it, so a single type is written with first equal to last.
        // A range of 6 to 9 admits 6 and 9 and turns away 10. Each range is tried until one
        // matches, which means they may overlap and need no particular order.
        if (std::none_of(level.answered, end,
                         [type](const InfoTypeRange& r) { return type >= r.first && type <= r.last; }))
            return nullptr;
    }
    // A level's record replaces the base row as a whole; nothing is merged, so it has to be
    // complete, with its own trace name, kind, value and source. It may also add a type that the
    // base table lacks. The scan runs from the front and needs no sorted order, and if a type
    // appears twice the first record wins.
    for (std::size_t i = 0; i < level.override_count; ++i)
        if (level.overrides[i].type == type)
            return &level.overrides[i];
    // One past the last row: the limit of the search and also what the search returns when every
    // row's type is below the one asked for.
    const InfoRecord* end = kInfoRecords + kInfoRecordCount;
    // Gives the first row whose type is not less than the one asked for, which is not yet a match:
    // 76 has no row and lands on 77. The comparison takes a record on the left and a bare number
    // on the right, so no dummy record has to be built for the search. It relies on the ascending
    // order of the table; a row out of place could be passed over and its type reported as not
    // supported.
    const InfoRecord* it =
        std::lower_bound(kInfoRecords, end, type, [](const InfoRecord& r, uint16_t t) { return r.type < t; });
    // The end test has to come first, because the end pointer must not be read. Type 65535 is
    // above the last row, 65003, and stops at that test. Type 76 passes it but fails the
    // comparison with 77, so both give null.
    return it != end && it->type == type ? it : nullptr;
}

// Finds the level's special trace form for a type. TraceAnswer calls it only once tracing is known
// to be on, so the scan costs nothing in an untraced call. The row is matched by type alone,
// whether the answer came from the level's records or the base table, so a level that changes the
// kind of an answer should have a trace row whose form still suits it.
const InfoTraceRow* FindInfoTrace(uint16_t type, const InfoLevel& level) {
    // With a count of 0 the rows are not touched. They need no order, and the first of two rows
    // for one type is used.
    for (std::size_t i = 0; i < level.trace_row_count; ++i)
        if (level.trace_rows[i].type == type)
            return &level.trace_rows[i];
    // Unlike a null from FindInfoRecord this is no error: the answer is then traced under the
    // record's own name, as text or in the level's number format.
    return nullptr;
}

} // namespace vrexdrv
