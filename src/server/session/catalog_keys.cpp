// Statement: the catalog results for one table named exactly: statistics with its indexes, the
// primary key, and the foreign keys along the paths from master to detail tables.
#include "common/gdebug.h"
#include "server/proto/cql_error.h"
#include "server/session/catalog_rows.h"
#include "server/session/statement.h"
#include "server/session/vrex_binding.h"

using catalog::DefaultQualifier;
using catalog::SetNumber;
using catalog::SetText;

namespace {

// An exact name: empty matches anything unless required, otherwise byte for byte.
bool NameMatches(const String& arg, const char* name, bool required) {
    // An empty argument is settled here, so name may be null in that case; with required set, an
    // empty argument matches nothing.
    if (arg.IsEmpty())
        return !required;
    // A null name fails a given argument before any comparison is tried.
    return name && arg == name;
}

// The qualifier is compared only when the engine has one.
bool QualifierMatches(const String& arg) {
    const char* q = DefaultQualifier();
    return !q || NameMatches(arg, q, false);
}

// The first table named exactly (the table name must be given); 0 when none.
int FindTable(const String& qualifier, const String& owner, const String& table, TableInfo& info) {
    // A foreign qualifier counts as "not found" and saves the scan of the tables.
    if (!QualifierMatches(qualifier))
        return 0;
    // Table numbers start at 1, which leaves 0 free to mean none. With an empty owner the first
    // table of that name wins, whoever owns it. The scan also writes tables that did not match
    // into info, so a caller must test the returned number before using info.
    for (int t = 1; vrex_tables(t, &info) == 0; ++t)
        if (NameMatches(owner, info.owner, false) && NameMatches(table, info.name, true))
            return t;
    return 0;
}

// A new row with qualifier, owner and table name.
int NewTableRow(Cursor& cursor, const TableInfo& info) {
    int rc = cursor.NewRow();
    // Each step runs only while rc is 1, so the first failure is what the caller gets. A missing
    // qualifier is no failure: SetText then returns 1 and column 1 stays NULL.
    if (rc == 1)
        rc = SetText(cursor, 1, DefaultQualifier());
    if (rc == 1)
        rc = SetText(cursor, 2, info.owner);
    if (rc == 1)
        rc = SetText(cursor, 3, info.name);
    return rc;
}

} // namespace

// Builds one row for the table itself and then one for each index entry that passes the filters. A
// table that is not found gives an empty result, not an error.
int Statement::Statistics(const String& qualifier, const String& owner, const String& table, int32_t unique,
                          int32_t accuracy) {
    gdebug_printf('S', 2, "Statement::Statistics() qualifier=%s owner=%s table=%s unique=%d accuracy=%d",
                  qualifier.Data(), owner.Data(), table.Data(), unique, accuracy);
    int rc = OpenCatalog(CatalogResult::Statistics);
    TableInfo info;
    // When the opening failed, t stays 0 and the cursor is not touched.
    int t = rc == 1 ? FindTable(qualifier, owner, table, info) : 0;
    if (t > 0) {
        // CARDINALITY is reported unless the client asked for quick (accuracy 1) statistics.
        bool cardinality = accuracy != 1 && info.cardinality >= 0;
        rc = NewTableRow(*cursor_, info);
        // Column 7 is 0 in the table's own row, while index rows carry 1 or 2 there; this is how a
        // client tells them apart.
        if (rc == 1)
            rc = SetNumber(*cursor_, 7, 0);
        if (rc == 1 && cardinality)
            rc = SetNumber(*cursor_, 11, info.cardinality);
        IndexInfo ix;
        // rc is tested before the engine is asked for the next entry, so a failed row ends the
        // loop with its own code. A skipped entry still advances i.
        for (int i = 1; rc == 1 && vrex_index(t, i, &ix) == 0; ++i) {
            // Non-unique entries are dropped when the client asked for unique ones (unique 0) or
            // when the connection option rules them out. With unique 1 and the option clear, they
            // are listed.
            if (ix.non_unique && (unique == 0 || (conn_flags & CONN_STAT_IDX_PRI)))
                continue;
            // This option drops the entries of indexes with more than one part, unique or not.
            if (ix.part_count > 1 && (conn_flags & CONN_STAT_IDX_SEC))
                continue;
            rc = NewTableRow(*cursor_, info);
            if (rc == 1)
                rc = SetNumber(*cursor_, 4, ix.non_unique);
            if (rc == 1)
                rc = SetText(*cursor_, 6, ix.index_name);
            // Engine kind 2 is reported as 1, and every other kind as 2.
            if (rc == 1)
                rc = SetNumber(*cursor_, 7, ix.kind == 2 ? 1 : 2);
            if (rc == 1)
                rc = SetNumber(*cursor_, 8, ix.ordinal);
            if (rc == 1)
                rc = SetText(*cursor_, 9, ix.column_name);
            // The figure is the table's count. It fits a unique index, whose keys do not repeat;
            // for a non-unique one the column stays NULL.
            if (rc == 1 && cardinality && !ix.non_unique)
                rc = SetNumber(*cursor_, 11, info.cardinality);
        }
    }
    return FinishCatalog(CatalogResult::Statistics, rc);
}

// Reports the column of the first unique index entry as the primary key, so there is at most one
// row. Disabled primary keys, an unknown table or a table with no unique index all give an empty
// result.
int Statement::PrimaryKeys(const String& qualifier, const String& owner, const String& table) {
    gdebug_printf('S', 2, "Statement::PrimaryKeys() qualifier=%s owner=%s table=%s", qualifier.Data(),
                  owner.Data(), table.Data());
    int rc = OpenCatalog(CatalogResult::PrimaryKeys);
    TableInfo info;
    int t = rc == 1 && Vrex::PrimaryKeysEnabled() ? FindTable(qualifier, owner, table, info) : 0;
    IndexInfo ix;
    for (int i = 1; t > 0 && vrex_index(t, i, &ix) == 0; ++i) {
        if (ix.non_unique)
            continue;
        rc = NewTableRow(*cursor_, info);
        if (rc == 1)
            rc = SetText(*cursor_, 4, ix.column_name);
        // With a single row, the position within the key is 1.
        if (rc == 1)
            rc = SetNumber(*cursor_, 5, 1);
        break;
    }
    return FinishCatalog(CatalogResult::PrimaryKeys, rc);
}

// Takes each table as a possible master and walks its paths to detail tables. The pk names filter
// the outer loop and the fk names the inner one. Empty names match anything: giving only fkTable
// searches all masters for that detail table.
int Statement::ForeignKeys(const String& pkQualifier, const String& pkOwner, const String& pkTable,
                           const String& fkQualifier, const String& fkOwner, const String& fkTable) {
    gdebug_printf('S', 2, "Statement::ForeignKeys() pk=%s.%s.%s fk=%s.%s.%s", pkQualifier.Data(),
                  pkOwner.Data(), pkTable.Data(), fkQualifier.Data(), fkOwner.Data(), fkTable.Data());
    int rc = OpenCatalog(CatalogResult::ForeignKeys);
    const char* q = DefaultQualifier();
    // One engine qualifier serves both sides, so both arguments must match it; otherwise the loop
    // never starts and the result is empty.
    bool qualifiers = QualifierMatches(pkQualifier) && QualifierMatches(fkQualifier);
    TableInfo info;
    for (int t = 1; rc == 1 && qualifiers && vrex_tables(t, &info) == 0; ++t) {
        if (!NameMatches(pkOwner, info.owner, false) || !NameMatches(pkTable, info.name, false))
            continue;
        ForeignKeyInfo fk;
        for (int k = 1; rc == 1 && vrex_fkeys(t, k, &fk) == 0; ++k) {
            // The detail side's owner is compared with the path's database name, the same value
            // that columns 2 and 6 receive below.
            if (!NameMatches(fkOwner, fk.database, false) || !NameMatches(fkTable, fk.detail_table, false))
                continue;
            rc = cursor_->NewRow();
            // A null q leaves both qualifier columns NULL without stopping the row.
            for (uint32_t c : {1u, 5u})
                if (rc == 1)
                    rc = SetText(*cursor_, c, q);
            for (uint32_t c : {2u, 6u})
                if (rc == 1)
                    rc = SetText(*cursor_, c, fk.database);
            if (rc == 1)
                rc = SetText(*cursor_, 3, fk.master_table);
            if (rc == 1)
                rc = SetText(*cursor_, 4, fk.master_column);
            if (rc == 1)
                rc = SetText(*cursor_, 7, fk.detail_table);
            if (rc == 1)
                rc = SetText(*cursor_, 8, fk.detail_column);
            // A path joins one master column to one detail column, so its sequence number is 1.
            if (rc == 1)
                rc = SetNumber(*cursor_, 9, 1);
            if (rc == 1)
                rc = SetNumber(*cursor_, 14, 7);
        }
    }
    return FinishCatalog(CatalogResult::ForeignKeys, rc);
}
