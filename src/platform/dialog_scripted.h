// A dialog host that plays scripts of user actions, for tests of dialog procedures: each modal run
// takes the next script, and the host records what the procedure did (fills, focus, enabling,
// checks, limits, moves, the end) and every message box, as lines of text in order.
//
// Threads: one thread at a time runs dialogs on a scripted host.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/dialog_host.h"

// One user action. Type replaces an edit's text and notifies EN_CHANGE; Tick sets a check box
// and notifies a click; Click notifies a click on a button (nothing when it is disabled).
struct DialogAction {
    enum Kind { Type, Tick, Click } kind;
    int control;
    std::string text;     // Type
    bool checked = false; // Tick
};

// A control's state at the end of the last run.
struct ScriptedControl {
    DialogControlKind kind = DialogControlKind::Label;
    std::string text;
    bool checked = false;
    bool enabled = true;
    int limit = 0; // 0: none set
};

class ScriptedDialogHost : public DialogHost {
  public:
    // Queues the actions of one run; a run without a script clicks Cancel.
    void AddScript(std::vector<DialogAction> actions) { scripts_.push_back(std::move(actions)); }
    void SetScreen(const DialogRect& screen) { screen_ = screen; }
    // The client area a parent window has (the screen when none is set).
    void SetParentArea(const DialogRect& area) { parent_area_ = area; }

    intptr_t RunModal(const DialogTemplate& dialog, void* parent, DialogProc proc, intptr_t init) override;
    void MessageBox(void* owner, const char* text, const char* caption, MessageBoxKind kind) override;
    DialogRect Screen() override { return screen_; }

    // "run 201", "fill 301 Sales", "limit 301 255", "check 306 on", "enable 1 off", "focus 305",
    // "move 10 20 300 200", "type 301 x", "tick 306 on", "click 1", "end 1",
    // "box Vrex ODBC: <text>", "script ended" (a run whose script ran out: it ends with IDCANCEL).
    const std::vector<std::string>& log() const { return log_; }
    bool Logged(const std::string& line) const;
    void ClearLog() { log_.clear(); }
    // The last run's controls by id, its focus (0: none) and bounds.
    const std::map<int, ScriptedControl>& controls() const { return controls_; }
    const ScriptedControl& control(int id) const;
    int focus() const { return focus_; }
    const DialogRect& bounds() const { return bounds_; }

  private:
    friend class ScriptedWindow;

    std::vector<std::vector<DialogAction>> scripts_;
    std::vector<std::string> log_;
    std::map<int, ScriptedControl> controls_;
    int focus_ = 0;
    DialogRect bounds_;
    DialogRect screen_{0, 0, 1024, 768};
    DialogRect parent_area_{0, 0, 0, 0};
};
