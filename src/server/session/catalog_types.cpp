// Statement: the catalog results built without the engine's catalog: type information and the
// special columns, plus the opening and describing every catalog result shares.
#include "common/gdebug.h"
#include "server/proto/cql_error.h"
#include "server/session/catalog_rows.h"
#include "server/session/statement.h"

namespace {

bool IsOldDateTime(int32_t t) {
    return t == 9 || t == 10 || t == 11;
}
bool IsNewDateTime(int32_t t) {
    return t == 91 || t == 92 || t == 93;
}

// The ODBC 3 subcode of a date or time type in either numbering.
int32_t DateTimeSub(int32_t t) {
    // For example 10 becomes 92, while 92 comes back unchanged.
    return IsOldDateTime(t) ? t + 82 : t;
}

} // namespace

// First step of every catalog result: it must succeed before rows are added to cursor_, and
// FinishCatalog must follow on success and failure alike.
int Statement::OpenCatalog(CatalogResult result) {
    executed_ = false;
    result_.reset(); // a failed call must not leave the previous description behind
    // The column naming is chosen once, here; FinishCatalog takes it back from the cursor, so rows
    // and description agree.
    return OpenCursor(CursorKind::Virtual, -1, CatalogColumnsNow(result));
}

// Describes the result only after all rows were built.
int Statement::FinishCatalog(CatalogResult result, int rc) {
    if (rc == 1)
        rc = CreateResult(CatalogTableName(result), cursor_->Columns());
    // rc is tested again because CreateResult may have failed as well; either way no half-built
    // cursor is left to fetch from.
    if (rc != 1)
        cursor_.reset();
    return rc;
}

// Returns 1 without adding a row when the entry is in the date numbering this connection does not
// use.
int Statement::AddTypeRow(const TypeInfoEntry& entry) {
    bool odbc3DateTime = (conn_flags & CONN_ODBC3_DATE_TIME) != 0;
    // With the option set, 9 to 11 are passed over and 91 to 93 listed; without it, the reverse.
    // Other types pass both ways.
    if (odbc3DateTime ? IsOldDateTime(entry.sqlType) : IsNewDateTime(entry.sqlType))
        return 1;
    int rc = cursor_->NewRow();
    if (rc != 1)
        return rc;
    const CursorColumnDesc* columns = cursor_->Columns();
    bool dateTime = IsOldDateTime(entry.sqlType) || IsNewDateTime(entry.sqlType);
    for (uint32_t c = 1; c <= 19 && rc == 1; ++c) {
        // A clear bit leaves the column NULL instead of writing 0 or an empty value: mask 5 fills
        // columns 1 and 3 only.
        if (!(entry.columnMask & (1u << (c - 1))))
            continue;
        const char* text = nullptr;
        int32_t number = 0;
        switch (c) {
        case 1:
            text = entry.typeName;
            break;
        case 2:
            number = entry.sqlType;
            break;
        case 3:
            number = entry.precision;
            break;
        case 4:
            text = entry.literalPrefix;
            break;
        case 5:
            text = entry.literalSuffix;
            break;
        case 6:
            text = entry.createParams;
            break;
        case 7:
            number = entry.nullable;
            break;
        case 8:
            number = entry.caseSensitive;
            break;
        case 9:
            number = entry.searchable;
            break;
        case 10:
            number = entry.unsignedAttribute;
            break;
        case 11:
            number = entry.money;
            break;
        case 12:
            number = entry.autoIncrement;
            break;
        case 13:
            text = entry.localTypeName;
            break;
        case 14:
            number = entry.minimumScale;
            break;
        case 15:
            number = entry.maximumScale;
            break;
        case 16:
            // Columns 16 and 17 are worked out from the type, not stored in the entry: 93 gives 9
            // and 93, 12 gives 12 and NULL.
            number = dateTime ? 9 : entry.sqlType;
            break;
        case 17:
            // This continue belongs to the for loop, so the column is skipped and stays NULL.
            if (!dateTime)
                continue;
            number = DateTimeSub(entry.sqlType);
            break;
        case 18:
            number = 10;
            break;
        default:
            // Column 19 ends up here and stays NULL even if its bit is set.
            continue;
        }
        // The column table decides which of the two values is written, so its types must agree
        // with the cases above; a text column whose case set only a number would stay NULL.
        bool isText = columns[c - 1].sqlType == 12 || columns[c - 1].sqlType == 1;
        rc = isText ? catalog::SetText(*cursor_, c, text) : catalog::SetNumber(*cursor_, c, number);
    }
    return rc;
}

// Type 0 lists every entry; any other value gives at most one row. Asking for 9 while the
// connection uses the newer date numbers gives an empty result.
int Statement::GetTypeInfo(int32_t sqlType) {
    gdebug_printf('S', 2, "Statement::GetTypeInfo() type=%d", sqlType);
    int rc = OpenCatalog(CatalogResult::TypeInfo);
    const TypeInfoTable& types = TypeInfoTable::Instance();
    for (int i = 0; i < types.Count() && rc == 1; ++i) {
        const TypeInfoEntry& entry = types.Entry(i);
        if (sqlType != 0 && entry.sqlType != sqlType)
            continue;
        rc = AddTypeRow(entry);
        if (sqlType != 0)
            break;
    }
    return FinishCatalog(CatalogResult::TypeInfo, rc);
}

// The names are not used and no rows are added: column types 1 and 2 give an empty result,
// anything else an error.
int Statement::SpecialColumns(int32_t columnType, const String&, const String&, const String&) {
    gdebug_printf('S', 2, "Statement::SpecialColumns() type=%d", columnType);
    int rc = OpenCatalog(CatalogResult::SpecialColumns);
    // rc is checked first so that a failed opening keeps its own error.
    if (rc == 1 && columnType != 1 && columnType != 2)
        rc = CQL_ERROR(ERR_INTERNAL);
    return FinishCatalog(CatalogResult::SpecialColumns, rc);
}
