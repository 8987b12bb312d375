// The ODBC 2 library's identity: the setup dialog's caption, the driver's file name as the
// information values report it, and the version resource values, each of this build's word size.
#include <gtest/gtest.h>

#include <sqlext.h>

#include <cstring>

#include "driver/handles/entry.h"
#include "driver/info/info_entry.h"
#include "driver/levels/odbc2/identity.h"
#include "driver/setup/dialog_templates.h"

namespace {

// Compares the library's dialog caption, reported file name and version resource with literal
// strings, choosing the 64- or 32-bit expectation from the pointer size this test is compiled
// with, so test and library must share a word size.
constexpr bool kWide = sizeof(void*) == 8;

TEST(Identity2, SetupCaptionAndFileName) {
    EXPECT_STREQ(vrexdrv::kSetupDialog.caption,
                 kWide ? "Vrex ODBC 64 Bit Driver Setup" : "Vrex ODBC 32 Bit Driver Setup");
    SQLHANDLE env = SQL_NULL_HANDLE, dbc = SQL_NULL_HANDLE;
    // ASSERT stops the test here, since the connection handle is allocated from env and the
    // information call needs that handle.
    ASSERT_EQ(vrexdrv::ApiAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
    ASSERT_EQ(vrexdrv::ApiAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    char name[32] = {};
    SQLSMALLINT length = 0;
    // No connection is made first: the driver name must be available on a merely allocated handle.
    EXPECT_EQ(vrexdrv::ApiGetInfo(dbc, SQL_DRIVER_NAME, name, sizeof name, &length), SQL_SUCCESS);
    EXPECT_STREQ(name, kWide ? "vrexo64.dll" : "vrexo32.dll");
    // The length leaves out the terminating null: 11 for "vrexo64.dll".
    EXPECT_EQ(length, static_cast<SQLSMALLINT>(std::strlen(name)));
    EXPECT_EQ(vrexdrv::ApiFreeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
}

TEST(Identity2, VersionResource) {
    // Entry 0 holds the 64-bit values, entry 1 the 32-bit ones.
    const vrexdrv::VersionResource& v = vrexdrv::kVersionResource[kWide ? 0 : 1];
    EXPECT_STREQ(v.file_description, kWide ? "Vrex ODBC Driver (64 Bit)" : "Vrex ODBC Driver (32 Bit)");
    EXPECT_STREQ(v.internal_name, kWide ? "vrexo64" : "vrexo32");
    EXPECT_STREQ(v.product_version, "A.04.20");
    const uint16_t file_version[4] = {3, 4, 20, static_cast<uint16_t>(kWide ? 2 : 3)};
    // Compares eight raw bytes, so the four 16-bit parts must match in order: 3, 4, 20, 2 on
    // 64-bit.
    EXPECT_EQ(std::memcmp(v.file_version, file_version, sizeof file_version), 0);
}

} // namespace
