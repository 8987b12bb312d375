// Modal dialogs from a template, behind an abstract host: the driver's setup, connect and login
// dialogs are written once against DialogHost and DialogWindow and run on whichever host the
// process has (a headless one on servers, a scripted one in tests). Notifications keep the numbers
// of the platform the dialogs were first written for, so a dialog procedure reads as it would there.
//
// Threads: a dialog runs on the thread that called RunModal and its procedure is called on that
// thread only; one host may run dialogs on several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>

// Notification numbers of the original platform.
constexpr unsigned kWmInitDialog = 0x0110; // WM_INITDIALOG
constexpr unsigned kWmCommand = 0x0111;    // WM_COMMAND: control id in the low word of wparam
constexpr int kIdOk = 1;                   // IDOK
constexpr int kIdCancel = 2;               // IDCANCEL
constexpr unsigned kEnChange = 0x0300;     // EN_CHANGE, in the high word of wparam
constexpr unsigned kBnClicked = 0;         // BN_CLICKED

// The wparam of a WM_COMMAND notification.
constexpr uintptr_t DialogCommand(int control, unsigned code) {
    return (static_cast<uintptr_t>(code & 0xFFFF) << 16) | (static_cast<uintptr_t>(control) & 0xFFFF);
}
constexpr int DialogCommandControl(uintptr_t wparam) {
    return static_cast<int>(wparam & 0xFFFF);
}
constexpr unsigned DialogCommandCode(uintptr_t wparam) {
    return static_cast<unsigned>((wparam >> 16) & 0xFFFF);
}

enum class DialogControlKind { GroupBox, Label, Edit, PasswordEdit, CheckBox, DefaultButton, Button };

// One control of a template; id -1 for the ones no procedure addresses (labels, group boxes).
struct DialogControl {
    int id;
    DialogControlKind kind;
    const char* text;
};

struct DialogTemplate {
    int id;
    const char* caption;
    int width; // the dialog's size, in pixels of the host
    int height;
    const DialogControl* controls;
    std::size_t count;
};

struct DialogRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

enum class MessageBoxKind { Information, Warning, Error };

// A running dialog as its procedure sees it. Calls naming a control the template lacks do nothing
// (reads give the empty text and "not ticked").
class DialogWindow {
  public:
    virtual ~DialogWindow() = default;

    // The control's text into buf, cut to size - 1 characters and NUL-terminated; the number of
    // characters copied (nothing written when size <= 0).
    virtual int GetText(int control, char* buf, int size) = 0;
    virtual void SetText(int control, const char* text) = 0;
    // The most characters the user may type into an edit control.
    virtual void SetTextLimit(int control, int limit) = 0;
    virtual bool IsChecked(int control) = 0;
    virtual void SetCheck(int control, bool checked) = 0;
    virtual void Enable(int control, bool enabled) = 0;
    virtual void Focus(int control) = 0;
    // Ends the modal run; RunModal returns result once the procedure returns.
    virtual void End(intptr_t result) = 0;

    // Where the dialog is, and the client area of its parent (the screen when it has none).
    virtual DialogRect Bounds() = 0;
    virtual DialogRect ParentClientArea() = 0;
    virtual void Move(const DialogRect& bounds) = 0;

    // The procedure's own pointer, kept with the window (the block it was given at WM_INITDIALOG).
    void SetData(void* data) { data_ = data; }
    void* Data() const { return data_; }

  private:
    void* data_ = nullptr;
};

// A dialog procedure: answers nonzero when it handled the notification.
using DialogProc = intptr_t (*)(DialogWindow& window, unsigned message, uintptr_t wparam, intptr_t lparam);

class DialogHost {
  public:
    virtual ~DialogHost() = default;

    // Runs the dialog modally over parent (null: none): WM_INITDIALOG with lparam = init, then
    // the user's actions until the procedure ends it. The value given to End, or -1 when the
    // dialog cannot be shown.
    virtual intptr_t RunModal(const DialogTemplate& dialog, void* parent, DialogProc proc, intptr_t init) = 0;
    // A modal message box with one OK button over owner (null: none).
    virtual void MessageBox(void* owner, const char* text, const char* caption, MessageBoxKind kind) = 0;
    // The screen's width and height.
    virtual DialogRect Screen() = 0;
};

// The host of a process without a display: every dialog ends at once with IDCANCEL (its procedure
// is never called) and a message box's caption and text go to standard error.
class HeadlessDialogHost : public DialogHost {
  public:
    intptr_t RunModal(const DialogTemplate& dialog, void* parent, DialogProc proc, intptr_t init) override;
    void MessageBox(void* owner, const char* text, const char* caption, MessageBoxKind kind) override;
    DialogRect Screen() override;
};

// The process's host: the headless one until SetDialogHost names another (null puts it back).
// The host must outlive its use.
DialogHost& CurrentDialogHost();
void SetDialogHost(DialogHost* host);
