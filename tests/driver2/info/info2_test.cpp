// ODBC 2 information answers: the answered types and the refusals, the values that differ from
// the ODBC 3 ones, SQL_DRIVER_HSTMT answered without touching the buffer, the handle values of a
// 32-bit build, the trace lines, and SQLGetFunctions without SQLExtendedFetch or the ODBC 3 bitmap.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sqlext.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "driver/handles/connection.h"
#include "driver/handles/sql_error.h"
#include "driver/info/connection_handles.h"
#include "driver/info/info_entry.h"
#include "driver/info/info_table.h"
#include "driver/support/trace_file.h"

namespace {

using namespace vrexdrv;

// Checks what the driver answers to SQLGetInfo and SQLGetFunctions at the ODBC 2 level, on the
// fixture's connection. AnsweredTypes() builds the set of types expected to succeed, and a sweep
// over the 16-bit type numbers compares the driver with it; the other tests look at values, buffer
// writes and trace lines. Sentinel values in the buffers show which bytes a call wrote.
// Expectations that depend on the width of a pointer are chosen by this constant.
constexpr bool kBits32 = sizeof(void*) == 4;

// Information types 0 to 114 but the handle types, with SQL_CATALOG_NAME and the ODBC 2 number of
// SQL_OJ_CAPABILITIES; a 32-bit build answers the connection, environment and library handles.
std::set<unsigned> AnsweredTypes() {
    std::set<unsigned> types;
    // The range gives 115 types. Dropping type 5 leaves 114, and a 64-bit build drops three more,
    // leaving 111. The two added at the end make 116 for 32 bits and 113 for 64 bits, the sizes
    // the sweep asserts first.
    for (unsigned t = 0; t <= 114; ++t)
        types.insert(t);
    // Type 5 is SQL_DRIVER_HSTMT. It does succeed, but it has a test of its own and the sweep
    // skips it, so it must not be counted here.
    types.erase(5);
    if (!kBits32) {
        types.erase(3);
        types.erase(4);
        types.erase(76);
    }
    types.insert(10003);
    types.insert(65003);
    return types;
}

class Info2 : public vrex_test::ConnectionHandles {
  protected:
    // Gives state, native code and message joined by spaces, read from the connection's own
    // diagnostics.
    std::string Newest() { return ErrorLine(dbc_); }
};

TEST_F(Info2, AnsweredTypesAndRefusals) {
    LogIn();
    const std::set<unsigned> answered = AnsweredTypes();
    ASSERT_EQ(answered.size(), kBits32 ? 116u : 113u);
    // The counter is wider than SQLUSMALLINT on purpose: a 16-bit one would wrap from 0xFFFF to 0
    // and the loop would not end.
    for (unsigned type = 0; type <= 0xFFFF; ++type) {
        if (type == SQL_DRIVER_HSTMT)
            continue;
        char buf[2048];
        const SQLRETURN rc = ApiGetInfo(dbc_, static_cast<SQLUSMALLINT>(type), buf, sizeof buf, nullptr);
        ASSERT_EQ(rc, answered.count(type) ? SQL_SUCCESS : SQL_ERROR) << type;
    }
    // The ODBC 3 types, and the handle types of a 64-bit build.
    for (unsigned type : {115u, 116u, 171u, 1750u, 10002u, 10004u, 10005u, 10021u}) {
        char buf[64];
        EXPECT_EQ(ApiGetInfo(dbc_, static_cast<SQLUSMALLINT>(type), buf, sizeof buf, nullptr), SQL_ERROR);
        EXPECT_EQ(Newest(), "S1C00 1075 [Brannholt][Vrex ODBC Client]Info request is not supported") << type;
    }
    if (!kBits32) {
        for (SQLUSMALLINT type : {SQL_DRIVER_HDBC, SQL_DRIVER_HENV, SQL_DRIVER_HLIB}) {
            // A refused request must leave the caller's value alone, so the pattern has to survive
            // the call.
            SQLUINTEGER value = 0x5A5A5A5A;
            EXPECT_EQ(ApiGetInfo(dbc_, type, &value, sizeof value, nullptr), SQL_ERROR) << type;
            EXPECT_EQ(value, 0x5A5A5A5Au) << type;
            EXPECT_EQ(Newest(), "S1C00 1075 [Brannholt][Vrex ODBC Client]Info request is not supported")
                << type;
        }
    }
}

// {type, size (0 text, 2 or 4), text, number}: the values of the ODBC 2 level where they differ,
// and shared ones beside them.
TEST_F(Info2, ValuesThatDiffer) {
    LogIn();
    const struct {
        SQLUSMALLINT type;
        int size;
        const char* text;
        SQLUINTEGER number;
    } cases[] = {
        {SQL_DRIVER_NAME, 0, kBits32 ? "vrexo32.dll" : "vrexo64.dll", 0},
        {SQL_ODBC_VER, 0, "02.01", 0},
        {SQL_DRIVER_ODBC_VER, 0, "02.00", 0},
        {SQL_CONVERT_REAL, 4, nullptr, 0},
        {SQL_CONVERT_DOUBLE, 4, nullptr, 0x3A3B9},
        {SQL_DRIVER_VER, 0, "A.04.20", 0},
        {SQL_ACTIVE_STATEMENTS, 2, nullptr, 64},
        {65003, 4, nullptr, 0x39},
        {SQL_CATALOG_NAME, 0, "N", 0},
    };
    // The outer join value 0x39 is 1 + 8 + 16 + 32, the left, nested, not-ordered and inner bits,
    // which TraceLines expects by name. The catalog name is "N" because no current qualifier is
    // set here.
    for (const auto& c : cases)
        ExpectInfo(c.type, c.size, c.text, c.number);
}

TEST_F(Info2, DriverHstmtLeavesTheBufferAsItWas) {
    vrex_test::DriverTrace trace("A2");
    // An arbitrary bit pattern that is compared but not dereferenced. The length is still reported
    // as the size of a handle, although the buffer is not written.
    void* buffer = reinterpret_cast<void*>(0x1234);
    SQLSMALLINT len = -1;
    EXPECT_EQ(ApiGetInfo(dbc_, SQL_DRIVER_HSTMT, &buffer, sizeof buffer, &len), SQL_SUCCESS);
    EXPECT_EQ(buffer, reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(len, static_cast<SQLSMALLINT>(sizeof(SQLHSTMT)));
    EXPECT_EQ(ApiGetInfo(dbc_, SQL_DRIVER_HSTMT, nullptr, 0, nullptr), SQL_SUCCESS);
    char shown[64];
    // The trace shows the address of the buffer, not the 0x1234 stored in it.
    std::snprintf(shown, sizeof shown, "A2:  DRIVER_HSTMT=%p", static_cast<void*>(&buffer));
    EXPECT_TRUE(trace.has_body(shown)) << trace.text();
    EXPECT_EQ(ApiGetInfo(nullptr, SQL_DRIVER_HSTMT, &buffer, sizeof buffer, &len), SQL_INVALID_HANDLE);
}

// The handle values a 32-bit build answers, through a level that answers them in any build.
TEST_F(Info2, HandlesAsThirtyTwoBitNumbers) {
    constexpr InfoRecord kRows[] = {
        {3, "DRIVER_HDBC", InfoKind::Handle32, nullptr, 0, InfoSource::ConnectionHandle},
        {4, "DRIVER_HENV", InfoKind::Handle32, nullptr, 0, InfoSource::EnvironmentHandle},
        {76, "DRIVER_HLIB", InfoKind::Handle32, nullptr, 0, InfoSource::LibraryHandle},
    };
    const InfoLevel level = {nullptr,     0,           kRows, 3,     nullptr, 0, "    %s=%d",
                             "    %s=%u", "    %s=%u", true,  false, nullptr, 0};
    // dladdr finds the loaded image that contains ApiGetInfo; its base address is the library
    // handle expected for type 76.
    Dl_info where{};
    ASSERT_NE(dladdr(reinterpret_cast<const void*>(&ApiGetInfo), &where), 0);
    // Keeps the low 32 bits of a pointer: 0x7F0012345678 becomes 0x12345678. In a 32-bit build
    // nothing is lost.
    const auto number = [](const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); };
    const struct {
        uint16_t type;
        uint32_t value;
        const char* name;
    } cases[] = {{3, number(dbc_), "DRIVER_HDBC"},
                 {4, number(env_), "DRIVER_HENV"},
                 {76, number(where.dli_fbase), "DRIVER_HLIB"}};
    vrex_test::DriverTrace trace("A2");
    for (const auto& c : cases) {
        InfoValue value;
        int32_t kind = -1;
        // Calls the connection directly because ApiGetInfo takes no level argument, and the rows
        // above must be used whatever the build.
        ASSERT_EQ(conn().GetInfo(c.type, value, kind, level), 0) << c.type;
        ASSERT_EQ(kind, 4) << c.type;
        uint32_t got = 0;
        std::memcpy(&got, value.bytes.get(), 4);
        EXPECT_EQ(got, c.value) << c.type;
        // The number is expected unsigned: a handle of 0x80000000 has to appear as 2147483648, not
        // as a negative value.
        EXPECT_TRUE(trace.has_body("A2:     " + std::string(c.name) + "=" + std::to_string(c.value)))
            << c.type;
    }
    if (kBits32) {
        SQLUINTEGER got = 0;
        EXPECT_EQ(ApiGetInfo(dbc_, SQL_DRIVER_HDBC, &got, sizeof got, nullptr), SQL_SUCCESS);
        EXPECT_EQ(got, number(dbc_));
    }
}

TEST_F(Info2, TraceLines) {
    LogIn();
    const struct {
        SQLUSMALLINT type;
        int32_t quoting;
        const char* line;
    } cases[] = {
        {SQL_MAX_DRIVER_CONNECTIONS, 0, "    MAX_DRIVER_CONNECTIONS=32"},
        {SQL_ACTIVE_STATEMENTS, 0, "    MAX_CONCURRENT_ACTIVITIES=64"},
        {SQL_DRIVER_NAME, 0, kBits32 ? "    DRIVER_NAME=vrexo32.dll" : "    DRIVER_NAME=vrexo64.dll"},
        {SQL_ODBC_VER, 0, "    ODBC_VER=02.01"},
        {SQL_FETCH_DIRECTION, 0, "    FETCH_DIRECTION=FD_FETCH_NEXT"},
        {SQL_SEARCH_PATTERN_ESCAPE, 0, "    SEARCH_PATTERN_ESCAPE=\\"},
        {SQL_IDENTIFIER_QUOTE_CHAR, 1, "    IDENTIFIER_QUOTE_CHAR=<none>"},
        {SQL_IDENTIFIER_QUOTE_CHAR, 34, "    IDENTIFIER_QUOTE_CHAR=\""},
        {SQL_MULT_RESULT_SETS, 0, "    MULT_RESULT_SETS=Y"},
        {SQL_NUMERIC_FUNCTIONS, 0, "    NUMERIC_FUNCTIONS=16777215"},
        {SQL_CONVERT_REAL, 0, "    CONVERT_REAL=0"},
        {SQL_MAX_CHAR_LITERAL_LEN, 0, "    MAX_CHAR_LITERAL_LEN=255"},
        {SQL_GETDATA_EXTENSIONS, 0, "    GETDATA_EXTENSIONS=GD_ANY_COLUMN | GD_ANY_ORDER"},
        {SQL_KEYWORDS, 0, "    KEYWORDS"},
        {SQL_SPECIAL_CHARACTERS, 0, "    SPECIAL_CHARACTERS=not defined"},
        {SQL_SCHEMA_USAGE, 0,
         "    "
         "SCHEMA_USAGE=SU_DML_STATEMENTS|SU_TABLE_DEFINITION|SU_INDEX_DEFINITION|SU_PRIVILEGE_DEFINITION"},
        {SQL_CATALOG_NAME, 0, "    CATALOG_NAME=No"},
        {65003, 0, "    OJ_CAPABILITIES=OJ_LEFT|OJ_NESTED|OJ_NOT_ORDERED|OJ_INNER"},
        {SQL_DBMS_VER, 0, "    DBMS_VER=A.02.50"},
    };
    for (const auto& c : cases) {
        conn().quoting = c.quoting;
        // A new trace for each case, so the two quote character cases are judged on their own
        // output.
        vrex_test::DriverTrace trace("A2");
        char buf[2048];
        ASSERT_EQ(ApiGetInfo(dbc_, c.type, buf, sizeof buf, nullptr), SQL_SUCCESS) << c.type;
        EXPECT_TRUE(trace.has_body(std::string("A2: ") + c.line)) << c.type << "\n" << trace.text();
    }
    // With a current qualifier the catalog name is answered Y and traced Yes.
    ASSERT_TRUE(conn().current_catalog.SetString("SALES"));
    vrex_test::DriverTrace trace("A2");
    char buf[8];
    ASSERT_EQ(ApiGetInfo(dbc_, SQL_CATALOG_NAME, buf, sizeof buf, nullptr), SQL_SUCCESS);
    EXPECT_STREQ(buf, "Y");
    EXPECT_TRUE(trace.has_body("A2:     CATALOG_NAME=Yes")) << trace.text();
}

TEST_F(Info2, FunctionAnswers) {
    vrex_test::DriverTrace trace("A2");
    // 250 words is the size of the ODBC 3 bitmap, so a driver that wrongly wrote one would stay
    // inside the array and be caught by the sentinel in all[1].
    SQLUSMALLINT all[250];
    for (auto& w : all)
        w = 0xEEEE;
    EXPECT_EQ(ApiGetFunctions(dbc_, SQL_API_ODBC3_ALL_FUNCTIONS, all), SQL_SUCCESS);
    EXPECT_EQ(all[0], 0) << "999 is a number like any other from 100 up";
    EXPECT_EQ(all[1], 0xEEEE) << "one answer, no bitmap";
    EXPECT_TRUE(trace.has_body("A2: SQLGetFunctions (999): unknown no")) << trace.text();
    const struct {
        SQLUSMALLINT number;
        SQLUSMALLINT supported;
    } cases[] = {{SQL_API_SQLEXTENDEDFETCH, 0},
                 {SQL_API_SQLFETCH, 1},
                 {SQL_API_SQLTRANSACT, 1},
                 {SQL_API_SQLNATIVESQL, 0},
                 {1001, 0},
                 {1021, 1}};
    for (const auto& c : cases) {
        // Starts as neither 0 nor 1, so an answer that was not written cannot pass for either.
        SQLUSMALLINT one = 7;
        EXPECT_EQ(ApiGetFunctions(dbc_, c.number, &one), SQL_SUCCESS) << c.number;
        EXPECT_EQ(one, c.supported) << c.number;
    }
    EXPECT_TRUE(trace.has_body("A2: SQLGetFunctions (59): SQLEXTENDEDFETCH no")) << trace.text();
    // Filled again because the earlier call wrote all[0], and the check at index 100 needs a known
    // value.
    for (auto& w : all)
        w = 0xEEEE;
    EXPECT_EQ(ApiGetFunctions(dbc_, SQL_API_ALL_FUNCTIONS, all), SQL_SUCCESS);
    for (const auto& c : cases) {
        // ALL_FUNCTIONS covers numbers 0 to 99; 1001 and 1021 would also index past the end of the
        // array.
        if (c.number < 100) {
            EXPECT_EQ(all[c.number], c.supported) << "ALL_FUNCTIONS " << c.number;
        }
    }
    EXPECT_EQ(all[100], 0xEEEE) << "100 flags";
}

} // namespace
