#include "core/hotkey/hotkey_setup.h"

#include "common/log.h"
#include "core/hotkey/hotkey_config.h"
#include "shell/shell.h"
#include "state/state.h"

namespace dorva::core {

void load_and_register_hotkey() {
    state::HotkeyConfig config = load_hotkey_config();
    *state::HOTKEY_CONFIG().lock() = config;

    auto shortcut = parse_hotkey_shortcut(config);
    if (!shortcut) {
        log::err("❌ Invalid hotkey configuration: " + shortcut.error());
        log::err("💡 Try using the Voice Test button instead");
        return;
    }
    Status registered = shell::current().global_shortcuts().register_shortcut(shortcut.value());
    if (!registered) {
        log::err("❌ Failed to register global shortcut " + config.display_name + ": " + registered.error());
        log::err("⚠️ Hotkey conflict detected! Please change the hotkey in Settings.");
        log::err("💡 You can still use the Voice Test button");
        return;
    }
    log::out("✅ Global shortcut registered: " + config.display_name);
    log::out("💡 Usage: Press " + config.display_name + " to start recording!");
}

}  // namespace dorva::core
