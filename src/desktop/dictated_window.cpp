/*
 * Puts the keyboard focus back into the window a dictation was started from, before a paste. It
 * acts only while an operation is open and our own window has taken the focus from another
 * program's; in other cases it reports success and touches nothing.
 */
#include "desktop/dictated_window.h"

#include <optional>
#include <string>

#include "common/log.h"
#include "os/desktop_os.h"
#include "state/state.h"

namespace dorva::desktop {

namespace {

// The window of the open operation's press, when it was another program's.
std::optional<state::PressFocus> dictated_window() {
    if (!state::OPERATION_IN_PROGRESS.load()) return std::nullopt;
    auto press = state::PRESS_FOCUS().read();
    // The value is returned as a copy, so the lock is released before the caller starts talking to
    // the desktop.
    if (press.poisoned() || !press->has_value() || (*press)->ours) return std::nullopt;
    return *press;
}

}  // namespace

Status return_focus_to_dictated_window() {
    const auto dictated = dictated_window();
    if (!dictated) return Status::ok();
    auto focused = os::desktop().focused_window();
    // An unreadable focus also counts as fine, and the paste goes ahead.
    if (!focused || !focused.value().ours || focused.value().id == dictated->window) return Status::ok();
    if (!os::desktop().window_exists(dictated->window)) {
        log::out("⚠️ The focus is in our own window and the window the hotkey was pressed in is gone");
        return Status::fail(kDictatedWindowClosed);
    }
    log::out("🎯 The focus is in our own window: giving it back to the window the hotkey was pressed in");
    if (Status activated = os::desktop().activate_window(dictated->window, dictated->seen_at); !activated) {
        // The window may have closed between the first check and the activation, so it is looked
        // up again to give the exact reason.
        if (!os::desktop().window_exists(dictated->window)) return Status::fail(kDictatedWindowClosed);
        return Status::fail("the window you dictated into did not take the focus back (" + activated.error() + ")");
    }
    return Status::ok();
}

}  // namespace dorva::desktop
