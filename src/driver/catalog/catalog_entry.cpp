// The catalog entry points: trace, find the statement, copy the texts (trailing blanks dropped, an
// absent text sent as an empty one) and hand them to the statement's request, or refuse.
#include "driver/catalog/catalog_entry.h"

#include <sqlext.h>

#include <cstddef>
#include <cstring>

#include "driver/base/odbc_level.h"
#include "driver/base/trace.h"
#include "driver/stmt/enter.h"

namespace vrexdrv {

namespace {

// Runs the ODBC catalog calls through one path. An entry point traces its handle, lays out its
// text arguments as an array of TextArg and gives RunCatalog a small function that picks the
// matching Statement request. That function finds the copied texts by index, so the order of the
// array and the indexes used in the lambda must change together. Calls the driver does not offer
// take the same path but end in a posted diagnostic instead of a request. SQLGetTypeInfo has no
// texts and enters the statement by itself.
struct TextArg {
    const char* name;
    const SQLCHAR* text;
    // A count of characters, SQL_NTS for a text that ends at its NUL, or SQL_NULL_DATA for an
    // absent one.
    SQLSMALLINT length;
    // Posted when this text cannot be copied; a call names another value here for an argument that
    // has a diagnostic of its own.
    Diag copy_failure = Diag::MemoryAllocation;
};

// The common path of every catalog call; op receives the statement and the copied texts.
template <std::size_t N, class Op> SQLRETURN RunCatalog(SQLHSTMT statement, const TextArg (&args)[N], Op op) {
    // The arguments are traced before the handle is looked up, so a call on a bad handle still
    // leaves them in the trace.
    for (const TextArg& a : args)
        TraceStringArg(a.name, reinterpret_cast<const char*>(a.text), a.length);
    // stmt stays in scope until the function returns, so op runs while the statement is still
    // entered.
    auto stmt = EnterStatement(statement);
    if (!stmt)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    // texts[i] belongs to args[i]. The copies end with this function, so op must not leave a
    // pointer to them behind in the statement.
    String texts[N];
    // The first text that cannot be copied ends the call with its own diagnostic; op has not run
    // by then, so no request has gone out.
    for (std::size_t i = 0; i < N; ++i)
        if (!texts[i].SetString(reinterpret_cast<const char*>(args[i].text),
                                static_cast<int16_t>(args[i].length)))
            return TraceReturnCode(VREX_POST_DIAG(*stmt, SQL_ERROR, args[i].copy_failure));
    // A refusal posted by op and a result from the server leave the same way, through the return
    // code trace.
    return TraceReturnCode(op(*stmt, texts));
}

// The calls about one table: its qualifier, owner and name.
template <class Op>
SQLRETURN OnTable(SQLHSTMT statement, const SQLCHAR* qualifier, SQLSMALLINT qualifier_length,
                  const SQLCHAR* owner, SQLSMALLINT owner_length, const SQLCHAR* table,
                  SQLSMALLINT table_length, Op op) {
    // Fixes the indexes for the calls that use this helper: t[0] is the qualifier, t[1] the owner
    // and t[2] the table.
    const TextArg args[] = {{"szTableQualifier", qualifier, qualifier_length},
                            {"szTableOwner", owner, owner_length},
                            {"szTableName", table, table_length}};
    return RunCatalog(statement, args, op);
}

// The calls about columns of a table: the table's three texts and the column name, with the
// diagnostics of a qualifier and a column name that cannot be copied.
template <class Op>
SQLRETURN OnColumn(SQLHSTMT statement, const SQLCHAR* qualifier, SQLSMALLINT qualifier_length,
                   const SQLCHAR* owner, SQLSMALLINT owner_length, const SQLCHAR* table,
                   SQLSMALLINT table_length, const SQLCHAR* column, SQLSMALLINT column_length,
                   Diag qualifier_copy, Diag column_copy, Op op) {
    // The owner and the table keep the default copy diagnostic; the qualifier and the column,
    // t[3], take the ones the caller passed.
    const TextArg args[] = {{"szTableQualifier", qualifier, qualifier_length, qualifier_copy},
                            {"szTableOwner", owner, owner_length},
                            {"szTableName", table, table_length},
                            {"szColumnName", column, column_length, column_copy}};
    return RunCatalog(statement, args, op);
}

// A text the application left out or gave empty.
bool Missing(const TextArg& a) {
    // The null test must come first, because the last test reads text[0]. A length of 0 counts as
    // missing whatever the pointer holds, and "" with SQL_NTS does too.
    return !a.text || a.length == SQL_NULL_DATA || a.length == 0 ||
           (a.length == SQL_NTS && a.text[0] == '\0');
}

// True for exactly one percent sign: "%" with SQL_NTS or with length 1. "%%" is an ordinary
// pattern and gives false, as does an absent text.
bool IsPercent(const TextArg& a) {
    if (!a.text)
        return false;
    if (a.length == SQL_NTS)
        return std::strcmp(reinterpret_cast<const char*>(a.text), "%") == 0;
    // With an explicit length the text need not be terminated, so just the counted character is
    // looked at: "%abc" with length 1 is a "%".
    return a.length == 1 && a.text[0] == '%';
}

// Asking for every qualifier (or owner) of a table type lists nothing on the server unless that
// "%" goes as an empty text: the qualifier when the owner is missing, else the owner when the
// qualifier is. An empty type names no table type: the "%" then asks for the list of qualifiers
// (or owners) itself, as with no type at all.
void WidenTableTypeSearch(TextArg& qualifier, TextArg& owner, const TextArg& table, const TextArg& type) {
    // A named table or a missing type leaves both arguments as the application gave them.
    if (!Missing(table) || Missing(type))
        return;
    // Setting the length to 0 is enough to make the text empty; the application's own buffer is
    // not touched. With qualifier "%", no owner, no table and type "VIEW", the qualifier goes out
    // empty. With "%" for both qualifier and owner neither is missing, so nothing changes.
    if (IsPercent(qualifier) && Missing(owner))
        qualifier.length = 0;
    else if (IsPercent(owner) && Missing(qualifier))
        owner.length = 0;
}

} // namespace

// Lists tables by qualifier, owner, name and type. Unlike the other calls it may alter its
// arguments before they are copied, which is why its array is not const.
SQLRETURN ApiTables(SQLHSTMT statement, const SQLCHAR* qualifier, SQLSMALLINT qualifier_length,
                    const SQLCHAR* owner, SQLSMALLINT owner_length, const SQLCHAR* table,
                    SQLSMALLINT table_length, const SQLCHAR* type, SQLSMALLINT type_length) {
    TextArg args[] = {{"szTableQualifier", qualifier, qualifier_length},
                      {"szTableOwner", owner, owner_length},
                      {"szTableName", table, table_length},
                      {"szTableType", type, type_length, Diag::TablesTypeCopy}};
    // This has to happen before RunCatalog, which copies the texts by these lengths. The string
    // trace therefore shows the widened arguments, not the ones the application passed.
    if (kLevel.tables_type_search_widened)
        WidenTableTypeSearch(args[0], args[1], args[2], args[3]);
    dbg_printf('A', 2, "SQLTables: hstmt=%p", statement);
    return RunCatalog(statement, args,
                      [](Statement& s, String* t) { return s.Tables(t[0], t[1], t[2], t[3]); });
}

// Lists columns. A column name that cannot be copied has its own diagnostic here, while the
// qualifier keeps the general memory one.
SQLRETURN ApiColumns(SQLHSTMT statement, const SQLCHAR* qualifier, SQLSMALLINT qualifier_length,
                     const SQLCHAR* owner, SQLSMALLINT owner_length, const SQLCHAR* table,
                     SQLSMALLINT table_length, const SQLCHAR* column, SQLSMALLINT column_length) {
    dbg_printf('A', 2, "SQLColumns: hstmt=%p", statement);
    return OnColumn(statement, qualifier, qualifier_length, owner, owner_length, table, table_length, column,
                    column_length, Diag::MemoryAllocation, Diag::ColumnsColumnNameCopy,
                    [](Statement& s, String* t) { return s.Columns(t[0], t[1], t[2], t[3]); });
}

// Lists indexes and statistics. The two option codes are handed on as received, with no range
// check at this level.
SQLRETURN ApiStatistics(SQLHSTMT statement, const SQLCHAR* qualifier, SQLSMALLINT qualifier_length,
                        const SQLCHAR* owner, SQLSMALLINT owner_length, const SQLCHAR* table,
                        SQLSMALLINT table_length, SQLUSMALLINT unique, SQLUSMALLINT accuracy) {
    dbg_printf('A', 2, "SQLStatistics: hstmt=%p, fUnique=%u, fAccuracy=%u", statement, unique, accuracy);
    // Capturing by reference is fine because the lambda runs and finishes inside OnTable, while
    // unique and accuracy still exist.
    return OnTable(statement, qualifier, qualifier_length, owner, owner_length, table, table_length,
                   [&](Statement& s, String* t) { return s.Statistics(t[0], t[1], t[2], unique, accuracy); });
}

// The request itself may refuse, when the server has no primary keys; by then the handle has been
// checked and the texts copied.
SQLRETURN ApiPrimaryKeys(SQLHSTMT statement, const SQLCHAR* qualifier, SQLSMALLINT qualifier_length,
                         const SQLCHAR* owner, SQLSMALLINT owner_length, const SQLCHAR* table,
                         SQLSMALLINT table_length) {
    dbg_printf('A', 2, "SQLPrimaryKeys: hstmt=%p", statement);
    return OnTable(statement, qualifier, qualifier_length, owner, owner_length, table, table_length,
                   [](Statement& s, String* t) { return s.PrimaryKeys(t[0], t[1], t[2]); });
}

// Takes two tables, the one with the primary key and the one with the foreign key, three texts for
// each.
SQLRETURN ApiForeignKeys(SQLHSTMT statement, const SQLCHAR* pk_qualifier, SQLSMALLINT pk_qualifier_length,
                         const SQLCHAR* pk_owner, SQLSMALLINT pk_owner_length, const SQLCHAR* pk_table,
                         SQLSMALLINT pk_table_length, const SQLCHAR* fk_qualifier,
                         SQLSMALLINT fk_qualifier_length, const SQLCHAR* fk_owner,
                         SQLSMALLINT fk_owner_length, const SQLCHAR* fk_table, SQLSMALLINT fk_table_length) {
    dbg_printf('A', 2, "SQLForeignKeys: hstmt=%p", statement);
    const TextArg args[] = {{"szPkTableQualifier", pk_qualifier, pk_qualifier_length},
                            {"szPkTableOwner", pk_owner, pk_owner_length},
                            {"szPkTableName", pk_table, pk_table_length},
                            {"szFkTableQualifier", fk_qualifier, fk_qualifier_length},
                            {"szFkTableOwner", fk_owner, fk_owner_length},
                            {"szFkTableName", fk_table, fk_table_length}};
    // The six copies lie in one array: t points at the primary key table's three texts (0 to 2)
    // and t + 3 at the foreign key table's (3 to 5). Reordering args would swap or mix the two
    // tables.
    return RunCatalog(statement, args, [](Statement& s, String* t) { return s.ForeignKeys(t, t + 3); });
}

// The column type comes first and the scope and nullable codes last, in the call as in the
// request; the three texts between them are the usual ones about a table.
SQLRETURN ApiSpecialColumns(SQLHSTMT statement, SQLUSMALLINT column_type, const SQLCHAR* qualifier,
                            SQLSMALLINT qualifier_length, const SQLCHAR* owner, SQLSMALLINT owner_length,
                            const SQLCHAR* table, SQLSMALLINT table_length, SQLUSMALLINT scope,
                            SQLUSMALLINT nullable) {
    dbg_printf('A', 2, "SQLSpecialColumns: hstmt=%p, fColType=%u, fScope=%u, fNullable=%u", statement,
               column_type, scope, nullable);
    return OnTable(statement, qualifier, qualifier_length, owner, owner_length, table, table_length,
                   [&](Statement& s, String* t) {
                       return s.SpecialColumns(column_type, t[0], t[1], t[2], scope, nullable);
                   });
}

// Lists the privileges on tables; it differs from ApiPrimaryKeys in the request it picks, and that
// request has no check of what the server supports.
SQLRETURN ApiTablePrivileges(SQLHSTMT statement, const SQLCHAR* qualifier, SQLSMALLINT qualifier_length,
                             const SQLCHAR* owner, SQLSMALLINT owner_length, const SQLCHAR* table,
                             SQLSMALLINT table_length) {
    dbg_printf('A', 2, "SQLTablePrivileges: hstmt=%p", statement);
    return OnTable(statement, qualifier, qualifier_length, owner, owner_length, table, table_length,
                   [](Statement& s, String* t) { return s.TablePrivileges(t[0], t[1], t[2]); });
}

// Refuses, but after the common path: a bad handle still gives SQL_INVALID_HANDLE, and a qualifier
// that cannot be copied gives its own diagnostic rather than the "not available" one.
SQLRETURN ApiColumnPrivileges(SQLHSTMT statement, const SQLCHAR* qualifier, SQLSMALLINT qualifier_length,
                              const SQLCHAR* owner, SQLSMALLINT owner_length, const SQLCHAR* table,
                              SQLSMALLINT table_length, const SQLCHAR* column, SQLSMALLINT column_length) {
    dbg_printf('A', 2, "SQLColumnPrivileges: hstmt=%p", statement);
    return OnColumn(statement, qualifier, qualifier_length, owner, owner_length, table, table_length, column,
                    column_length, Diag::ColumnPrivilegesQualifierCopy, Diag::MemoryAllocation,
                    [](Statement& s, String*) {
                        // The copied texts go unused; posting on the statement lets the
                        // application read the reason from it.
                        return VREX_POST_DIAG(s, SQL_ERROR, Diag::ColumnPrivilegesNotAvailable);
                    });
}

// Builds its array itself instead of using OnTable, because its arguments are traced under
// procedure names.
SQLRETURN ApiProcedures(SQLHSTMT statement, const SQLCHAR* qualifier, SQLSMALLINT qualifier_length,
                        const SQLCHAR* owner, SQLSMALLINT owner_length, const SQLCHAR* procedure,
                        SQLSMALLINT procedure_length) {
    dbg_printf('A', 2, "SQLProcedures: hstmt=%p", statement);
    const TextArg args[] = {{"szProcQualifier", qualifier, qualifier_length},
                            {"szProcOwner", owner, owner_length},
                            {"szProcName", procedure, procedure_length}};
    return RunCatalog(statement, args, [](Statement& s, String*) {
        return VREX_POST_DIAG(s, SQL_ERROR, Diag::ProceduresCatalogNotAvailable);
    });
}

// Like ApiProcedures, with the column name as a fourth text and a separate diagnostic for the
// refusal.
SQLRETURN ApiProcedureColumns(SQLHSTMT statement, const SQLCHAR* qualifier, SQLSMALLINT qualifier_length,
                              const SQLCHAR* owner, SQLSMALLINT owner_length, const SQLCHAR* procedure,
                              SQLSMALLINT procedure_length, const SQLCHAR* column,
                              SQLSMALLINT column_length) {
    dbg_printf('A', 2, "SQLProcedureColumns: hstmt=%p", statement);
    const TextArg args[] = {{"szProcQualifier", qualifier, qualifier_length},
                            {"szProcOwner", owner, owner_length},
                            {"szProcName", procedure, procedure_length},
                            {"szColumnName", column, column_length}};
    return RunCatalog(statement, args, [](Statement& s, String*) {
        return VREX_POST_DIAG(s, SQL_ERROR, Diag::ProcedureColumnsNotAvailable);
    });
}

// There is nothing to copy, so RunCatalog is not used; the handle check and the return code trace
// are repeated here to keep the same behaviour.
SQLRETURN ApiGetTypeInfo(SQLHSTMT statement, SQLSMALLINT sql_type) {
    dbg_printf('A', 2, "SQLGetTypeInfo: hstmt=%p, fSqlType=%d", statement, sql_type);
    auto stmt = EnterStatement(statement);
    if (!stmt)
        return TraceReturnCode(SQL_INVALID_HANDLE);
    return TraceReturnCode(stmt->GetTypeInfo(sql_type));
}

} // namespace vrexdrv
