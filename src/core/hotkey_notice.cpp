#include "core/hotkey_notice.h"

#include "core/hotkey/hotkey_config.h"
#include "core/user_notice.h"
#include "shell/shell.h"
#include "state/state.h"

namespace dorva::core {

void notify_if_hotkey_unregistered() {
    auto current = state::HOTKEY_CONFIG().read();
    if (current.poisoned()) return;
    const state::HotkeyConfig config = *current;
    auto shortcut = parse_hotkey_shortcut(config);
    if (!shortcut) {
        notify_user("The configured hotkey cannot be used (" + shortcut.error() + "). Choose another hotkey in Settings.");
        return;
    }
    if (shell::current().global_shortcuts().is_registered(shortcut.value())) return;
    notify_user("The hotkey " + config.display_name +
                " could not be registered: another program may be using it. Choose another hotkey in Settings.");
}

}  // namespace dorva::core
