// The scripted dialog host: a window over the host's control map that logs each change.
#include "platform/dialog_scripted.h"

#include <algorithm>
#include <cstring>
#include <utility>

// Runs dialog procedures without a display by replaying queued user actions. RunModal rebuilds the
// host's control map from the template, takes the oldest script, sends the init notification and
// then has Play apply one action at a time until the procedure calls End or the script runs out.
// The window holds only the end flag and the result; controls, focus, bounds and log live in the
// host, so they can be inspected after the run. The class stands outside the unnamed namespace
// because the host's friend declaration names it at global scope.
class ScriptedWindow : public DialogWindow {
  public:
    ScriptedWindow(ScriptedDialogHost& host, bool has_parent) : host_(host), has_parent_(has_parent) {}

    // The pointer leads into the host's map. Adding entries does not move it, but RunModal clears
    // the map at its start, so it must not be kept across runs.
    ScriptedControl* Find(int id) {
        auto it = host_.controls_.find(id);
        return it == host_.controls_.end() ? nullptr : &it->second;
    }
    void Log(std::string line) { host_.log_.push_back(std::move(line)); }

    int GetText(int control, char* buf, int size) override {
        if (size <= 0)
            return 0;
        const ScriptedControl* c = Find(control);
        const std::string text = c ? c->text : "";
        // One byte is kept for the NUL: "Sales" with size 5 gives "Sale" and returns 4. An unknown
        // control gives an empty text and 0.
        const int n = std::min(static_cast<int>(text.size()), size - 1);
        std::memcpy(buf, text.data(), static_cast<size_t>(n));
        buf[n] = '\0';
        return n;
    }
    // Text set by the procedure is not cut to the control's limit and sends no kEnChange; both
    // apply only to typed text in Play.
    void SetText(int control, const char* text) override {
        if (ScriptedControl* c = Find(control)) {
            c->text = text ? text : "";
            Log("fill " + std::to_string(control) + " " + c->text);
        }
    }
    void SetTextLimit(int control, int limit) override {
        if (ScriptedControl* c = Find(control)) {
            // Affects later typing only: text already in the control stays as it is, and 0 or less
            // means no limit.
            c->limit = limit;
            Log("limit " + std::to_string(control) + " " + std::to_string(limit));
        }
    }
    bool IsChecked(int control) override {
        const ScriptedControl* c = Find(control);
        return c && c->checked;
    }
    void SetCheck(int control, bool checked) override {
        if (ScriptedControl* c = Find(control)) {
            c->checked = checked;
            Log("check " + std::to_string(control) + (checked ? " on" : " off"));
        }
    }
    void Enable(int control, bool enabled) override {
        if (ScriptedControl* c = Find(control)) {
            c->enabled = enabled;
            Log("enable " + std::to_string(control) + (enabled ? " on" : " off"));
        }
    }
    void Focus(int control) override {
        if (Find(control)) {
            host_.focus_ = control;
            Log("focus " + std::to_string(control));
        }
    }
    void End(intptr_t result) override {
        // Only marks the end. The procedure runs on to its return, and RunModal looks at the flag
        // before the next action. A second call would replace the result.
        ended_ = true;
        result_ = result;
        Log("end " + std::to_string(result));
    }
    DialogRect Bounds() override { return host_.bounds_; }
    DialogRect ParentClientArea() override { return has_parent_ ? host_.parent_area_ : host_.screen_; }
    void Move(const DialogRect& b) override {
        host_.bounds_ = b;
        Log("move " + std::to_string(b.left) + " " + std::to_string(b.top) + " " + std::to_string(b.width) +
            " " + std::to_string(b.height));
    }

    bool ended_ = false;
    intptr_t result_ = kIdCancel;

  private:
    ScriptedDialogHost& host_;
    bool has_parent_;
};

namespace {

// Plays one action on the window; a click on a missing or disabled control does nothing.
void Play(ScriptedWindow& w, DialogProc proc, const DialogAction& a, std::vector<std::string>& log) {
    ScriptedControl* c = w.Find(a.control);
    const std::string id = std::to_string(a.control);
    switch (a.kind) {
    case DialogAction::Type:
        // Logged before the check, so the log also shows actions that a missing or disabled
        // control ignored.
        log.push_back("type " + id + " " + a.text);
        if (c == nullptr || !c->enabled)
            return;
        // With limit 3, "Sales" is stored as "Sal", though the log line keeps the full text. The
        // control changes before the notification so that the procedure reads the new text.
        c->text = c->limit > 0 ? a.text.substr(0, static_cast<size_t>(c->limit)) : a.text;
        proc(w, kWmCommand, DialogCommand(a.control, kEnChange), 0);
        return;
    case DialogAction::Tick:
        log.push_back("tick " + id + (a.checked ? " on" : " off"));
        if (c == nullptr || !c->enabled)
            return;
        c->checked = a.checked;
        // kBnClicked is 0, so wparam is just the control id. The notification is sent even when
        // the box already had this state.
        proc(w, kWmCommand, DialogCommand(a.control, kBnClicked), 0);
        return;
    case DialogAction::Click:
        log.push_back("click " + id);
        if (c == nullptr || !c->enabled)
            return;
        // A click changes no state itself; ticking a box takes a Tick action.
        proc(w, kWmCommand, DialogCommand(a.control, kBnClicked), 0);
        return;
    }
}

} // namespace

intptr_t ScriptedDialogHost::RunModal(const DialogTemplate& dialog, void* parent, DialogProc proc,
                                      intptr_t init) {
    log_.push_back("run " + std::to_string(dialog.id));
    // Cleared at the start rather than the end of a run, so the last run's controls stay readable
    // until the next one.
    controls_.clear();
    focus_ = 0;
    bounds_ = {0, 0, dialog.width, dialog.height};
    for (std::size_t i = 0; i < dialog.count; ++i) {
        const DialogControl& d = dialog.controls[i];
        if (d.id < 0)
            continue;
        ScriptedControl c;
        c.kind = d.kind;
        // Edits start empty whatever text the template gives them; other kinds show the template's
        // text.
        const bool holds_input =
            d.kind == DialogControlKind::Edit || d.kind == DialogControlKind::PasswordEdit;
        c.text = holds_input || d.text == nullptr ? "" : d.text;
        controls_[d.id] = c;
    }
    std::vector<DialogAction> script;
    if (!scripts_.empty()) {
        // Scripts are used in the order they were added, one per run. Moving it into a local takes
        // it off the queue before the procedure is first called.
        script = std::move(scripts_.front());
        scripts_.erase(scripts_.begin());
    } else {
        script.push_back({DialogAction::Click, kIdCancel, "", false});
    }
    ScriptedWindow window(*this, parent != nullptr);
    proc(window, kWmInitDialog, 0, init);
    for (const DialogAction& a : script) {
        // Tested before each action, so ending during the init notification plays none of them.
        // Actions left over are dropped, not kept for the next run.
        if (window.ended_)
            break;
        Play(window, proc, a, log_);
    }
    // Also reached when the default Cancel click finds no such control or the procedure does not
    // end on it.
    if (!window.ended_) {
        log_.push_back("script ended");
        return kIdCancel;
    }
    return window.result_;
}

void ScriptedDialogHost::MessageBox(void*, const char* text, const char* caption, MessageBoxKind) {
    log_.push_back(std::string("box ") + (caption ? caption : "") + ": " + (text ? text : ""));
}

// Compares whole lines: "click 1" does not match "click 12". The log spans runs until ClearLog, so
// a match may come from an earlier run.
bool ScriptedDialogHost::Logged(const std::string& line) const {
    return std::find(log_.begin(), log_.end(), line) != log_.end();
}

const ScriptedControl& ScriptedDialogHost::control(int id) const {
    // Stands in for an unknown id: empty, unticked, yet enabled. Use controls() to learn whether a
    // control exists.
    static const ScriptedControl none;
    auto it = controls_.find(id);
    return it == controls_.end() ? none : it->second;
}
