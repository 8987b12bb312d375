// The catalog requests of the VIEW statements. Their columns get session formats of fixed widths
// (kept for later statements, so a later report of a column named TABLE_NAME looks the same) whose
// NULL text is empty, so that the many NULL columns of a catalog result show as nothing.

#include <climits>
#include <cstring>
#include <sqlext.h>

#include "report/format/format_core.h"
#include "report/odbc/session.h"
#include "report/odbc/stmt.h"
#include "report/util/debug.h"
#include "report/util/panic.h"

namespace rpt {
namespace {

constexpr int kWidthFromValue = -1;

struct CatalogFormat {
    const char* name;
    int width;            // kWidthFromValue: the column's own display width
    bool empty_null_text; // false: the session's NULL text applies
};

constexpr CatalogFormat kTablesFormats[] = {
    {"TABLE_QUALIFIER", 0, true}, {"TABLE_OWNER", 16, true},          {"TABLE_NAME", 16, true},
    {"TABLE_TYPE", 10, true},     {"REMARKS", kWidthFromValue, true},
};

constexpr CatalogFormat kColumnsFormats[] = {
    {"TABLE_QUALIFIER", 0, true}, {"TABLE_OWNER", 16, true}, {"TABLE_NAME", 16, true},
    {"COLUMN_NAME", 16, true},    {"TYPE_NAME", 16, true},   {"REMARKS", kWidthFromValue, true},
};

constexpr CatalogFormat kPrivilegesFormats[] = {
    {"TABLE_QUALIFIER", 0, true}, {"GRANTOR", 0, true},  {"IS_GRANTABLE", 0, true}, {"TABLE_OWNER", 16, true},
    {"TABLE_NAME", 16, true},     {"GRANTEE", 16, true}, {"PRIVILEGE", 16, true},
};

constexpr CatalogFormat kStatisticsFormats[] = {
    {"TABLE_QUALIFIER", 0, true}, {"INDEX_QUALIFIER", 0, true},  {"COLLATION", 0, true},
    {"PAGES", 0, true},           {"FILTER_CONDITION", 0, true}, {"TABLE_OWNER", 16, true},
    {"TABLE_NAME", 16, true},     {"INDEX_NAME", 16, false},     {"COLUMN_NAME", 16, false},
};

// The catalog results keep the driver's column names and titles.
int no_col_names(int, std::string&, std::string&, std::string&) {
    return -1;
}

SQLCHAR* arg(const char* text) {
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text));
}

// A text too long for a length field goes whole, as a terminated text; the driver judges it.
SQLSMALLINT arg_len(const char* text) {
    const std::size_t n = std::strlen(text);
    return n > static_cast<std::size_t>(SHRT_MAX) ? static_cast<SQLSMALLINT>(SQL_NTS)
                                                  : static_cast<SQLSMALLINT>(n);
}

// The formats of a catalog result that the session does not hold yet.
template <std::size_t N> void add_catalog_formats(DbSession& session, const CatalogFormat (&table)[N]) {
    FormatVector& formats = session.Formats();
    for (const CatalogFormat& entry : table) {
        if (formats.Lookup(nullptr, entry.name) != nullptr)
            continue;
        Format& fmt = formats.Add();
        fmt.SetName(entry.name);
        fmt.width = entry.width;
        if (entry.empty_null_text)
            fmt.SetNullText("");
    }
}

} // namespace

int DbStmt::Tables(const char* qualifier, const char* owner, const char* name, const char* type) {
    RPT_ASSERT(stmt_ != SQL_NULL_HSTMT);
    RPT_ASSERT(qualifier != nullptr && owner != nullptr && name != nullptr && type != nullptr);
    debug_print('O', 2, "DbStmt::Tables ('%s' '%s' '%s' '%s')", qualifier, owner, name, type);
    SQLRETURN rc = SQLTables(stmt_, arg(qualifier), arg_len(qualifier), arg(owner), arg_len(owner), arg(name),
                             arg_len(name), arg(type), arg_len(type));
    if (CheckCall(rc, "SQLTables", __FILE__, __LINE__) != 0)
        return -1;
    add_catalog_formats(*session_, kTablesFormats);
    return HandleResultSet(true, no_col_names);
}

int DbStmt::Columns(const char* qualifier, const char* owner, const char* table, const char* column) {
    RPT_ASSERT(stmt_ != SQL_NULL_HSTMT);
    RPT_ASSERT(qualifier != nullptr && owner != nullptr && table != nullptr && column != nullptr);
    debug_print('O', 2, "DbStmt::Columns ('%s' '%s' '%s' '%s')", qualifier, owner, table, column);
    SQLRETURN rc = SQLColumns(stmt_, arg(qualifier), arg_len(qualifier), arg(owner), arg_len(owner),
                              arg(table), arg_len(table), arg(column), arg_len(column));
    if (CheckCall(rc, "SQLColumns", __FILE__, __LINE__) != 0)
        return -1;
    add_catalog_formats(*session_, kColumnsFormats);
    return HandleResultSet(true, no_col_names);
}

int DbStmt::TablePrivileges(const char* qualifier, const char* owner, const char* table) {
    RPT_ASSERT(stmt_ != SQL_NULL_HSTMT);
    RPT_ASSERT(qualifier != nullptr && owner != nullptr && table != nullptr);
    debug_print('O', 2, "DbStmt::TablePrivileges ('%s' '%s' '%s')", qualifier, owner, table);
    SQLRETURN rc = SQLTablePrivileges(stmt_, arg(qualifier), arg_len(qualifier), arg(owner), arg_len(owner),
                                      arg(table), arg_len(table));
    if (CheckCall(rc, "SQLTablePrivileges", __FILE__, __LINE__) != 0)
        return -1;
    add_catalog_formats(*session_, kPrivilegesFormats);
    return HandleResultSet(true, no_col_names);
}

int DbStmt::Statistics(const char* qualifier, const char* owner, const char* table) {
    RPT_ASSERT(stmt_ != SQL_NULL_HSTMT);
    RPT_ASSERT(qualifier != nullptr && owner != nullptr && table != nullptr);
    debug_print('O', 2, "DbStmt::Statistics ('%s' '%s' '%s')", qualifier, owner, table);
    // Every index (1) and the statistics as they stand (0), as the VIEW STATISTICS output expects.
    SQLRETURN rc = SQLStatistics(stmt_, arg(qualifier), arg_len(qualifier), arg(owner), arg_len(owner),
                                 arg(table), arg_len(table), 1, 0);
    if (CheckCall(rc, "SQLStatistics", __FILE__, __LINE__) != 0)
        return -1;
    add_catalog_formats(*session_, kStatisticsFormats);
    return HandleResultSet(true, nullptr);
}

} // namespace rpt
