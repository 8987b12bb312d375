// The dialog procedures the library exports, called through dlsym as a host of their dialogs would:
// the login dialog's procedure fills, focuses and reads back its block, and the setup dialog's
// procedure fills from its block and keeps OK disabled without a name.
#include <gtest/gtest.h>

#include <string>

#include "driver/setup/connect_dialogs.h"
#include "driver/setup/dialog_actions.h"
#include "driver/setup/dialog_templates.h"
#include "driver/setup/setup_block.h"
#include "driver/support/odbc_fixture.h"

namespace {

using vrex_test::Click;
using vrex_test::Type;
using ExportedProc = intptr_t(void*, unsigned, uintptr_t, intptr_t);

ExportedProc* exported = nullptr;

intptr_t ThroughExport(DialogWindow& window, unsigned message, uintptr_t wparam, intptr_t lparam) {
    return exported(&window, message, wparam, lparam);
}

TEST(ExportedDialogProcs, LoginProcedureFillsAndReadsBack) {
    vrex_test::DriverLibrary lib;
    ASSERT_TRUE(lib.loaded());
    exported = lib.fn<ExportedProc>("PswdDlgProc");
    ASSERT_NE(exported, nullptr);
    char user[32] = "joe";
    char password[32] = "";
    vrexdrv::LoginDialogBlock block{{user, sizeof user}, {password, sizeof password}};
    ScriptedDialogHost host;
    host.AddScript({Type(vrexdrv::kCtlPassword, "s3cret"), Click(kIdOk)});
    EXPECT_EQ(
        host.RunModal(vrexdrv::kLoginDialog, nullptr, ThroughExport, reinterpret_cast<intptr_t>(&block)),
        kIdOk);
    EXPECT_TRUE(host.Logged("fill 305 joe"));
    EXPECT_EQ(host.focus(), vrexdrv::kCtlPassword);
    EXPECT_STREQ(password, "s3cret");
    EXPECT_EQ(exported(nullptr, kWmInitDialog, 0, 0), 0) << "no window, nothing done";
}

TEST(ExportedDialogProcs, SetupProcedureFillsFromItsBlock) {
    vrex_test::OdbcSetup setup;
    vrex_test::DriverLibrary lib;
    ASSERT_TRUE(lib.loaded());
    exported = lib.fn<ExportedProc>("ConfigDlgProc");
    ASSERT_NE(exported, nullptr);
    vrexdrv::SetupBlock block;
    block.add = true;
    block.slots[vrexdrv::kSlotServer].given = true;
    vrexdrv::SetSlot(block.slots[vrexdrv::kSlotServer], "db7");
    ScriptedDialogHost host;
    host.AddScript({Click(kIdOk), Click(kIdCancel)});
    EXPECT_EQ(
        host.RunModal(vrexdrv::kSetupDialog, nullptr, ThroughExport, reinterpret_cast<intptr_t>(&block)),
        kIdCancel);
    EXPECT_TRUE(host.Logged("fill 303 db7"));
    EXPECT_TRUE(host.Logged("fill 304 vrexodbc"));
    EXPECT_TRUE(host.Logged("enable 1 off"));
    EXPECT_FALSE(host.Logged("end 1")) << "OK is disabled without a name";
}

} // namespace
