// The shared protocol tables: every element id, message id and enumerated value with its name, and
// "<unknown>" at the gaps and past the ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "odbcproto/ids.h"
#include "odbcproto/values.h"

namespace {

using namespace odbcproto;

// The position is the element id: accessMode is 0, versionElement 60 and fetchDataBulk 64. The
// order is nearly alphabetical but not quite (autocommitMode precedes accuracy, and the last four
// names follow versionElement), so sorting the list or inserting a name in the middle would shift
// the ids after it.
const char* const kElementNames[] = {
    "accessMode",
    "autocommitMode",
    "accuracy",
    "binaryValue",
    "bookmarkUseOption",
    "columnName",
    "columnNumber",
    "columnNumberVector",
    "concurrencyOption",
    "connectOption",
    "cursorName",
    "cursorTypeOption",
    "descriptorType",
    "errorCode",
    "errorText",
    "fetchData",
    "fetchDataSet",
    "fetchType",
    "fileName",
    "freeOption",
    "indexType",
    "keysetOption",
    "lengthElement",
    "lineNumber",
    "maxLength",
    "maxRows",
    "nativeError",
    "nativeLengthValues",
    "noscanOption",
    "numberOfColumns",
    "numberOfParameters",
    "numberOfRows",
    "numberOfRowsInSet",
    "nullability",
    "parameterDataElement",
    "parameterDataSetElement",
    "parameterSetDescription",
    "password",
    "precision",
    "resultSetDescription",
    "retrieveDataOption",
    "returnCode",
    "rowNumber",
    "rowsetSize",
    "scale",
    "specialColumnScope",
    "specialColumnType",
    "sqlDataType",
    "sqlstate",
    "statement",
    "statementId",
    "statusValueArray",
    "tableName",
    "tableOwner",
    "tableQualifier",
    "tableType",
    "transactionIsolationLevel",
    "transactionType",
    "updatableElement",
    "userName",
    "versionElement",
    "dataSource",
    "propName",
    "propValue",
    "fetchDataBulk",
};

TEST(OdbcProtoNames, EveryElementIdHasItsName) {
    // Checked before the loop, which indexes the array up to 64; with an entry missing it would
    // read past the end.
    ASSERT_EQ(std::size(kElementNames), 65u);
    for (int id = 0; id <= 64; ++id)
        EXPECT_STREQ(ElementName(id), kElementNames[id]) << "element " << id;
    // -1 and 65 lie directly outside the valid range 0 to 64, where an off-by-one bound would
    // show. The larger ids check that the lookup is bounded far from the table as well.
    for (int id : {-1, 65, 100, 0x7FFFFFFF})
        EXPECT_STREQ(ElementName(id), "<unknown>") << "element " << id;
}

// One expected row. The id is written out, so unlike the element names a row does not depend on
// its place in the array.
struct MessageCase {
    int id;
    const char* name;
    // The answer expected from MessageHasClass. It is independent of the name: a message without a
    // class, such as cancel, must still be named.
    bool has_class;
};

// Ids run from 0 to 47 without a gap. Eleven of them expect no class, and these are scattered
// through the range, so the flag cannot be derived from the id and has to be set row by row.
const MessageCase kMessages[] = {
    {0, "allocStmt", true},
    {1, "cancel", false},
    {2, "colAttributes", false},
    {3, "columnPrivileges", false},
    {4, "columns", true},
    {5, "connect", true},
    {6, "describeCol", false},
    {7, "describeParam", false},
    {8, "disconnect", true},
    {9, "errorFunction", true},
    {10, "execDirect", true},
    {11, "execute", true},
    {12, "extendedFetch", false},
    {13, "fetch", true},
    {14, "foreignKeys", true},
    {15, "freeStmt", true},
    {16, "getCursorName", true},
    {17, "getData", true},
    {18, "getRowNumber", true},
    {19, "getTypeInfo", true},
    {20, "moreResults", false},
    {21, "nativeSql", false},
    {22, "numParams", false},
    {23, "prepare", true},
    {24, "primaryKeys", true},
    {25, "rowCount", true},
    {26, "setAccessMode", true},
    {27, "setAutocommit", true},
    {28, "setCursorConcurrency", true},
    {29, "setCursorName", true},
    {30, "setCursorType", true},
    {31, "setMaxLength", true},
    {32, "setMaxRows", true},
    {33, "setNoscanOption", true},
    {34, "setPos", false},
    {35, "setRetrieveData", true},
    {36, "setRowsetSize", true},
    {37, "setScrollOptions", false},
    {38, "setTransactionIsolation", true},
    {39, "setUseBookmarks", true},
    {40, "specialColumns", true},
    {41, "statistics", true},
    {42, "tablePrivileges", true},
    {43, "tables", true},
    {44, "transact", true},
    {45, "getProp", true},
    {46, "setProp", true},
    {47, "bulkFetch", true},
};

TEST(OdbcProtoNames, EveryMessageIdHasItsNameAndWhetherTheServerServesIt) {
    // Guards against a row being dropped, which the loop over the array could not notice by
    // itself.
    ASSERT_EQ(std::size(kMessages), 48u);
    for (const auto& m : kMessages) {
        EXPECT_STREQ(MessageName(m.id), m.name) << "message " << m.id;
        EXPECT_EQ(MessageHasClass(m.id), m.has_class) << "message " << m.id;
    }
    // 48 is the first id past the table and -1 the last before it. Outside the range both lookups
    // must give a definite answer, "<unknown>" and false.
    for (int id : {-1, 48, 64, 0xFFFF}) {
        EXPECT_STREQ(MessageName(id), "<unknown>") << "message " << id;
        EXPECT_FALSE(MessageHasClass(id)) << "message " << id;
    }
}

// What one element's value table must answer. Values are given as pairs and not by position,
// because some sets are negative or have gaps.
struct ValueCase {
    // The element id whose values are tested; the same number can have another name under another
    // element, as 0 is QUICK for accuracy and UNIQUE for the index type.
    int element;
    std::vector<std::pair<int, const char*>> names;
    std::vector<int> unknown; // values next to and between the listed ones
};

// The unknown values are chosen per element. Concurrency options are 1, 2, 4 and 8, so 3 and 5
// check that a sum of two options gets no name. Return codes include -1 and -2, so the probe below
// them is -3, while 3 and 98 bound the gap between STILL_EXECUTING (2) and NEED_DATA (99). SQL
// data types run from -7 to 12 without a gap, so -8 and 13 are the nearest values outside.
TEST(OdbcProtoNames, EveryEnumeratedValueHasItsName) {
    const ValueCase cases[] = {
        {ELEM_ACCESS_MODE, {{0, "MODE_READ_WRITE"}, {1, "MODE_READ_ONLY"}}, {-1, 2}},
        {ELEM_ACCURACY, {{0, "QUICK"}, {1, "ENSURE"}}, {-1, 2}},
        {ELEM_AUTOCOMMIT_MODE, {{0, "AUTOCOMMIT_OFF"}, {1, "AUTOCOMMIT_ON"}}, {-1, 2}},
        {ELEM_BOOKMARK_USE_OPTION, {{0, "UB_OFF"}, {1, "UB_ON"}}, {-1, 2}},
        {ELEM_CONCURRENCY_OPTION,
         {{1, "READ_ONLY"}, {2, "LOCK"}, {4, "ROWVER"}, {8, "VALUES"}},
         {0, 3, 5, 16}},
        {ELEM_CURSOR_TYPE_OPTION,
         {{0, "CURSOR_FORWARD_ONLY"},
          {1, "CURSOR_KEYSET_DRIVEN"},
          {2, "CURSOR_DYNAMIC"},
          {3, "CURSOR_STATIC"}},
         {-1, 4}},
        {ELEM_FREE_OPTION, {{0, "CLOSE"}, {1, "DROP"}, {2, "UNBIND"}, {3, "RESET_PARAMS"}}, {-1, 4}},
        {ELEM_INDEX_TYPE, {{0, "UNIQUE"}, {1, "ALL"}}, {-1, 2}},
        {ELEM_NOSCAN_OPTION, {{0, "NOSCAN_OFF"}, {1, "NOSCAN_ON"}}, {-1, 2}},
        {ELEM_NULLABILITY, {{0, "NO_NULLS"}, {1, "YES_NULLS"}, {2, "NULLABLE_UNKNOWN"}}, {-1, 3}},
        {ELEM_RETRIEVE_DATA_OPTION, {{0, "RD_OFF"}, {1, "RD_ON"}}, {-1, 2}},
        {ELEM_RETURN_CODE,
         {{0, "SUCCESS"},
          {1, "SUCCESS_WITH_INFO"},
          {2, "STILL_EXECUTING"},
          {99, "NEED_DATA"},
          {100, "NO_DATA_FOUND"},
          {-1, "RC_ERROR"},
          {-2, "INVALID_HANDLE"}},
         {-3, 3, 98, 101}},
        {ELEM_SPECIAL_COLUMN_SCOPE, {{0, "CURROW"}, {1, "TRANSACTION"}, {2, "SESSION"}}, {-1, 3}},
        {ELEM_SPECIAL_COLUMN_TYPE, {{1, "BEST_ROWID"}, {2, "SCT_ROWVER"}}, {0, 3}},
        {ELEM_SQL_DATA_TYPE,
         {{-7, "BIT"},    {-6, "TINYINT"},     {-5, "BIGINT"},   {-4, "LONGVARBINARY"}, {-3, "VARBINARY"},
          {-2, "BINARY"}, {-1, "LONGVARCHAR"}, {0, "ALL_TYPES"}, {1, "CHAR"},           {2, "NUMERIC"},
          {3, "DECIMAL"}, {4, "INTEGER"},      {5, "SMALLINT"},  {6, "FLOAT"},          {7, "REAL"},
          {8, "DOUBLE"},  {9, "DATE"},         {10, "TIME"},     {11, "TIMESTAMP"},     {12, "VARCHAR"}},
         {-8, 13, 91, 93}},
        {ELEM_TRANSACTION_ISOLATION_LEVEL,
         {{1, "TXN_READ_UNCOMMITTED"},
          {2, "TXN_READ_COMMITTED"},
          {4, "TXN_REPEATABLE_READ"},
          {8, "TXN_SERIALIZABLE"},
          {16, "TXN_VERSIONING"}},
         {0, 3, 32}},
        {ELEM_TRANSACTION_TYPE, {{0, "COMMIT"}, {1, "ROLLBACK"}}, {-1, 2}},
    };
    for (const auto& c : cases) {
        // HasValueNames and ValueName are separate lookups and must agree: an element with named
        // values has to report that it has them. The test below checks the opposite case.
        EXPECT_TRUE(HasValueNames(c.element)) << ElementName(c.element);
        for (const auto& [value, name] : c.names)
            EXPECT_STREQ(ValueName(c.element, value), name) << ElementName(c.element) << " " << value;
        // Expectations here are not fatal, so one run lists every wrong value, each with its
        // element's name.
        for (int value : c.unknown)
            EXPECT_STREQ(ValueName(c.element, value), "<unknown>") << ElementName(c.element) << " " << value;
    }
}

TEST(OdbcProtoNames, ElementsWithoutAValueTableNameNoValue) {
    // The error code traces as a number; other families have no value names at all.
    for (int id : std::initializer_list<int>{ELEM_ERROR_CODE, ELEM_STATEMENT_ID, ELEM_TABLE_NAME,
                                             ELEM_UPDATABLE, -1, 65}) {
        EXPECT_FALSE(HasValueNames(id)) << id;
        // Value 0 is a telling probe because many elements do name it, such as SUCCESS for the
        // return code. A lookup that fell through to another element's table would return such a
        // name here. The ids -1 and 65 check the same for elements that do not exist.
        EXPECT_STREQ(ValueName(id, 0), "<unknown>") << id;
    }
}

} // namespace
