/*
 * Tells the user at start why the configured hotkey does not work, staying silent when it is
 * registered or its configuration cannot be read.
 */
#include "core/hotkey_notice.h"

#include "core/hotkey/hotkey_config.h"
#include "core/hotkey/hotkey_setup.h"
#include "core/user_notice.h"
#include "state/state.h"

namespace dorva::core {

void notify_if_hotkey_unregistered() {
    auto current = state::HOTKEY_CONFIG().read();
    if (current.poisoned()) return;
    const state::HotkeyConfig config = *current;
    auto shortcut = parse_hotkey_shortcut(config);
    // Tested before hotkey_registered(), which answers false for an unusable configuration and a
    // refused shortcut alike.
    if (!shortcut) {
        notify_user("The configured hotkey cannot be used (" + shortcut.error() + "). Choose another hotkey in Settings.");
        return;
    }
    if (hotkey_registered()) return;
    notify_user("The hotkey " + config.display_name +
                " could not be registered: another program may be using it. Choose another hotkey in Settings.");
}

}  // namespace dorva::core
