// SQLGetFunctions: the per-number answers, SQL_API_ALL_FUNCTIONS and the ODBC 3 bitmap with their
// server-version gates, the trace, and the same answers from the library loaded directly.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <set>
#include <string>

#include "driver/handles/connection.h"
#include "driver/handles/entry.h"
#include "driver/info/connection_handles.h"
#include "driver/info/info_entry.h"
#include "driver/support/odbc_fixture.h"
#include "driver/support/trace_file.h"

namespace {

using namespace vrexdrv;

// The ODBC 2 numbers reported as supported, apart from the two gated ones (60 and 65).
const std::set<int> kSupported = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                  16, 17, 18, 19, 20, 21, 23, 40, 41, 42, 43, 44, 45, 46, 47,
                                  48, 49, 50, 51, 52, 53, 54, 55, 57, 58, 59, 61, 63, 70, 72};
// The ODBC 3 bitmap, apart from 60 and 65.
const std::set<int> kBitmap = {4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   16,  17, 18,
                               19,   20,   21,   40,   41,   43,   44,   45,   47,   48,   49,  52, 53,
                               54,   55,   57,   58,   59,   61,   62,   63,   66,   67,   68,  70, 72,
                               1001, 1003, 1005, 1006, 1007, 1012, 1014, 1016, 1019, 1020, 1021};

using GetFunctionsFn = SQLRETURN(SQLHDBC, SQLUSMALLINT, SQLUSMALLINT*);

// The answers a connection gives: each number alone, ALL_FUNCTIONS and the bitmap.
void CheckAnswers(GetFunctionsFn* get, SQLHDBC dbc, bool foreign_keys, bool primary_keys,
                  const std::string& what) {
    // The gated numbers go into copies, so the shared sets stay as they are for the next call.
    // With only primary_keys true, 65 joins both copies and 60 stays expected as 0.
    std::set<int> expected = kSupported;
    std::set<int> bitmap = kBitmap;
    if (foreign_keys) {
        expected.insert(60);
        bitmap.insert(60);
    }
    if (primary_keys) {
        expected.insert(65);
        bitmap.insert(65);
    }
    // The array starts unset and all 100 elements are compared below, so the call has to write the
    // zeros as well as the ones. Element 0 is compared too and must be 0.
    SQLUSMALLINT all[100];
    ASSERT_EQ(get(dbc, SQL_API_ALL_FUNCTIONS, all), SQL_SUCCESS);
    for (int n = 0; n < 100; ++n) {
        EXPECT_EQ(all[n], expected.count(n) ? 1 : 0) << what << " ALL_FUNCTIONS " << n;
        // Asked again here, number 0 would write its 100 elements into the single variable one.
        if (n == SQL_API_ALL_FUNCTIONS)
            continue; // number 0 asks for the whole table
        // 7 is neither answer, so a call that returns success without writing its result fails the
        // comparison.
        SQLUSMALLINT one = 7;
        ASSERT_EQ(get(dbc, static_cast<SQLUSMALLINT>(n), &one), SQL_SUCCESS);
        EXPECT_EQ(one, expected.count(n) ? 1 : 0) << what << " number " << n;
    }
    // From 100 up only three numbers answer 1; SQLAllocHandle (1001) answers 0 although exported.
    for (int n = 100; n <= 1100; ++n) {
        // This number writes 250 words, far more than one holds; it is asked below with a buffer
        // of its own.
        if (n == SQL_API_ODBC3_ALL_FUNCTIONS)
            continue;
        SQLUSMALLINT one = 7;
        ASSERT_EQ(get(dbc, static_cast<SQLUSMALLINT>(n), &one), SQL_SUCCESS);
        // The single answers and the bitmap differ on purpose: 1003 has its bit set in kBitmap,
        // yet asked alone it must answer 0. Only 1014, 1020 and 1021 are 1 in both.
        EXPECT_EQ(one, n == 1014 || n == 1020 || n == 1021 ? 1 : 0) << what << " number " << n;
    }
    // One word more than the bitmap needs: the last one holds a marker that must survive the call.
    SQLUSMALLINT words[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE + 1];
    words[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE] = 0xBEEF;
    ASSERT_EQ(get(dbc, SQL_API_ODBC3_ALL_FUNCTIONS, words), SQL_SUCCESS);
    // Function n is bit n % 16 of word n / 16, so 1001 is bit 9 of word 62. All 4000 bits are
    // compared, the zero ones included.
    for (int n = 0; n < SQL_API_ODBC3_ALL_FUNCTIONS_SIZE * 16; ++n)
        EXPECT_EQ((words[n / 16] >> (n % 16)) & 1, bitmap.count(n) ? 1 : 0) << what << " bit " << n;
    EXPECT_EQ(words[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE], 0xBEEF) << "250 words, no more";
}

using GetFunctions = vrex_test::ConnectionHandles;

// The versions sit on both sides of each gate: 65 opens at A.02.26, while 60 is still closed at
// A.02.50 and open at A.02.52. An empty version closes both. One connection goes through all the
// rows, so the answers must follow the version held at the time of each call.
TEST_F(GetFunctions, AnswersFollowTheServerVersion) {
    const struct {
        const char* version;
        bool foreign_keys;
        bool primary_keys;
    } cases[] = {
        {"", false, false},       {"A.02.25", false, false}, {"A.02.26", false, true},
        {"A.02.50", false, true}, {"A.02.52", true, true},   {"A.03.00", true, true},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(conn().server_version.SetString(c.version));
        CheckAnswers(&ApiGetFunctions, dbc_, c.foreign_keys, c.primary_keys, c.version);
    }
}

TEST_F(GetFunctions, Trace) {
    // This version opens one gate and closes the other, so the list traced below shows a yes for
    // SQLPRIMARYKEYS and a no for SQLFOREIGNKEYS.
    ASSERT_TRUE(conn().server_version.SetString("A.02.50"));
    vrex_test::DriverTrace trace("A2");
    // The first call fills all 100 elements; the single-number calls after it write only the
    // first.
    SQLUSMALLINT out[100];
    ApiGetFunctions(dbc_, SQL_API_ALL_FUNCTIONS, out);
    ApiGetFunctions(dbc_, 1020, out);
    ApiGetFunctions(dbc_, 22, out);
    ApiGetFunctions(dbc_, 30, out);
    ApiGetFunctions(dbc_, 1001, out);
    // The two forms name a number without a function differently: the full list gives unknown(30),
    // the single question puts the number in front and says just unknown. 22 has a name in both
    // although it is not supported.
    for (const char* body :
         {"A2: SQLGetFunctions (ALL_FUNCTIONS):", "A2:     SQLALLOCCONNECT yes", "A2:     SQLSETPARAM no",
          "A2:     unknown(30) no", "A2:     SQLFOREIGNKEYS no", "A2:     SQLPRIMARYKEYS yes",
          "A2:     SQLBINDPARAMETER yes", "A2: SQLGetFunctions (1020): SQLSETSTMTATTR yes",
          "A2: SQLGetFunctions (22): SQLSETPARAM no", "A2: SQLGetFunctions (30): unknown no",
          "A2: SQLGetFunctions (1001): unknown no"})
        EXPECT_TRUE(trace.has_body(body)) << body << "\n" << trace.text();
    EXPECT_FALSE(trace.has_body("A2:     unknown(73) no")) << "the list ends at 72";
}

// The library's own exports, before any login: both gates closed.
TEST(LoadedGetFunctions, AnswersBeforeLogin) {
    vrex_test::OdbcSetup setup;
    vrex_test::DriverLibrary lib;
    ASSERT_TRUE(lib.loaded());
    auto get = lib.fn<GetFunctionsFn>("SQLGetFunctions");
    ASSERT_NE(get, nullptr);
    SQLHANDLE env = nullptr, dbc = nullptr;
    ASSERT_EQ(lib.AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    ASSERT_EQ(lib.AllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    // No server version has been set on this connection, so numbers 60 and 65 are expected closed,
    // as with the empty version above.
    CheckAnswers(get, dbc, false, false, "loaded");
    SQLUSMALLINT one = 0;
    // A live handle of the wrong kind is refused like an unknown one.
    EXPECT_EQ(get(env, SQL_API_SQLCONNECT, &one), SQL_INVALID_HANDLE);

    using GetInfoFn = SQLRETURN(SQLHDBC, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT, SQLSMALLINT*);
    auto info = lib.fn<GetInfoFn>("SQLGetInfo");
    ASSERT_NE(info, nullptr);
    char text[16];
    SQLSMALLINT len = 0;
    EXPECT_EQ(info(dbc, SQL_DRIVER_NAME, text, sizeof text, &len), SQL_SUCCESS);
    // The library is loaded into the test's own process, so both have the same pointer size and
    // the test can pick the expected name by its own.
    EXPECT_STREQ(text, sizeof(void*) == 8 ? "vrex3o64.dll" : "vrex3o32.dll");
    EXPECT_EQ(info(dbc, SQL_ODBC_VER, text, sizeof text, &len), SQL_ERROR);
    vrex_test::DiagText d;
    EXPECT_EQ(lib.Error(env, dbc, nullptr, d), SQL_SUCCESS);
    EXPECT_EQ(d.sqlstate, "HYC00");
    // The connection is not freed first: freeing the environment must succeed while it is still
    // allocated.
    EXPECT_EQ(lib.FreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
}

} // namespace
