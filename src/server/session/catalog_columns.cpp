// The catalog column tables, kept as one record per column with both names, and the type table.
#include "server/session/catalog_columns.h"

#include <array>
#include <cstddef>

#include "engine/vrex.h"

namespace {

// One catalog column; odbc3 none: the same name in both namings.
struct CatalogColumn {
    // The ODBC 2 name, also used in the ODBC 3 naming when odbc3 is null, so it must be set in
    // every record.
    const char* odbc2;
    const char* odbc3;
    int32_t sqlType;
    // For the character types the greatest number of characters, for the numeric ones the size in
    // bytes: type 5 goes with 2, type 4 with 4.
    int32_t length;
    int32_t nullable;
};

// Builds one naming of a column table at compile time. The result has one element more than the
// table: it is never assigned and stays value-initialized after the last column, as the pointer
// handed out later carries no count.
template <size_t N>
constexpr std::array<CursorColumnDesc, N + 1> Named(const CatalogColumn (&cols)[N], bool odbc3) {
    std::array<CursorColumnDesc, N + 1> out{};
    for (size_t i = 0; i < N; ++i) {
        // The condition is the whole "odbc3 && cols[i].odbc3": TABLE_OWNER becomes TABLE_SCHEM,
        // while TABLE_NAME, with no second name, stays the same in both namings.
        out[i].name = odbc3 && cols[i].odbc3 ? cols[i].odbc3 : cols[i].odbc2;
        out[i].sqlType = cols[i].sqlType;
        out[i].length = cols[i].length;
        out[i].nullable = cols[i].nullable;
    }
    return out;
}

// Row order is column order in the result, here and in the tables below, so a row moved or
// inserted shifts the column numbers clients bind to.
constexpr CatalogColumn TABLES[] = {
    {"TABLE_QUALIFIER", "TABLE_CAT", 12, 128, 1},
    {"TABLE_OWNER", "TABLE_SCHEM", 12, 128, 1},
    {"TABLE_NAME", nullptr, 12, 128, 1},
    {"TABLE_TYPE", nullptr, 12, 128, 1},
    {"REMARKS", nullptr, 12, 254, 1},
};

// Six of the 18 columns change their name between the namings; type, length and nullability are
// shared, so an edit to them affects both.
constexpr CatalogColumn COLUMNS[] = {
    {"TABLE_QUALIFIER", "TABLE_CAT", 12, 128, 1},
    {"TABLE_OWNER", "TABLE_SCHEM", 12, 128, 1},
    {"TABLE_NAME", nullptr, 12, 128, 0},
    {"COLUMN_NAME", nullptr, 12, 128, 0},
    {"DATA_TYPE", nullptr, 5, 2, 0},
    {"TYPE_NAME", nullptr, 12, 128, 0},
    {"PRECISION", "COLUMN_SIZE", 4, 4, 1},
    {"LENGTH", "BUFFER_LENGTH", 4, 4, 1},
    {"SCALE", "DECIMAL_DIGITS", 5, 2, 1},
    {"RADIX", "NUM_PREC_RADIX", 5, 2, 1},
    {"NULLABLE", nullptr, 5, 2, 0},
    {"REMARKS", nullptr, 12, 254, 1},
    {"COLUMN_DEF", nullptr, 12, 254, 1},
    {"SQL_DATA_TYPE", nullptr, 5, 2, 0},
    {"SQL_DATETIME_SUB", nullptr, 5, 2, 1},
    {"CHAR_OCTET_LENGTH", nullptr, 4, 4, 1},
    {"ORDINAL_POSITION", nullptr, 4, 4, 0},
    {"IS_NULLABLE", nullptr, 12, 3, 1},
};

// SEQ_IN_INDEX turns into ORDINAL_POSITION in the ODBC 3 naming. It is a SMALLINT here, unlike the
// INTEGER column of that name in COLUMNS.
constexpr CatalogColumn STATISTICS[] = {
    {"TABLE_QUALIFIER", "TABLE_CAT", 12, 128, 1},
    {"TABLE_OWNER", "TABLE_SCHEM", 12, 128, 1},
    {"TABLE_NAME", nullptr, 12, 128, 0},
    {"NON_UNIQUE", nullptr, 5, 2, 1},
    {"INDEX_QUALIFIER", nullptr, 12, 128, 1},
    {"INDEX_NAME", nullptr, 12, 128, 1},
    {"TYPE", nullptr, 5, 2, 0},
    {"SEQ_IN_INDEX", "ORDINAL_POSITION", 5, 2, 1},
    {"COLUMN_NAME", nullptr, 12, 128, 1},
    {"COLLATION", "ASC_OR_DESC", 1, 1, 1},
    {"CARDINALITY", nullptr, 4, 4, 1},
    {"PAGES", nullptr, 4, 4, 1},
    {"FILTER_CONDITION", nullptr, 12, 128, 1},
};

constexpr CatalogColumn PRIMARY_KEYS[] = {
    {"TABLE_QUALIFIER", "TABLE_CAT", 12, 128, 1},
    {"TABLE_OWNER", "TABLE_SCHEM", 12, 128, 1},
    {"TABLE_NAME", nullptr, 12, 128, 0},
    {"COLUMN_NAME", nullptr, 12, 128, 1},
    {"KEY_SEQ", nullptr, 5, 2, 1},
    {"PK_NAME", nullptr, 12, 128, 1},
};

// "FK_TABLE_CAT" is the name drivers already read, kept as it is.
constexpr CatalogColumn FOREIGN_KEYS[] = {
    {"PKTABLE_QUALIFIER", "PKTABLE_CAT", 12, 128, 1},
    {"PKTABLE_OWNER", "PKTABLE_SCHEM", 12, 128, 1},
    {"PKTABLE_NAME", nullptr, 12, 128, 0},
    {"PKCOLUMN_NAME", nullptr, 12, 128, 0},
    {"FKTABLE_QUALIFIER", "FK_TABLE_CAT", 12, 128, 1},
    {"FKTABLE_OWNER", "FKTABLE_SCHEM", 12, 128, 1},
    {"FKTABLE_NAME", nullptr, 12, 128, 0},
    {"FKCOLUMN_NAME", nullptr, 12, 128, 0},
    {"KEY_SEQ", nullptr, 5, 2, 0},
    {"UPDATE_RULE", nullptr, 5, 2, 1},
    {"DELETE_RULE", nullptr, 5, 2, 1},
    {"FK_NAME", nullptr, 12, 128, 1},
    {"PK_NAME", nullptr, 12, 128, 1},
    {"DEFERRABILITY", nullptr, 5, 2, 0},
};

// Columns 7 and 8 keep the names drivers already read.
constexpr CatalogColumn SPECIAL_COLUMNS[] = {
    {"SCOPE", nullptr, 5, 2, 1},           {"COLUMN_NAME", nullptr, 12, 128, 0},
    {"DATA_TYPE", nullptr, 5, 2, 0},       {"TYPE_NAME", nullptr, 12, 128, 0},
    {"PRECISION", "COLUMN_SIZE", 4, 4, 1}, {"LENGTH", "BUFFER_LENGTH", 4, 4, 1},
    {"DECIMAL_DIGITS", nullptr, 5, 2, 1},  {"SCALE", "PSEUDO_COLUMN", 5, 2, 1},
};

constexpr CatalogColumn TABLE_PRIVILEGES[] = {
    {"TABLE_QUALIFIER", "TABLE_CAT", 12, 128, 1},
    {"TABLE_OWNER", "TABLE_SCHEM", 12, 128, 1},
    {"TABLE_NAME", nullptr, 12, 128, 1},
    {"GRANTOR", nullptr, 12, 128, 1},
    {"GRANTEE", nullptr, 12, 128, 0},
    {"PRIVILEGE", nullptr, 12, 128, 0},
    {"IS_GRANTABLE", nullptr, 12, 3, 1},
};

// The position of a row also matters to the masks below: their bits, counted from the lowest,
// follow this column order, so a column inserted in the middle would need every mask changed.
constexpr CatalogColumn TYPE_INFO[] = {
    {"TYPE_NAME", nullptr, 12, 128, 0},       {"DATA_TYPE", nullptr, 5, 2, 0},
    {"PRECISION", "COLUMN_SIZE", 4, 4, 1},    {"LITERAL_PREFIX", nullptr, 12, 128, 1},
    {"LITERAL_SUFFIX", nullptr, 12, 128, 1},  {"CREATE_PARAMS", nullptr, 12, 128, 1},
    {"NULLABLE", nullptr, 5, 2, 0},           {"CASE_SENSITIVE", nullptr, 5, 2, 0},
    {"SEARCHABLE", nullptr, 5, 2, 0},         {"UNSIGNED_ATTRIBUTE", nullptr, 5, 2, 1},
    {"MONEY", "FIXED_PREC_SCALE", 5, 2, 0},   {"AUTO_INCREMENT", "AUTO_UNIQUE_VALUE", 5, 2, 1},
    {"LOCAL_TYPE_NAME", nullptr, 12, 128, 1}, {"MINIMUM_SCALE", nullptr, 5, 2, 1},
    {"MAXIMUM_SCALE", nullptr, 5, 2, 1},      {"SQL_DATA_TYPE", nullptr, 5, 2, 0},
    {"SQL_DATETIME_SUB", nullptr, 5, 2, 1},   {"NUM_PREC_RADIX", nullptr, 4, 4, 1},
    {"INTERVAL_PRECISION", nullptr, 5, 2, 1},
};

template <size_t N> struct BothNamings {
    std::array<CursorColumnDesc, N + 1> odbc2;
    std::array<CursorColumnDesc, N + 1> odbc3;
};
// N is deduced from the table, so adding a row resizes both arrays without any count to update.
template <size_t N> constexpr BothNamings<N> Both(const CatalogColumn (&cols)[N]) {
    return {Named(cols, false), Named(cols, true)};
}

// These objects need static storage: RESULTS keeps pointers into their arrays, and callers receive
// those pointers.
constexpr auto TABLES_DESC = Both(TABLES);
constexpr auto COLUMNS_DESC = Both(COLUMNS);
constexpr auto STATISTICS_DESC = Both(STATISTICS);
constexpr auto PRIMARY_KEYS_DESC = Both(PRIMARY_KEYS);
constexpr auto FOREIGN_KEYS_DESC = Both(FOREIGN_KEYS);
constexpr auto SPECIAL_COLUMNS_DESC = Both(SPECIAL_COLUMNS);
constexpr auto TABLE_PRIVILEGES_DESC = Both(TABLE_PRIVILEGES);
constexpr auto TYPE_INFO_DESC = Both(TYPE_INFO);

struct CatalogResultRecord {
    const char* tableName;
    const CursorColumnDesc* odbc2;
    const CursorColumnDesc* odbc3;
};

// In the order of CatalogResult.
constexpr CatalogResultRecord RESULTS[] = {
    {"SYSTABLE", TABLES_DESC.odbc2.data(), TABLES_DESC.odbc3.data()},
    {"SYSCOLUMNS", COLUMNS_DESC.odbc2.data(), COLUMNS_DESC.odbc3.data()},
    {"STATISTICS", STATISTICS_DESC.odbc2.data(), STATISTICS_DESC.odbc3.data()},
    {"PRIMARYKEYS", PRIMARY_KEYS_DESC.odbc2.data(), PRIMARY_KEYS_DESC.odbc3.data()},
    {"FOREIGNKEYS", FOREIGN_KEYS_DESC.odbc2.data(), FOREIGN_KEYS_DESC.odbc3.data()},
    {"SYSINDICES", SPECIAL_COLUMNS_DESC.odbc2.data(), SPECIAL_COLUMNS_DESC.odbc3.data()},
    {"SYSPRIVILEGES", TABLE_PRIVILEGES_DESC.odbc2.data(), TABLE_PRIVILEGES_DESC.odbc3.data()},
    {"SYSTYPES", TYPE_INFO_DESC.odbc2.data(), TYPE_INFO_DESC.odbc3.data()},
};

// Which columns of a type row have a value, by kind of type.
constexpr uint32_t MASK_NUMERIC = 0x28FC7;
// Bits 0 to 8, 10 and 15: TYPE_NAME through SEARCHABLE, which takes in the literal quotes and
// CREATE_PARAMS, then MONEY and SQL_DATA_TYPE.
constexpr uint32_t MASK_CHAR = 0x85FF;
// MASK_CHAR without bit 5 (CREATE_PARAMS) and with bit 16 (SQL_DATETIME_SUB): 0x85FF - 0x20 +
// 0x10000 = 0x185DF.
constexpr uint32_t MASK_DATE = 0x185DF;
// MASK_DATE without bits 3 and 4, the literal prefix and suffix: 0x185DF - 0x18 = 0x185C7. It fits
// the rows below that pass a null quote.
constexpr uint32_t MASK_TIME = 0x185C7;
// MASK_CHAR without the two literal columns, bits 3 and 4: 0x85FF - 0x18 = 0x85E7. CREATE_PARAMS,
// bit 5, stays.
constexpr uint32_t MASK_VARCHAR = 0x85E7;

// Fills in what the type rows have in common. The quote is passed twice, as literal prefix and as
// suffix, and must agree with the mask: a type with a null quote takes a mask with bits 3 and 4
// clear.
constexpr TypeInfoEntry Type(int32_t sqlType, uint32_t mask, const char* name, int32_t precision,
                             const char* quote, const char* createParams, int32_t caseSensitive) {
    return {sqlType, mask, name, precision, quote, quote, createParams, 1, caseSensitive, 3,
            0,       0,    0,    nullptr,   0,     0};
}

// The date and time types stand twice, under the ODBC 2 code and the ODBC 3 code (DATE as 9 and
// 91), so a lookup by either code can find a row. The rows are in alphabetical order of name.
constexpr TypeInfoEntry TYPES[] = {
    Type(-7, MASK_NUMERIC, "BIT", 1, nullptr, nullptr, 0),
    Type(1, MASK_CHAR, "CHAR", 8000, "'", "max length", 1),
    Type(9, MASK_DATE, "DATE", 10, "'", nullptr, 0),
    Type(91, MASK_DATE, "DATE", 10, "'", nullptr, 0),
    Type(8, MASK_NUMERIC, "DOUBLE", 15, nullptr, nullptr, 0),
    Type(6, MASK_NUMERIC, "FLOAT", 15, nullptr, nullptr, 0),
    Type(4, MASK_NUMERIC, "INTEGER", 15, nullptr, nullptr, 0),
    Type(-1, MASK_VARCHAR, "LONGVARCHAR", 32767, nullptr, "max length", 1),
    Type(5, MASK_NUMERIC, "SMALLINT", 5, nullptr, nullptr, 0),
    Type(10, MASK_TIME, "TIME", 8, nullptr, nullptr, 0),
    Type(92, MASK_TIME, "TIME", 8, nullptr, nullptr, 0),
    Type(11, MASK_TIME, "TIMESTAMP", 19, nullptr, nullptr, 0),
    Type(93, MASK_TIME, "TIMESTAMP", 19, nullptr, nullptr, 0),
    Type(-6, MASK_NUMERIC, "TINYINT", 3, nullptr, nullptr, 0),
    Type(12, MASK_VARCHAR, "VARCHAR", 8000, nullptr, "max length", 1),
};
// The constructor below copies without a bounds check; this keeps the number of rows equal to the
// table's capacity, so a new type also needs MAX_ENTRIES raised.
static_assert(std::size(TYPES) == TypeInfoTable::MAX_ENTRIES);

} // namespace

// The enum value is used directly as an index, without a range check, so it must name a row of
// RESULTS. The returned array is static: the caller must not free it, and it stays valid for the
// life of the process.
const CursorColumnDesc* CatalogColumns(CatalogResult result, bool odbc3Names) {
    const CatalogResultRecord& r = RESULTS[static_cast<int>(result)];
    return odbc3Names ? r.odbc3 : r.odbc2;
}

const char* CatalogTableName(CatalogResult result) {
    return RESULTS[static_cast<int>(result)].tableName;
}

// The flag is read on each call, so a change of the connection's setting affects later calls but
// not a pointer already handed out.
const CursorColumnDesc* CatalogColumnsNow(CatalogResult result) {
    return CatalogColumns(result, (conn_flags & CONN_ODBC3_SCHEMA) != 0);
}

// Stores the addresses of the static rows, not copies, in the order of TYPES.
TypeInfoTable::TypeInfoTable() {
    for (const TypeInfoEntry& e : TYPES)
        entries_[count_++] = &e;
}

// Nothing is deallocated, as the entries point to static rows; the table merely counts as empty
// afterwards. The shared instance is const, so this can't be called through it.
void TypeInfoTable::Free() {
    count_ = 0;
}

const TypeInfoTable& TypeInfoTable::Instance() {
    // Built on the first call and shared by all later ones.
    static const TypeInfoTable table;
    return table;
}
