#pragma once
// The push-to-talk hotkey as the user configured it: its file, its JSON form,
// the names it accepts and the shortcut it converts to.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"
#include "os/global_shortcuts.h"
#include "state/state.h"

namespace dorva::core {

// "<config folder>/Dorvalint/hotkey_config.json"; creates the folder on every call.
// The config folder is $APPDATA when set, else $XDG_CONFIG_HOME, else ~/.config.
Outcome<std::filesystem::path> hotkey_config_path();

// Never fails: any problem is logged and yields the default.
state::HotkeyConfig load_hotkey_config();
Status save_hotkey_config(const state::HotkeyConfig& config);

// Modifiers are checked before the key; the error names the first unusable
// name as supplied ("Unsupported modifier: X", "Unsupported key: X"). A
// combination of usable names must then leave typing alone.
Outcome<os::Shortcut> parse_hotkey_shortcut(const state::HotkeyConfig& config);
// The names alone, without the rule below.
Outcome<os::Shortcut> convert_hotkey_names(const state::HotkeyConfig& config);

inline constexpr const char* kModifierRequired =
    "At least one modifier key (Ctrl, Alt, Shift or Super) is required for safety";
inline constexpr const char* kShiftNotEnough = "Shift alone is not enough for safety: add Ctrl, Alt or Super";
// A hotkey takes its keys from every program: a key alone, or Shift with a key
// that types (a letter, a digit, the space bar: every capital letter, every
// "!"), would take the user's typing.
Status check_hotkey_leaves_typing_alone(const os::Shortcut& shortcut);

std::string modifier_display_name(std::string_view modifier);
// Display words of the modifiers joined with "+", then "+" and the upper-cased key.
std::string hotkey_display_name(const std::vector<std::string>& modifiers, std::string_view key);

// Compact JSON object, keys "modifiers", "key", "display_name" in that order.
std::string serialize_hotkey_config(const state::HotkeyConfig& config);
// The file's layout: two-space indented, no line break at the end.
std::string pretty_hotkey_config(const state::HotkeyConfig& config);
// Accepts the object (any key order, extra keys ignored) or a three-element array.
Outcome<state::HotkeyConfig> deserialize_hotkey_config(std::string_view text);

}  // namespace dorva::core
