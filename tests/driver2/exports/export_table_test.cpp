// The ODBC 2 library's export table: its 60 fixed ordinals, the version script, and the names the
// built library really exports (none of the ODBC 3 handle and attribute functions).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "driver/exports/export_table.h"
#include "driver/support/export_check.h"

namespace {

using vrexdrv::kOdbc2ExportCount;
using vrexdrv::kOdbc2ExportTable;

std::set<std::string> built_names() {
    return vrex_test::built_export_names(kOdbc2ExportTable, kOdbc2ExportCount);
}

const vrexdrv::ExportRow* row_of(int ordinal) {
    for (std::size_t i = 0; i < kOdbc2ExportCount; ++i)
        if (kOdbc2ExportTable[i].ordinal == ordinal) {
            return &kOdbc2ExportTable[i];
        }
    return nullptr;
}

// The ODBC 3 functions this level has none of.
constexpr const char* kOdbc3Only[] = {
    "SQLAllocHandle", "SQLFreeHandle",     "SQLCloseCursor",    "SQLEndTran",     "SQLGetEnvAttr",
    "SQLSetEnvAttr",  "SQLGetConnectAttr", "SQLSetConnectAttr", "SQLGetStmtAttr", "SQLSetStmtAttr"};

TEST(Odbc2ExportTable, OrdinalsAreFixedAndNamesUnique) {
    ASSERT_EQ(kOdbc2ExportCount, 60u);
    std::set<std::string> names;
    for (std::size_t i = 0; i < kOdbc2ExportCount; ++i) {
        EXPECT_TRUE(names.insert(kOdbc2ExportTable[i].name).second) << kOdbc2ExportTable[i].name;
        if (i > 0) {
            EXPECT_LT(kOdbc2ExportTable[i - 1].ordinal, kOdbc2ExportTable[i].ordinal)
                << kOdbc2ExportTable[i].name;
        }
    }
    for (const char* name : kOdbc3Only)
        EXPECT_EQ(names.count(name), 0u) << name;
}

// The handle functions sit at their ODBC function numbers; DllMain and the credentials hook take
// the free numbers; SQLFetchScroll is kept.
TEST(Odbc2ExportTable, OrdinalsOfTheHandleFunctionsAndTheFreeNumbers) {
    const struct {
        int ordinal;
        const char* name;
    } fixed[] = {{1, "SQLAllocConnect"},
                 {2, "SQLAllocEnv"},
                 {3, "SQLAllocStmt"},
                 {14, "SQLFreeConnect"},
                 {15, "SQLFreeEnv"},
                 {16, "SQLFreeStmt"},
                 {22, "DllMain"},
                 {23, "SQLTransact"},
                 {24, "vrex_setDsnCredentials"},
                 {42, "SQLGetConnectOption"},
                 {46, "SQLGetStmtOption"},
                 {50, "SQLSetConnectOption"},
                 {51, "SQLSetStmtOption"},
                 {59, "SQLExtendedFetch"},
                 {73, "SQLFetchScroll"},
                 {199, "LoadByOrdinal"},
                 {335, "ConfigDSN"}};
    for (const auto& f : fixed) {
        const vrexdrv::ExportRow* row = row_of(f.ordinal);
        ASSERT_NE(row, nullptr) << f.ordinal;
        EXPECT_STREQ(row->name, f.name) << f.ordinal;
    }
}

TEST(Odbc2ExportTable, VersionScriptListsTheBuiltRows) {
    const auto listed = vrex_test::version_script_names(VREX_SOURCE_DIR "/src/driver/exports/vrexo.map");
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed, built_names());
}

TEST(Odbc2ExportTable, LibraryExportsOnlyTableNames) {
    EXPECT_EQ(vrex_test::dynamic_symbols(VREX_DRIVER2_PATH, "--defined-only"), built_names());
}

// No name of the table is left for the dynamic linker to bind elsewhere.
TEST(Odbc2ExportTable, LibraryCallsNoFunctionOfItsOwnNamesOutside) {
    const auto undefined = vrex_test::dynamic_symbols(VREX_DRIVER2_PATH, "--undefined-only");
    ASSERT_FALSE(undefined.empty());
    for (std::size_t i = 0; i < kOdbc2ExportCount; ++i)
        EXPECT_EQ(undefined.count(kOdbc2ExportTable[i].name), 0u) << kOdbc2ExportTable[i].name;
}

// A look-up by name of an ODBC 3 handle or attribute function finds nothing in the loaded library.
TEST(Odbc2ExportTable, Odbc3FunctionsAreNotFoundByName) {
    std::unique_ptr<void, int (*)(void*)> lib(dlopen(VREX_DRIVER2_PATH, RTLD_NOW | RTLD_LOCAL), dlclose);
    ASSERT_NE(lib, nullptr) << dlerror();
    EXPECT_NE(dlsym(lib.get(), "SQLAllocEnv"), nullptr);
    EXPECT_NE(dlsym(lib.get(), "SQLFetchScroll"), nullptr);
    for (const char* name : kOdbc3Only)
        EXPECT_EQ(dlsym(lib.get(), name), nullptr) << name;
}

} // namespace
