// Short forms of the scripted host's user actions for the dialog tests.
// Stateless: any thread.
#pragma once

#include <string>

#include "platform/dialog_scripted.h"

namespace vrex_test {

inline DialogAction Type(int control, const std::string& text) {
    return {DialogAction::Type, control, text};
}
inline DialogAction Tick(int control, bool on) {
    return {DialogAction::Tick, control, "", on};
}
inline DialogAction Click(int control) {
    return {DialogAction::Click, control, ""};
}

} // namespace vrex_test
