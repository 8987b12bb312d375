// The export table: its fixed ordinals, the version script that lists what this build exports, and
// the names the built library really exports.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "driver/exports/export_table.h"
#include "driver/support/export_check.h"

namespace {

using vrexdrv::kExportCount;
using vrexdrv::kExportTable;

// Compares the export table with the version script in the source tree and with the dynamic
// symbols of the built library. Both are checked against the one set returned here, so script and
// library must also agree with each other. Set equality works both ways: a missing name fails just
// as an extra one does.
std::set<std::string> built_names() {
    return vrex_test::built_export_names(kExportTable, kExportCount);
}

TEST(ExportTable, OrdinalsAreFixedAndNamesUnique) {
    // Pins the number of rows, so adding or dropping an export fails here until the count is
    // changed too.
    ASSERT_EQ(kExportCount, 61u);
    std::set<std::string> names;
    for (std::size_t i = 0; i < kExportCount; ++i) {
        EXPECT_TRUE(names.insert(kExportTable[i].name).second) << kExportTable[i].name;
        if (i > 0) {
            // Strictly rising, which also rules out a repeated ordinal. Gaps are allowed: 61 rows
            // reach up to ordinal 335.
            EXPECT_LT(kExportTable[i - 1].ordinal, kExportTable[i].ordinal) << kExportTable[i].name;
        }
    }
}

// The ordinals the report programs bind.
TEST(ExportTable, OrdinalsBoundByTheReportPrograms) {
    const struct {
        int ordinal;
        const char* name;
    } bound[] = {{4, "SQLBindCol"},
                 {8, "SQLDescribeCol"},
                 {9, "SQLDisconnect"},
                 {10, "SQLError"},
                 {11, "SQLExecDirect"},
                 {13, "SQLFetch"},
                 {14, "DllMain"},
                 {15, "vrex_setDsnCredentials"},
                 {18, "SQLNumResultCols"},
                 {20, "SQLRowCount"},
                 {40, "SQLColumns"},
                 {41, "SQLDriverConnect"},
                 {45, "SQLGetInfo"},
                 {53, "SQLStatistics"},
                 {54, "SQLTables"},
                 {55, "SQLBrowseConnect"},
                 {70, "SQLTablePrivileges"},
                 {74, "SQLAllocHandle"},
                 {80, "SQLFreeHandle"},
                 {91, "SQLSetConnectAttr"},
                 {199, "LoadByOrdinal"},
                 {335, "ConfigDSN"}};
    for (const auto& b : bound) {
        const vrexdrv::ExportRow* row = nullptr;
        for (std::size_t i = 0; i < kExportCount; ++i)
            if (kExportTable[i].ordinal == b.ordinal) {
                row = &kExportTable[i];
            }
        // A fatal check, because the next line dereferences row; an ordinal absent from the table
        // is reported by its number.
        ASSERT_NE(row, nullptr) << b.ordinal;
        EXPECT_STREQ(row->name, b.name) << b.ordinal;
    }
}

TEST(ExportTable, VersionScriptListsTheBuiltRows) {
    const auto listed = vrex_test::version_script_names(VREX_SOURCE_DIR "/src/driver/exports/vrex3o.map");
    // Without this, two empty sets would compare equal and the test would pass having compared
    // nothing.
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed, built_names());
}

std::set<std::string> dynamic_symbols(const char* which) {
    return vrex_test::dynamic_symbols(VREX_DRIVER_PATH, which);
}

TEST(ExportTable, LibraryExportsOnlyTableNames) {
    EXPECT_EQ(dynamic_symbols("--defined-only"), built_names());
}

// No name of the table is left for the dynamic linker to bind elsewhere (to the driver manager's
// function of the same name).
TEST(ExportTable, LibraryCallsNoFunctionOfItsOwnNamesOutside) {
    const auto undefined = dynamic_symbols("--undefined-only");
    // An empty listing would let every count below be 0, so the loop would prove nothing.
    ASSERT_FALSE(undefined.empty());
    for (std::size_t i = 0; i < kExportCount; ++i)
        EXPECT_EQ(undefined.count(kExportTable[i].name), 0u) << kExportTable[i].name;
}

} // namespace
