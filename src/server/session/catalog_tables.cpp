// Statement: the catalog listings selected by search patterns: tables (with the qualifier, owner
// and table-type listings), columns and table privileges.
#include <string>
#include <vector>

#include "common/alloc_seam.h"
#include "common/gdebug.h"
#include "server/proto/cql_error.h"
#include "server/session/catalog_rows.h"
#include "server/session/statement.h"
#include "server/session/vrex_binding.h"

using catalog::DefaultQualifier;
using catalog::SetNumber;
using catalog::SetText;

namespace catalog {

int PatternPasses(const String& pattern, const char* subject, bool& pass) {
    pass = true;
    // These two patterns pass without looking at subject, so a null subject does no harm here.
    if (pattern.IsEmpty() || pattern == "%")
        return 1;
    int result = 1;
    // If Like fails, pass still holds the true set above, so callers must check the return value
    // before they trust pass.
    if (!pattern.Like(result, subject, '\\'))
        return CQL_ERROR(ErrorConstants::ERR_MEMORY_ALLOCATION);
    // Like reports a match as 0 in result, the way a string comparison does.
    pass = result == 0;
    return 1;
}

int TablePasses(const String& qualifier, const String& owner, const String& table, const TableInfo& info,
                bool& pass) {
    const char* q = DefaultQualifier();
    // Without an engine qualifier the client's pattern is ignored: the comma expression sets pass
    // and yields 1, so the owner and name tests below still run.
    int rc = q ? PatternPasses(qualifier, q, pass) : (pass = true, 1);
    // PatternPasses overwrites pass, so each later test runs only while pass is true; otherwise a
    // matching name would undo a failed owner.
    if (rc == 1 && pass)
        rc = PatternPasses(owner, info.owner, pass);
    if (rc == 1 && pass)
        rc = PatternPasses(table, info.name, pass);
    return rc;
}

} // namespace catalog

namespace {

const char* KindName(const TableInfo& info) {
    // These words are both what the client reads in column 4 and what its type filter is compared
    // with, so the listing and the filter must keep using this one function.
    return info.kind == VREX_TABLE ? "TABLE" : info.kind == VREX_VIEW ? "VIEW" : "OTHER";
}

// Adds one row per distinct value (first appearance order) with only that column set.
int AddDistinct(Cursor& cursor, uint32_t column, const char* (*valueOf)(const TableInfo&)) {
    // The values are kept as copies because info is filled anew for each table.
    std::vector<std::string> seen;
    TableInfo info;
    for (int t = 1; vrex_tables(t, &info) == 0; ++t) {
        const char* v = valueOf(info);
        // A null value is treated as an empty text, so null and empty share one row, which holds
        // "" and not NULL.
        std::string value = v ? v : "";
        bool known = false;
        for (const std::string& s : seen)
            known = known || s == value;
        if (known)
            continue;
        // The value is remembered before its row is added; running out of memory here ends the
        // listing with a recorded error.
        if (!alloc_try([&] { seen.push_back(value); }))
            return CqlError::Pending().Set(ErrorConstants::ERR_MEMORY_ALLOCATION, __FILE__, __LINE__);
        int rc = cursor.NewRow();
        // The length includes the NUL byte, as in SetText: "TABLE" is stored as 6 bytes.
        if (rc == 1)
            rc = cursor.SetColumn(column, value.c_str(), static_cast<int32_t>(value.size() + 1));
        if (rc != 1)
            return rc;
    }
    return 1;
}

// The first three values of every table row: qualifier, owner, name.
int SetTableColumns(Cursor& cursor, const TableInfo& info) {
    // The row must already exist: callers run NewRow first, then add their own columns from 4 on.
    int rc = SetText(cursor, 1, DefaultQualifier());
    if (rc == 1)
        rc = SetText(cursor, 2, info.owner);
    if (rc == 1)
        rc = SetText(cursor, 3, info.name);
    return rc;
}

} // namespace

// Three argument shapes ask for a list of qualifiers, owners or table types; anything else is a
// search by patterns. The shapes are tested first because "%" would otherwise simply match every
// table.
int Statement::Tables(const String& qualifier, const String& owner, const String& table, const String& type) {
    gdebug_printf('S', 2, "Statement::Tables() qualifier=%s owner=%s table=%s type=%s", qualifier.Data(),
                  owner.Data(), table.Data(), type.Data());
    int rc = OpenCatalog(CatalogResult::Tables);
    Cursor& cursor = *cursor_;
    TableInfo info;
    // A failed opening goes straight to FinishCatalog with its code.
    if (rc != 1) {
    } else if (qualifier == "%" && owner.IsEmpty() && table.IsEmpty()) {
        // The engine has one default qualifier, so this listing has at most one row, and none when
        // there are no tables. A missing qualifier is given as an empty text here, where table
        // rows leave it NULL.
        if (vrex_tables(1, &info) == 0) {
            const char* q = DefaultQualifier();
            rc = cursor.NewRow();
            if (rc == 1)
                rc = SetText(cursor, 1, q ? q : "");
        }
    } else if (qualifier.IsEmpty() && owner == "%" && table.IsEmpty()) {
        rc = AddDistinct(cursor, 2, [](const TableInfo& i) { return i.owner; });
    } else if (qualifier.IsEmpty() && owner.IsEmpty() && table.IsEmpty() && type == "%") {
        // Three tables and a view give two rows, "TABLE" and "VIEW", in the order they are first
        // met.
        rc = AddDistinct(cursor, 4, KindName);
    } else {
        // An empty type or "%" means no filter.
        bool typeFilter = !type.IsEmpty() && type != "%";
        for (int t = 1; rc == 1 && vrex_tables(t, &info) == 0; ++t) {
            bool pass = false;
            rc = catalog::TablePasses(qualifier, owner, table, info, pass);
            // After an error, continue leads to the loop condition, which sees rc and stops before
            // the next table is read.
            if (rc != 1 || !pass || (typeFilter && !type.InList(KindName(info))))
                continue;
            rc = cursor.NewRow();
            if (rc == 1)
                rc = SetTableColumns(cursor, info);
            if (rc == 1)
                rc = SetText(cursor, 4, KindName(info));
            // Empty remarks stay NULL here; the column listing below leaves out only null ones.
            if (rc == 1 && info.remarks && info.remarks[0])
                rc = SetText(cursor, 5, info.remarks);
        }
    }
    return FinishCatalog(CatalogResult::Tables, rc);
}

// The privileges are not looked up per table but follow from the server's read/write mode, so
// every table that passes gets the same set. Three tables give 3 rows in mode 0 and 12 in any
// other mode.
int Statement::TablePrivileges(const String& qualifier, const String& owner, const String& table) {
    gdebug_printf('S', 2, "Statement::TablePrivileges() qualifier=%s owner=%s table=%s", qualifier.Data(),
                  owner.Data(), table.Data());
    static const char* const kAll[] = {"SELECT", "INSERT", "UPDATE", "DELETE"};
    // Mode 0 uses only the first entry of kAll, so "SELECT" must stay at its head.
    int count = Vrex::RwMode() == 0 ? 1 : 4;
    int rc = OpenCatalog(CatalogResult::TablePrivileges);
    TableInfo info;
    for (int t = 1; rc == 1 && vrex_tables(t, &info) == 0; ++t) {
        bool pass = false;
        rc = catalog::TablePasses(qualifier, owner, table, info, pass);
        for (int p = 0; rc == 1 && pass && p < count; ++p) {
            rc = cursor_->NewRow();
            if (rc == 1)
                rc = SetTableColumns(*cursor_, info);
            // Column 4 is left unset, and the privileges are stated for the login name.
            if (rc == 1)
                rc = SetText(*cursor_, 5, Vrex::LoginName().c_str());
            if (rc == 1)
                rc = SetText(*cursor_, 6, kAll[p]);
        }
    }
    return FinishCatalog(CatalogResult::TablePrivileges, rc);
}

namespace {

bool IsDateTime(int32_t t) {
    // Both numberings count: 9 to 11 and 91 to 93.
    return (t >= 9 && t <= 11) || (t >= 91 && t <= 93);
}

// The bytes a client's buffer takes for a value of the column in its default C type: for a date,
// time or timestamp the ODBC structure (6, 6, 16 bytes), not the engine's storage of it; else the
// column's length.
int32_t BufferLength(int32_t sqlType, int32_t length) {
    switch (sqlType) {
    case 9:
    case 91:
    case 10:
    case 92:
        return 6;
    case 11:
    case 93:
        return 16;
    default:
        return length;
    }
}

// One row of the column listing.
int AddColumnRow(Cursor& cursor, const TableInfo& table, const ColumnInfo& col, int32_t sqlType,
                 const char* typeName, int number) {
    int rc = cursor.NewRow();
    if (rc == 1)
        rc = SetTableColumns(cursor, table);
    if (rc == 1)
        rc = SetText(cursor, 4, col.name);
    if (rc == 1)
        rc = SetNumber(cursor, 5, sqlType);
    if (rc == 1)
        rc = SetText(cursor, 6, typeName);
    // A negative display size, length or scale means the engine has no figure, and the column
    // stays NULL.
    if (rc == 1 && col.display >= 0)
        rc = SetNumber(cursor, 7, col.display);
    // The mapped type decides: a timestamp reports 16 whatever its stored length, though a
    // negative length still leaves the column NULL.
    if (rc == 1 && col.length >= 0)
        rc = SetNumber(cursor, 8, BufferLength(sqlType, col.length));
    if (rc == 1 && col.scale >= 0)
        rc = SetNumber(cursor, 9, col.scale);
    if (rc == 1)
        rc = SetNumber(cursor, 11, col.nullable);
    if (rc == 1 && col.remarks)
        rc = SetText(cursor, 12, col.remarks);
    // Dates and times share the value 9 here and column 15 tells them apart: type 11 gives 9 and
    // 93. Any other type is repeated as it is, with column 15 NULL.
    if (rc == 1)
        rc = SetNumber(cursor, 14, IsDateTime(sqlType) ? 9 : sqlType);
    // Adding 82 moves the older numbers to the newer ones, 9 to 91 for instance; types from 91 on
    // are already right.
    if (rc == 1 && IsDateTime(sqlType))
        rc = SetNumber(cursor, 15, sqlType < 90 ? sqlType + 82 : sqlType);
    if (rc == 1 && (sqlType == 1 || sqlType == 12 || sqlType == -1) && col.display >= 0)
        rc = SetNumber(cursor, 16, col.display);
    // This is the position in the table, not in the listing: a pattern that matches only the third
    // column still reports 3.
    if (rc == 1)
        rc = SetNumber(cursor, 17, number);
    // Any nonzero value reads as "YES", while column 11 carries the engine's value itself.
    if (rc == 1)
        rc = SetText(cursor, 18, col.nullable ? "YES" : "NO");
    return rc;
}

} // namespace

int Statement::Columns(const String& qualifier, const String& owner, const String& table,
                       const String& column) {
    gdebug_printf('S', 2, "Statement::Columns() qualifier=%s owner=%s table=%s column=%s", qualifier.Data(),
                  owner.Data(), table.Data(), column.Data());
    int rc = OpenCatalog(CatalogResult::Columns);
    TableInfo info;
    for (int t = 1; rc == 1 && vrex_tables(t, &info) == 0; ++t) {
        bool pass = false;
        rc = catalog::TablePasses(qualifier, owner, table, info, pass);
        ColumnInfo col;
        // pass is part of the condition, so the columns of a table that was filtered out are not
        // read.
        for (int c = 1; rc == 1 && pass && vrex_columns(t, c, &col) == 0; ++c) {
            int32_t sqlType = 0;
            const char* typeName = nullptr;
            // The type is mapped before the name is tested, so a failed mapping ends the listing
            // whichever column was asked for.
            rc = Vrex::MapColumnType(col.type, &sqlType);
            // A type without a name counts as a failure too, and FinishCatalog then drops the rows
            // built so far.
            if (rc == 1 && !(typeName = Vrex::TypeName(sqlType)))
                rc = 0;
            bool named = false;
            if (rc == 1)
                rc = catalog::PatternPasses(column, col.name, named);
            if (rc == 1 && named)
                rc = AddColumnRow(*cursor_, info, col, sqlType, typeName, c);
        }
    }
    return FinishCatalog(CatalogResult::Columns, rc);
}
