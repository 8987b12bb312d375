// How each shipped program and library is linked, as readelf reports it: the protections of code
// that takes outside bytes (the server's clients, the database server's replies, an application's
// calls into a driver). Each file, and each module library linked into one, carries the stack
// protector; each file is bound at start with its relocated tables read-only afterwards (full
// RELRO), is position-independent, and, in an optimised build, calls the C library's checked
// (fortified) forms where a buffer's size is known.
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/param_name.h"
#include "support/readelf.h"

namespace {

struct ShippedFile {
    std::string name;
    std::string path;
};

std::string param_name(const ShippedFile& f) {
    return f.name;
}

void PrintTo(const ShippedFile& f, std::ostream* os) {
    *os << f.path;
}

// "name=path|name=path|..." (tests/linking/CMakeLists.txt): VREX_SHIPPED_FILES, VREX_MODULE_LIBRARIES.
std::vector<ShippedFile> built_files(const char* named) {
    std::vector<ShippedFile> files;
    std::stringstream list(named);
    for (std::string item; std::getline(list, item, '|');) {
        const size_t eq = item.find('=');
        if (eq != std::string::npos)
            files.push_back({item.substr(0, eq), item.substr(eq + 1)});
    }
    return files;
}

std::vector<ShippedFile> shipped_files() {
    return built_files(VREX_SHIPPED_FILES);
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The C library's checked functions the file imports (__memcpy_chk, __snprintf_chk, ...), the
// stack protector's own __stack_chk_fail aside.
std::vector<std::string> fortified_imports(const std::string& dyn_syms) {
    std::vector<std::string> found;
    std::istringstream lines(dyn_syms);
    for (std::string line; std::getline(lines, line);) {
        // "Num: Value Size Type Bind Vis Ndx Name [(version)]"
        std::istringstream fields(line);
        std::vector<std::string> field;
        for (std::string f; fields >> f;)
            field.push_back(f);
        if (field.size() < 8)
            continue;
        const std::string name = field[7].substr(0, field[7].find('@'));
        if (name.size() > 6 && name.rfind("__", 0) == 0 && name.compare(name.size() - 4, 4, "_chk") == 0 &&
            name != "__stack_chk_fail")
            found.push_back(name);
    }
    return found;
}

class ShippedFileTest : public ::testing::TestWithParam<ShippedFile> {};

TEST_P(ShippedFileTest, CarriesTheDistributionsProtections) {
    const std::string& path = GetParam().path;
    const std::string dynamic = vrex_test::readelf("-d -W", path);
    ASSERT_TRUE(has(dynamic, "(NEEDED)")) << dynamic;
    EXPECT_TRUE(has(dynamic, "BIND_NOW")) << dynamic;
    const std::string headers = vrex_test::readelf("-h -l -W", path);
    EXPECT_TRUE(has(headers, "GNU_RELRO")) << headers;
#ifndef __SANITIZE_ADDRESS__
    // The sanitized test build links its programs at a fixed address; the files that ship are
    // position-independent (a library always is).
    EXPECT_TRUE(has(headers, "DYN (")) << headers;
#endif
    const std::string dyn_syms = vrex_test::readelf("--dyn-syms -W", path);
    EXPECT_TRUE(has(dyn_syms, " __stack_chk_fail")) << path;
    // Unoptimised (the Debug test build) the C library has no object sizes to check against.
    if (VREX_FORTIFIED) {
        EXPECT_FALSE(fortified_imports(dyn_syms).empty()) << path << " imports no fortified call";
    }
}

// A protector found in a shipped file can come from one module alone: every module library linked
// into one is compiled with it, so each has code that calls its check. The wire's constant tables
// have no function with a buffer of its own to protect.
class ModuleLibraryTest : public ::testing::TestWithParam<ShippedFile> {};

TEST_P(ModuleLibraryTest, IsCompiledWithTheStackProtector) {
    if (GetParam().name == "vrex_odbcproto")
        GTEST_SKIP() << "constant tables only";
    const std::string symbols = vrex_test::readelf("-s -W", GetParam().path);
    ASSERT_TRUE(has(symbols, "Symbol table")) << symbols;
    EXPECT_TRUE(has(symbols, " __stack_chk_fail")) << GetParam().path << " calls no stack protector check";
}

INSTANTIATE_TEST_SUITE_P(Modules, ModuleLibraryTest, ::testing::ValuesIn(built_files(VREX_MODULE_LIBRARIES)),
                         vrex_test::ParamName());

// Every client handler is a fresh start of the server program, which carries the C++ runtime
// linked in: the runtime's streams would bring their locale machinery and its start-up work to
// every connection (about a tenth more page faults per handler), so the program uses none.
TEST(ServerProgram, CarriesNoCppStreams) {
    for (const ShippedFile& f : shipped_files()) {
        if (f.name != "vrexodbcd")
            continue;
        const std::string symbols = vrex_test::readelf("-s -W", f.path);
        ASSERT_TRUE(has(symbols, "Symbol table")) << symbols;
        EXPECT_FALSE(has(symbols, "_ZNSt8ios_base")) << f.path << " links the C++ streams";
        return;
    }
    GTEST_SKIP() << "no server program in this build";
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedFileTest, ::testing::ValuesIn(shipped_files()),
                         vrex_test::ParamName());

} // namespace
