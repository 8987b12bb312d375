// The setup dialog (201): filled from the attribute list and the data source's ODBC.INI section,
// read back into the setup block on OK, which writes the data source.
#include <strings.h>

#include "driver/connect/dsn_settings.h"
#include "driver/setup/config_dsn.h"
#include "driver/setup/dialog_templates.h"
#include "driver/setup/placement.h"

namespace vrexdrv {
namespace {

// What the attribute list left out comes from the data source's section (nothing for a new one).
void ReadMissingSettings(SetupBlock& block) {
    const char* name = block.slots[kSlotName].value;
    for (std::size_t i = 0; i < kSetupIniKeyCount; ++i) {
        SetupAttribute& slot = block.slots[kSetupIniKeys[i].slot];
        // A slot from the attribute list wins over ODBC.INI even when its text is empty.
        if (slot.given)
            continue;
        if (name[0] != '\0')
            ReadDsnKey(name, kSetupIniKeys[i].name, "", slot.value, sizeof slot.value);
        else
            slot.value[0] = '\0';
    }
    // These fill whatever is still empty, wherever the emptiness came from: a list with an empty
    // server keyword skips the section above but still ends up with "localhost".
    const struct {
        SetupSlot slot;
        const char* value;
    } defaults[] = {{kSlotServer, "localhost"}, {kSlotService, "vrexodbc"}, {kSlotUser, "public"}};
    for (const auto& d : defaults)
        if (block.slots[d.slot].value[0] == '\0')
            SetSlot(block.slots[d.slot], d.value);
}

void EnableOk(DialogWindow& window) {
    // Two bytes hold one character and the NUL, enough to tell an empty name from a filled one.
    char first[2];
    window.Enable(kIdOk, window.GetText(kCtlName, first, sizeof first) > 0);
}

void Fill(DialogWindow& window, SetupBlock& block) {
    const auto text = [&](int control, SetupSlot slot) { window.SetText(control, block.slots[slot].value); };
    text(kCtlName, kSlotName);
    text(kCtlDescription, kSlotDescription);
    text(kCtlServer, kSlotServer);
    text(kCtlService, kSlotService);
    text(kCtlUser, kSlotUser);
    // Any text other than "Yes", including an empty one, shows as unchecked, the same reading
    // WrittenValue uses when the key is written.
    window.SetCheck(kCtlPassword, strcasecmp(block.slots[kSlotPassword].value, "Yes") == 0);
    window.SetCheck(kCtlProtocolA02, strcasecmp(block.slots[kSlotProtocol].value, "A02") == 0);
    // The default data source keeps its name: the field is disabled here and ReadBack skips it.
    if (block.is_default)
        window.Enable(kCtlName, false);
    else
        window.SetTextLimit(kCtlName, kSetupValueSize - 1);
    window.SetTextLimit(kCtlDescription, kSetupValueSize - 1);
    // Must follow the name's SetText, since it reads the field and not the block.
    EnableOk(window);
}

// Overwrites the slots whether or not the attribute list gave them. WriteDsnSettings then writes
// every key, because the dialog passes its window as owner. previous_name is left alone, so a
// changed name is still recognised as a rename.
void ReadBack(DialogWindow& window, SetupBlock& block) {
    const auto read = [&](int control, SetupSlot slot) {
        window.GetText(control, block.slots[slot].value, sizeof block.slots[slot].value);
    };
    if (!block.is_default)
        read(kCtlName, kSlotName);
    read(kCtlDescription, kSlotDescription);
    read(kCtlServer, kSlotServer);
    read(kCtlService, kSlotService);
    read(kCtlUser, kSlotUser);
    SetSlot(block.slots[kSlotPassword], window.IsChecked(kCtlPassword) ? "Yes" : "No");
    SetSlot(block.slots[kSlotProtocol], window.IsChecked(kCtlProtocolA02) ? "A02" : "A03");
}

} // namespace

// The block arrives as lparam of the init message only; SetData keeps it with the window, and each
// later message fetches it from there. Returns 1 for a message it handled and 0 for the rest.
intptr_t ConfigDlgProc(DialogWindow& window, unsigned message, uintptr_t wparam, intptr_t lparam) {
    if (message == kWmInitDialog) {
        auto* block = reinterpret_cast<SetupBlock*>(lparam);
        window.SetData(block);
        window.Move(
            PlaceOverParent(window.Bounds(), window.ParentClientArea(), CurrentDialogHost().Screen()));
        // Has to run before Fill, which shows the slots as they stand.
        ReadMissingSettings(*block);
        Fill(window, *block);
        return 1;
    }
    // Null until the init message has stored the block, so earlier messages fall through to 0.
    auto* block = static_cast<SetupBlock*>(window.Data());
    if (message != kWmCommand || block == nullptr)
        return 0;
    const int control = DialogCommandControl(wparam);
    // Checked on every edit, so OK is enabled exactly while the name field holds text.
    if (control == kCtlName && DialogCommandCode(wparam) == kEnChange) {
        EnableOk(window);
        return 1;
    }
    if (control == kIdOk) {
        ReadBack(window, *block);
        // A refused name leaves the dialog open (after its warning) so the user can correct it.
        if (WriteDsnSettings(&window, *block))
            window.End(kIdOk);
        return 1;
    }
    // Nothing is read back or written, and ConfigDSN returns 0 because the result is not kIdOk.
    if (control == kIdCancel) {
        window.End(kIdCancel);
        return 1;
    }
    return 0;
}

} // namespace vrexdrv
