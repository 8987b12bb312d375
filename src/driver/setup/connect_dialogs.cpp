// The connect and login dialogs.
#include "driver/setup/connect_dialogs.h"

#include "driver/setup/dialog_templates.h"
#include "driver/setup/placement.h"

namespace vrexdrv {
namespace {

// The values exchanged through ConnectDialogBlock::protocol. Only 7 ticks the check box; 30 and
// the unset -1 both show it clear, so pressing OK on an unset protocol stores 30.
constexpr int32_t kProtocolA02 = 7;
constexpr int32_t kProtocolA03 = 30;

void Show(DialogWindow& window, int control, const DialogField& field) {
    window.SetText(control, field.text);
    // One less than the buffer leaves room for the NUL, so what the user can type also fits when
    // Read copies it back.
    window.SetTextLimit(control, field.size - 1);
}

void Read(DialogWindow& window, int control, const DialogField& field) {
    window.GetText(control, field.text, field.size);
}

// Ends the dialog for a click on OK (after read) or Cancel; true when the command was one of them.
template <class ReadFields> bool EndOnButton(DialogWindow& window, uintptr_t wparam, ReadFields read) {
    const int control = DialogCommandControl(wparam);
    if (control == kIdOk) {
        // The fields are read before End, while the window and its controls still exist.
        read();
        window.End(kIdOk);
        return true;
    }
    if (control == kIdCancel) {
        // Zero differs from kIdOk, so the Run functions return false; read is not called and the
        // caller's buffers keep their old contents.
        window.End(0);
        return true;
    }
    return false;
}

} // namespace

// On init it shows the caller's buffers and picks the focus; afterwards it acts only on OK and
// Cancel. The block is reached through the window's data, so it must outlive the dialog.
intptr_t ConnectDlgProc(DialogWindow& window, unsigned message, uintptr_t wparam, intptr_t lparam) {
    if (message == kWmInitDialog) {
        auto* block = reinterpret_cast<ConnectDialogBlock*>(lparam);
        window.SetData(block);
        CenterWindow(window, 0, 0);
        const struct {
            int control;
            const DialogField& field;
        } shown[] = {{kCtlName, block->dsn},
                     {kCtlServer, block->server},
                     {kCtlService, block->service},
                     {kCtlUser, block->user}};
        // The focus goes to the first empty field in the order of shown, or to the password when
        // none is empty. With a data source name but no server and no user, the server sets focus
        // to kCtlServer, and the empty user no longer changes it because focus is not kCtlPassword
        // any more.
        int focus = kCtlPassword;
        for (const auto& s : shown) {
            Show(window, s.control, s.field);
            if (focus == kCtlPassword && s.field.text[0] == '\0')
                focus = s.control;
        }
        // A password the application gave stays (hidden) unless the user changes it.
        Show(window, kCtlPassword, block->password);
        // protocol is dereferenced here and on OK, so the caller must always supply it.
        window.SetCheck(kCtlProtocolA02, *block->protocol == kProtocolA02);
        window.Focus(focus);
        return 0; // the focus is set
    }
    auto* block = static_cast<ConnectDialogBlock*>(window.Data());
    if (message != kWmCommand || block == nullptr)
        return 0;
    // The lambda runs only for OK. Each field goes back into the buffer it was shown from, within
    // that buffer's size.
    return EndOnButton(window, wparam, [&] {
        Read(window, kCtlName, block->dsn);
        Read(window, kCtlServer, block->server);
        Read(window, kCtlService, block->service);
        Read(window, kCtlUser, block->user);
        Read(window, kCtlPassword, block->password);
        *block->protocol = window.IsChecked(kCtlProtocolA02) ? kProtocolA02 : kProtocolA03;
    });
}

// Same course as ConnectDlgProc with only the user and password fields; lparam must point to a
// LoginDialogBlock, as RunLoginDialog passes it.
intptr_t PswdDlgProc(DialogWindow& window, unsigned message, uintptr_t wparam, intptr_t lparam) {
    if (message == kWmInitDialog) {
        auto* block = reinterpret_cast<LoginDialogBlock*>(lparam);
        window.SetData(block);
        CenterWindow(window, 0, 0);
        Show(window, kCtlUser, block->user);
        Show(window, kCtlPassword, block->password);
        // With a user name already known only the password is left to type, so the focus starts
        // there.
        window.Focus(block->user.text[0] != '\0' ? kCtlPassword : kCtlUser);
        return 0;
    }
    auto* block = static_cast<LoginDialogBlock*>(window.Data());
    if (message != kWmCommand || block == nullptr)
        return 0;
    return EndOnButton(window, wparam, [&] {
        Read(window, kCtlUser, block->user);
        Read(window, kCtlPassword, block->password);
    });
}

// The block travels as an integer in lparam and is cast back in the procedure. The caller's block
// can live on its stack because the modal run is over before this returns.
bool RunConnectDialog(void* window, ConnectDialogBlock& block) {
    return CurrentDialogHost().RunModal(kConnectDialog, window, ConnectDlgProc,
                                        reinterpret_cast<intptr_t>(&block)) == kIdOk;
}

bool RunLoginDialog(void* window, LoginDialogBlock& block) {
    return CurrentDialogHost().RunModal(kLoginDialog, window, PswdDlgProc,
                                        reinterpret_cast<intptr_t>(&block)) == kIdOk;
}

} // namespace vrexdrv
