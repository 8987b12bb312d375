// The ODBC 2 information answers: the ODBC 2 types only, the values an ODBC 2 driver reports,
// numbers traced in decimal and many answers as fixed words; SQLExtendedFetch reported not
// supported and no ODBC 3 function bitmap. A 32-bit build also answers the handle types, which an
// ODBC 2 application can hold in a 32-bit number only there.
#include <cstdint>

#include "driver/levels/level_tables.h"

namespace vrexdrv {

namespace {

#if UINTPTR_MAX > 0xFFFFFFFFu
// Describes as constant tables how the ODBC 2 build answers and traces SQLGetInfo. A type must
// first fall in a range of kAnswered; its record then comes from kOverrides if it has a row there,
// else from the common table, and kTraceRows decides how the answer is logged. kOdbc2Info joins
// these tables for kLevel. The ranges here leave out 3, 4 and 76, so the handle rows of kOverrides
// have no effect in a 64-bit build.
constexpr InfoTypeRange kAnswered[] = {{0, 2}, {6, 75}, {77, 114}, {10003, 10003}, {65003, 65003}};
#else
// Types 3, 4 and 76 are let in here. Type 5, SQL_DRIVER_HSTMT, stays out of both lists because
// SQLGetInfo answers it itself, as answers_driver_hstmt says.
constexpr InfoTypeRange kAnswered[] = {{0, 4}, {6, 114}, {10003, 10003}, {65003, 65003}};
#endif

// Handle rows carry no constant: their number is 0 and the source names the handle to report.
// CONVERT_REAL is a real answer of 0, an empty conversion mask, and not a refusal.
constexpr InfoRecord kOverrides[] = {
    {3, "DRIVER_HDBC", InfoKind::Handle32, nullptr, 0, InfoSource::ConnectionHandle},
    {4, "DRIVER_HENV", InfoKind::Handle32, nullptr, 0, InfoSource::EnvironmentHandle},
    {10, "ODBC_VER", InfoKind::Text, "02.01", 0, InfoSource::None},
    {64, "CONVERT_REAL", InfoKind::Mask32, nullptr, 0x0, InfoSource::None},
    {76, "DRIVER_HLIB", InfoKind::Handle32, nullptr, 0, InfoSource::LibraryHandle},
    {77, "DRIVER_ODBC_VER", InfoKind::Text, "02.00", 0, InfoSource::None},
};

constexpr InfoTraceForm kFixed = InfoTraceForm::Fixed;

// A Fixed line does not show the value, so a changed answer needs its line changed here too. The
// Named row counts names from 0: TXN_CAPABLE 0 is traced as TC_NONE and 1 as TC_DML, and the last
// name needs its comma as well.
constexpr InfoTraceRow kTraceRows[] = {
    {1, InfoTraceForm::Renamed, "MAX_CONCURRENT_ACTIVITIES"},
    {8, kFixed, "    FETCH_DIRECTION=FD_FETCH_NEXT"},
    {9, kFixed, "    ODBC_API_CONFORMANCE=OAC_LEVEL1"},
    {11, kFixed, "    ROW_UPDATES=No"},
    {12, kFixed, "    ODBC_SAG_CLI_CONFORMANCE=OSCC_COMPLIANT"},
    {14, kFixed, "    SEARCH_PATTERN_ESCAPE=\\"},
    {15, kFixed, "    ODBC_SQL_CONFORMANCE=OSC_CORE"},
    {19, kFixed, "    ACCESSIBLE_TABLES=Yes"},
    {20, kFixed, "    ACCESSIBLE_PROCEDURES=No"},
    {21, kFixed, "    PROCEDURES=No"},
    {23, kFixed, "    CURSOR_COMMIT_BEHAVIOR=CB_PRESERVE"},
    {24, kFixed, "    CURSOR_ROLLBACK_BEHAVIOR=CB_PRESERVE"},
    {26, kFixed, "    DEFAULT_TXN_ISOLATION=TXN_READ_COMMITTED"},
    {27, kFixed, "    EXPRESSIONS_IN_ORDERBY=No"},
    {28, kFixed, "    IDENTIFIER_CASE=IC_UPPER"},
    {29, InfoTraceForm::EmptyAs, "<none>"},
    {36, kFixed, "    MULT_RESULT_SETS=Y"},
    {37, kFixed, "    MULTIPLE_ACTIVE_TXN=Y"},
    {38, kFixed, "    OUTER_JOINS=Yes"},
    {43, kFixed, "    SCROLL_CONCURRENCY=SCCO_READ_ONLY"},
    {44, kFixed, "    SCROLL_OPTIONS=SO_FORWARD_ONLY"},
    {46, InfoTraceForm::Named, "TXN_CAPABLE=TC_NONE,TC_DML,"},
    {72, kFixed, "    TXN_ISOLATION_OPTION=TXN_READ_COMMITTED"},
    {73, kFixed, "    INTEGRITY=No"},
    {74, kFixed, "    CORRELATION_NAME=CN_ANY"},
    {75, kFixed, "    NON_NULLABLE_COLUMNS=NNC_NON_NULL"},
    {81, kFixed, "    GETDATA_EXTENSIONS=GD_ANY_COLUMN | GD_ANY_ORDER"},
    {83, kFixed, "    STATIC_SENSITIVITY=0"},
    {84, kFixed, "    FILE_USAGE=FILE_NOT_SUPPORTED"},
    {85, kFixed, "    NULL_COLLATION=NC_START"},
    {87, kFixed, "    COLUMN_ALIAS=Yes"},
    {88, kFixed, "    GROUP_BY=GB_GROUP_BY_CONTAINS_SELECT"},
    {89, kFixed, "    KEYWORDS"},
    {90, kFixed, "    ORDER_BY_COLUMNC_IN_SELECT=Yes"},
    {91, kFixed,
     "    SCHEMA_USAGE=SU_DML_STATEMENTS|SU_TABLE_DEFINITION|SU_INDEX_DEFINITION|SU_PRIVILEGE_DEFINITION"},
    {92, kFixed,
     "    CATALOG_USAGE=CU_DML_STATEMENTS|CU_TABLE_DEFINITION|CU_INDEX_DEFINITION|CU_PRIVILEGE_DEFINITION"},
    {93, kFixed, "    QUOTED_IDENTIFIER_CASE=IC_UPPER"},
    {94, kFixed, "    SPECIAL_CHARACTERS=not defined"},
    {103, kFixed, "    MAX_ROW_SIZE_INCLUDES_LONG=Yes"},
    {111, kFixed, "    NEED_LONG_DATA_LEN=Yes"},
    {113, kFixed, "    LIKE_ESCAPE_CLAUSE=Yes"},
    {114, kFixed, "    CATALOG_LOCATION=CL_START"},
    {10003, InfoTraceForm::YesNo, nullptr},
    {65003, kFixed, "    OJ_CAPABILITIES=OJ_LEFT|OJ_NESTED|OJ_NOT_ORDERED|OJ_INNER"},
};

constexpr uint16_t kUnsupportedFunctions[] = {59}; // SQLExtendedFetch

} // namespace

// Filled by position; the two flags are answers_driver_hstmt, then odbc3_function_bitmap, and
// swapping them would still compile. Each format takes a name and then a number. Masks print in
// decimal, so 0x1F is traced as 31, where the ODBC 3 level shows 0000001f.
const InfoLevel kOdbc2Info = {
    kAnswered,
    sizeof kAnswered / sizeof kAnswered[0],
    kOverrides,
    sizeof kOverrides / sizeof kOverrides[0],
    kTraceRows,
    sizeof kTraceRows / sizeof kTraceRows[0],
    "    %s=%d",
    "    %s=%u",
    "    %s=%u",
    true,
    false,
    kUnsupportedFunctions,
    sizeof kUnsupportedFunctions / sizeof kUnsupportedFunctions[0],
};

} // namespace vrexdrv
