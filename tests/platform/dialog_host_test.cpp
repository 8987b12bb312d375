// Dialog hosts: the headless host cancels every dialog and sends message boxes to standard error;
// the scripted host runs a procedure through init, typing, ticking and clicks, records what the
// procedure did, and reads back what the user left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialog_host.h"
#include "platform/dialog_scripted.h"

namespace {

// Checks how a host drives a dialog procedure, using one shared template and a Block that carries
// a test's input in and the readings out. A test passes the Block's address to RunModal as an
// integer; TestProc receives it as lparam of the init message, stores it in the window and fetches
// it for later commands. The scripted host plays its queued actions after init and logs them
// together with the procedure's calls, so the order of those calls is part of what is tested.
const DialogControl kControls[] = {
    {-1, DialogControlKind::GroupBox, "Data Source"},
    {-1, DialogControlKind::Label, "&Name:"},
    {301, DialogControlKind::Edit, nullptr},
    {303, DialogControlKind::Edit, nullptr},
    {306, DialogControlKind::CheckBox, "Ask for &Password"},
    {1, DialogControlKind::DefaultButton, "OK"},
    {2, DialogControlKind::Button, "Cancel"},
};
const DialogTemplate kDialog = {201, "Test Setup", 300,
                                200, kControls,    sizeof kControls / sizeof kControls[0]};

// What the test procedure is given and fills in.
struct Block {
    std::string name;
    std::string server;
    bool ask = false;
    // Tells a run that never reached the procedure (0) from one that was cancelled after init,
    // since both return kIdCancel.
    int inits = 0;
    std::string read_name;
    std::string read_server;
    bool read_ask = false;
};

// A procedure in the way the driver's dialogs work: fill at init, focus the first empty field,
// keep OK enabled only with a name, read back on OK.
intptr_t TestProc(DialogWindow& w, unsigned message, uintptr_t wparam, intptr_t lparam) {
    if (message == kWmInitDialog) {
        auto* b = reinterpret_cast<Block*>(lparam);
        // Has to happen during init: the Block arrives only with this message, and the command
        // branch gets it back through Data().
        w.SetData(b);
        ++b->inits;
        w.SetText(301, b->name.c_str());
        w.SetTextLimit(301, 8);
        w.SetText(303, b->server.c_str());
        w.SetCheck(306, b->ask);
        // Filling 301 above brings no change command in the scripted host (the expected log has no
        // enable entry between the fill and the limit), so the first state of OK is set here.
        w.Enable(kIdOk, !b->name.empty());
        w.Focus(b->name.empty() ? 301 : 303);
        const DialogRect area = w.ParentClientArea();
        const DialogRect own = w.Bounds();
        // Centres the dialog: in the area {100, 50, 600, 400}, left is 100 + (600 - 300) / 2 = 250
        // and top is 50 + (400 - 200) / 2 = 150.
        w.Move({area.left + (area.width - own.width) / 2, area.top + (area.height - own.height) / 2,
                own.width, own.height});
        return 1;
    }
    if (message != kWmCommand)
        return 0;
    auto* b = static_cast<Block*>(w.Data());
    const int id = DialogCommandControl(wparam);
    if (id == 301 && DialogCommandCode(wparam) == kEnChange) {
        char name[16];
        w.Enable(kIdOk, w.GetText(301, name, sizeof name) > 0);
    } else if (id == kIdOk) {
        char text[64];
        // One buffer serves both fields, so the name must be copied into its string before the
        // second GetText overwrites it.
        w.GetText(301, text, sizeof text);
        b->read_name = text;
        w.GetText(303, text, sizeof text);
        b->read_server = text;
        b->read_ask = w.IsChecked(306);
        w.End(kIdOk);
    } else if (id == kIdCancel) {
        w.End(kIdCancel);
    }
    return 1;
}

TEST(DialogCommand, PacksControlAndCode) {
    // The code sits in the high 16 bits and the control in the low 16: 301 is 0x012D and the
    // change code 0x0300. A click has code 0, so clicking OK packs to plain 1.
    const uintptr_t w = DialogCommand(301, kEnChange);
    EXPECT_EQ(w, 0x0300012Du);
    EXPECT_EQ(DialogCommandControl(w), 301);
    EXPECT_EQ(DialogCommandCode(w), kEnChange);
    EXPECT_EQ(DialogCommand(kIdOk, kBnClicked), 1u);
}

TEST(HeadlessDialogHost, CancelsWithoutCallingTheProcedureAndPrintsBoxes) {
    HeadlessDialogHost host;
    Block b;
    EXPECT_EQ(host.RunModal(kDialog, nullptr, TestProc, reinterpret_cast<intptr_t>(&b)), kIdCancel);
    EXPECT_EQ(b.inits, 0);
    testing::internal::CaptureStderr();
    host.MessageBox(nullptr,
                    "Data source name contains illegal characters.\nThe data source cannot be created.",
                    "Vrex ODBC", MessageBoxKind::Warning);
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "Vrex ODBC: Data source name contains illegal characters.\nThe data source cannot be created.\n");
    const DialogRect s = host.Screen();
    EXPECT_GT(s.width, 0);
    EXPECT_GT(s.height, 0);
}

TEST(CurrentDialogHost, HeadlessUntilAnotherIsSet) {
    ScriptedDialogHost scripted;
    EXPECT_NE(dynamic_cast<HeadlessDialogHost*>(&CurrentDialogHost()), nullptr);
    // The host is kept by address, so it must be reset with null before scripted goes out of
    // scope; otherwise later callers in this process would reach a destroyed object.
    SetDialogHost(&scripted);
    EXPECT_EQ(&CurrentDialogHost(), &scripted);
    SetDialogHost(nullptr);
    EXPECT_NE(dynamic_cast<HeadlessDialogHost*>(&CurrentDialogHost()), nullptr);
}

TEST(ScriptedDialogHost, FillsFocusEnablingAndReadBack) {
    ScriptedDialogHost host;
    host.SetParentArea({100, 50, 600, 400});
    host.AddScript({{DialogAction::Type, 301, "Sales2", false},
                    {DialogAction::Tick, 306, "", true},
                    {DialogAction::Click, kIdOk, "", false}});
    Block b;
    b.name = "Sales";
    b.server = "db1";
    int parent = 0;
    EXPECT_EQ(host.RunModal(kDialog, &parent, TestProc, reinterpret_cast<intptr_t>(&b)), kIdOk);
    // The entries from the first fill to the move follow TestProc's call order at init. Typing is
    // followed by "enable 1 on" because its change command reaches TestProc; the tick adds nothing
    // more, since 306 has no branch there.
    const std::vector<std::string> expected = {
        "run 201",         "fill 301 Sales", "limit 301 8", "fill 303 db1",
        "check 306 off",   "enable 1 on",    "focus 303",   "move 250 150 300 200",
        "type 301 Sales2", "enable 1 on",    "tick 306 on", "click 1",
        "end 1",
    };
    EXPECT_EQ(host.log(), expected);
    EXPECT_EQ(b.read_name, "Sales2");
    EXPECT_EQ(b.read_server, "db1");
    EXPECT_TRUE(b.read_ask);
    EXPECT_EQ(host.focus(), 303);
    EXPECT_EQ(host.control(306).kind, DialogControlKind::CheckBox);
    EXPECT_EQ(host.control(kIdCancel).text, "Cancel");
}

// Clearing the name disables OK, so the click is lost; typing again enables it. Typing is cut to
// the limit the procedure set.
TEST(ScriptedDialogHost, DisabledButtonsIgnoreClicksAndLimitsCutTyping) {
    ScriptedDialogHost host;
    host.AddScript({{DialogAction::Type, 301, "", false},
                    {DialogAction::Click, kIdOk, "", false},
                    {DialogAction::Type, 301, "ABCDEFGHIJ", false},
                    {DialogAction::Click, kIdOk, "", false}});
    Block b;
    b.name = "X";
    EXPECT_EQ(host.RunModal(kDialog, nullptr, TestProc, reinterpret_cast<intptr_t>(&b)), kIdOk);
    EXPECT_TRUE(host.Logged("enable 1 off"));
    EXPECT_EQ(b.read_name, "ABCDEFGH");
    EXPECT_EQ(host.focus(), 303);
    // Here the area is the screen: 362 = (1024 - 300) / 2 and 284 = (768 - 200) / 2, so another
    // scripted screen size would change this entry.
    EXPECT_TRUE(host.Logged("move 362 284 300 200")) << "centred on the screen without a parent";
}

TEST(ScriptedDialogHost, RunsWithoutAnEndCancel) {
    ScriptedDialogHost host;
    host.AddScript({{DialogAction::Type, 301, "Y", false}});
    Block b;
    EXPECT_EQ(host.RunModal(kDialog, nullptr, TestProc, reinterpret_cast<intptr_t>(&b)), kIdCancel);
    EXPECT_TRUE(host.Logged("script ended"));
    EXPECT_EQ(b.read_name, "");
    EXPECT_EQ(host.focus(), 301) << "an empty name takes the focus";
    // No script left: the run clicks Cancel.
    host.ClearLog();
    EXPECT_EQ(host.RunModal(kDialog, nullptr, TestProc, reinterpret_cast<intptr_t>(&b)), kIdCancel);
    EXPECT_TRUE(host.Logged("click 2"));
    EXPECT_TRUE(host.Logged("end 2"));
    EXPECT_EQ(b.inits, 2);
}

TEST(ScriptedDialogHost, MissingControlsAndBoxes) {
    ScriptedDialogHost host;
    host.AddScript({{DialogAction::Click, 999, "", false}, {DialogAction::Click, kIdCancel, "", false}});
    auto proc = [](DialogWindow& w, unsigned message, uintptr_t wparam, intptr_t) -> intptr_t {
        if (message == kWmInitDialog) {
            // Filling a missing control leaves no log entry, while the scripted click on 999 does;
            // the full comparison below relies on both.
            w.SetText(999, "nowhere");
            // Starts non-empty so that the check below proves GetText cleared it.
            char buf[4] = "zzz";
            EXPECT_EQ(w.GetText(999, buf, sizeof buf), 0);
            EXPECT_STREQ(buf, "");
            EXPECT_EQ(w.GetText(301, buf, 0), 0);
            EXPECT_FALSE(w.IsChecked(999));
            return 1;
        }
        if (message == kWmCommand && DialogCommandControl(wparam) == kIdCancel)
            w.End(kIdCancel);
        return 1;
    };
    EXPECT_EQ(host.RunModal(kDialog, nullptr, proc, 0), kIdCancel);
    host.MessageBox(nullptr, "text", "Vrex ODBC", MessageBoxKind::Warning);
    const std::vector<std::string> expected = {"run 201", "click 999", "click 2", "end 2",
                                               "box Vrex ODBC: text"};
    EXPECT_EQ(host.log(), expected);
}

} // namespace
