// The export table: its fixed ordinals, the version script that lists what this build exports, and
// the names the built library really exports.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "driver/exports/export_table.h"
#include "support/temp_dir.h"

namespace {

using vrexdrv::kExportCount;
using vrexdrv::kExportTable;

std::set<std::string> built_names() {
    std::set<std::string> names;
    for (std::size_t i = 0; i < kExportCount; ++i)
        if (kExportTable[i].built) {
            names.insert(kExportTable[i].name);
        }
    return names;
}

TEST(ExportTable, OrdinalsAreFixedAndNamesUnique) {
    ASSERT_EQ(kExportCount, 61u);
    std::set<std::string> names;
    for (std::size_t i = 0; i < kExportCount; ++i) {
        EXPECT_TRUE(names.insert(kExportTable[i].name).second) << kExportTable[i].name;
        if (i > 0) {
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
        ASSERT_NE(row, nullptr) << b.ordinal;
        EXPECT_STREQ(row->name, b.name) << b.ordinal;
    }
}

TEST(ExportTable, VersionScriptListsTheBuiltRows) {
    const std::string map = vrex_test::read_file(VREX_SOURCE_DIR "/src/driver/exports/vrex3o.map");
    ASSERT_FALSE(map.empty());
    const auto global = map.substr(map.find("global:"), map.find("local:") - map.find("global:"));
    std::set<std::string> listed;
    const std::regex name(R"(([A-Za-z_][A-Za-z0-9_]*);)");
    for (auto it = std::sregex_iterator(global.begin(), global.end(), name); it != std::sregex_iterator();
         ++it)
        listed.insert((*it)[1]);
    EXPECT_EQ(listed, built_names());
}

std::set<std::string> dynamic_symbols(const char* which) {
    const std::string cmd = std::string("nm -D ") + which + " " + VREX_DRIVER_PATH;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    std::set<std::string> names;
    char line[512];
    while (pipe && std::fgets(line, sizeof line, pipe.get())) {
        // The name is the last field, with its symbol version after an "@".
        std::istringstream fields(line);
        std::string field, name;
        while (fields >> field)
            name = field;
        if (!name.empty())
            names.insert(name.substr(0, name.find('@')));
    }
    return names;
}

TEST(ExportTable, LibraryExportsOnlyTableNames) {
    EXPECT_EQ(dynamic_symbols("--defined-only"), built_names());
}

// No name of the table is left for the dynamic linker to bind elsewhere (to the driver manager's
// function of the same name).
TEST(ExportTable, LibraryCallsNoFunctionOfItsOwnNamesOutside) {
    const auto undefined = dynamic_symbols("--undefined-only");
    ASSERT_FALSE(undefined.empty());
    for (std::size_t i = 0; i < kExportCount; ++i)
        EXPECT_EQ(undefined.count(kExportTable[i].name), 0u) << kExportTable[i].name;
}

} // namespace
