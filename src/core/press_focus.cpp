#include "core/press_focus.h"

#include <string>

#include "common/log.h"
#include "os/desktop_os.h"
#include "state/state.h"

namespace dorva::core {

void remember_press_focus() {
    auto focused = os::desktop().focused_window();
    std::optional<state::PressFocus> remembered;
    if (focused)
        remembered = state::PressFocus{focused.value().id, focused.value().ours, focused.value().seen_at};
    else
        log::out("🔍 No focused window at the press (" + focused.error() + ")");
    auto store = state::PRESS_FOCUS().lock();
    // A broken store keeps nothing: the paste then follows the focus.
    *store = store.poisoned() ? std::nullopt : remembered;
}

}  // namespace dorva::core
