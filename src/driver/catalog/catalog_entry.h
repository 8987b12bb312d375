// The catalog entry points and SQLGetTypeInfo: lists of tables, columns, indexes, keys, special
// columns and privileges, and the data types, each asked of the server as a result set.
//
// Threads: any thread; each call holds its statement's connection call lock throughout.
#pragma once

#include <sql.h>

namespace vrexdrv {

// Declares the functions that carry out the catalog calls on a statement handle. A text argument
// is followed by its length, which may be SQL_NTS for a terminated text or SQL_NULL_DATA for an
// absent one. A handle that names no statement gives SQL_INVALID_HANDLE; other failures are posted
// on the statement. A request that goes out first clears the statement's current result and, on
// success, leaves a new result set to fetch.
SQLRETURN ApiTables(SQLHSTMT statement, const SQLCHAR* qualifier, SQLSMALLINT qualifier_length,
                    const SQLCHAR* owner, SQLSMALLINT owner_length, const SQLCHAR* table,
                    SQLSMALLINT table_length, const SQLCHAR* type, SQLSMALLINT type_length);
// The column text narrows the list within the tables that the first three texts select.
SQLRETURN ApiColumns(SQLHSTMT statement, const SQLCHAR* qualifier, SQLSMALLINT qualifier_length,
                     const SQLCHAR* owner, SQLSMALLINT owner_length, const SQLCHAR* table,
                     SQLSMALLINT table_length, const SQLCHAR* column, SQLSMALLINT column_length);
// unique and accuracy travel to the server as numbers, without a check of their range here.
SQLRETURN ApiStatistics(SQLHSTMT statement, const SQLCHAR* qualifier, SQLSMALLINT qualifier_length,
                        const SQLCHAR* owner, SQLSMALLINT owner_length, const SQLCHAR* table,
                        SQLSMALLINT table_length, SQLUSMALLINT unique, SQLUSMALLINT accuracy);
// Fails with a diagnostic when the connected server has no primary key support; the statement's
// earlier result is then left as it was.
SQLRETURN ApiPrimaryKeys(SQLHSTMT statement, const SQLCHAR* qualifier, SQLSMALLINT qualifier_length,
                         const SQLCHAR* owner, SQLSMALLINT owner_length, const SQLCHAR* table,
                         SQLSMALLINT table_length);
// The primary key table's texts come first, then the foreign key table's. Refused in the same way
// when the server lacks foreign keys.
SQLRETURN ApiForeignKeys(SQLHSTMT statement, const SQLCHAR* pk_qualifier, SQLSMALLINT pk_qualifier_length,
                         const SQLCHAR* pk_owner, SQLSMALLINT pk_owner_length, const SQLCHAR* pk_table,
                         SQLSMALLINT pk_table_length, const SQLCHAR* fk_qualifier,
                         SQLSMALLINT fk_qualifier_length, const SQLCHAR* fk_owner,
                         SQLSMALLINT fk_owner_length, const SQLCHAR* fk_table, SQLSMALLINT fk_table_length);
// column_type, scope and nullable are passed on unchecked, as codes around the three texts.
SQLRETURN ApiSpecialColumns(SQLHSTMT statement, SQLUSMALLINT column_type, const SQLCHAR* qualifier,
                            SQLSMALLINT qualifier_length, const SQLCHAR* owner, SQLSMALLINT owner_length,
                            const SQLCHAR* table, SQLSMALLINT table_length, SQLUSMALLINT scope,
                            SQLUSMALLINT nullable);
SQLRETURN ApiTablePrivileges(SQLHSTMT statement, const SQLCHAR* qualifier, SQLSMALLINT qualifier_length,
                             const SQLCHAR* owner, SQLSMALLINT owner_length, const SQLCHAR* table,
                             SQLSMALLINT table_length);
// Not offered: each copies its texts and answers HYC00.
SQLRETURN ApiColumnPrivileges(SQLHSTMT statement, const SQLCHAR* qualifier, SQLSMALLINT qualifier_length,
                              const SQLCHAR* owner, SQLSMALLINT owner_length, const SQLCHAR* table,
                              SQLSMALLINT table_length, const SQLCHAR* column, SQLSMALLINT column_length);
// The procedure arguments are still traced and copied, so a bad handle or a failed copy is
// reported ahead of the refusal.
SQLRETURN ApiProcedures(SQLHSTMT statement, const SQLCHAR* qualifier, SQLSMALLINT qualifier_length,
                        const SQLCHAR* owner, SQLSMALLINT owner_length, const SQLCHAR* procedure,
                        SQLSMALLINT procedure_length);
SQLRETURN ApiProcedureColumns(SQLHSTMT statement, const SQLCHAR* qualifier, SQLSMALLINT qualifier_length,
                              const SQLCHAR* owner, SQLSMALLINT owner_length, const SQLCHAR* procedure,
                              SQLSMALLINT procedure_length, const SQLCHAR* column, SQLSMALLINT column_length);
// sql_type is sent to the server as it is, negative type codes included.
SQLRETURN ApiGetTypeInfo(SQLHSTMT statement, SQLSMALLINT sql_type);

} // namespace vrexdrv
