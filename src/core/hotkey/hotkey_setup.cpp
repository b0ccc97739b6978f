/*
 * Publishes the loaded hotkey configuration in shared state, converts it to a shortcut and
 * registers that with the shell. The later query converts the shared copy afresh, so it answers
 * for the configuration stored at that moment.
 */
#include "core/hotkey/hotkey_setup.h"

#include "common/log.h"
#include "core/hotkey/hotkey_config.h"
#include "shell/shell.h"
#include "state/state.h"

namespace dorva::core {

Status load_and_register_hotkey() {
    // Stored before it is parsed, so an unusable hotkey also reaches shared state, where
    // notify_if_hotkey_unregistered reads it to tell the user why.
    state::HotkeyConfig config = load_hotkey_config();
    *state::HOTKEY_CONFIG().lock() = config;

    auto shortcut = parse_hotkey_shortcut(config);
    if (!shortcut) {
        log::err("❌ Invalid hotkey configuration: " + shortcut.error());
        log::err("💡 Try using the Voice Test button instead");
        return Status::fail(shortcut.error());
    }
    Status registered = shell::current().global_shortcuts().register_shortcut_or_wait(shortcut.value());
    if (!registered) {
        log::err("❌ Failed to register global shortcut " + config.display_name + ": " + registered.error());
        log::err("⚠️ Hotkey conflict detected! Please change the hotkey in Settings.");
        log::err("💡 You can still use the Voice Test button");
        return registered;
    }
    log::out("✅ Global shortcut registered: " + config.display_name);
    log::out("💡 Usage: Press " + config.display_name + " to start recording!");
    return Status::ok();
}

bool hotkey_registered() {
    auto current = state::HOTKEY_CONFIG().read();
    // A broken lock counts as not registered.
    if (current.poisoned()) return false;
    auto shortcut = parse_hotkey_shortcut(*current);
    return shortcut && shell::current().global_shortcuts().is_registered(shortcut.value());
}

}  // namespace dorva::core
