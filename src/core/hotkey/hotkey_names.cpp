/*
 * Turns configured modifier and key names into a shortcut and into display text. Names are folded
 * to lower case before they are matched, while error texts and unknown modifiers keep the spelling
 * given. Converting the names and checking that the result leaves typing alone are separate steps,
 * which parse_hotkey_shortcut runs in that order.
 */
#include <array>
#include <string>

#include "common/text.h"
#include "core/hotkey/hotkey_config.h"

namespace dorva::core {

namespace {

// Only ASCII letters change: a key that reaches a stored display name has
// passed the conversion, so it is ASCII or the Kelvin sign (its own upper case).
std::string upper_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Expects a folded name and leaves `bit` untouched when it answers false. Three names share the
// Super bit.
bool modifier_bit(const std::string& lowered, unsigned& bit) {
    if (lowered == "ctrl")
        bit = os::kCtrl;
    else if (lowered == "alt")
        bit = os::kAlt;
    else if (lowered == "shift")
        bit = os::kShift;
    else if (lowered == "meta" || lowered == "win" || lowered == "cmd")
        bit = os::kSuper;
    else
        return false;
    return true;
}

bool is_supported_key(const std::string& k) {
    // Expects folded text too: "F9" would not match. The size counts bytes, so a non-ASCII
    // character in UTF-8 fails here or in the list below.
    if (k.size() == 1) return (k[0] >= 'a' && k[0] <= 'z') || (k[0] >= '0' && k[0] <= '9');
    static const std::array<const char*, 17> named = {"f1",  "f2",  "f3",  "f4",    "f5", "f6",   "f7",   "f8",   "f9",
                                                      "f10", "f11", "f12", "space", "up", "down", "left", "right"};
    for (const char* n : named)
        if (k == n) return true;
    return false;
}

}  // namespace

Outcome<os::Shortcut> convert_hotkey_names(const state::HotkeyConfig& config) {
    os::Shortcut shortcut;
    for (const std::string& modifier : config.modifiers) {
        unsigned bit = 0;
        if (!modifier_bit(fold_lower(modifier), bit))
            return Outcome<os::Shortcut>::fail("Unsupported modifier: " + modifier);
        // Or-ing the bits makes order and repeats irrelevant: ctrl, shift, ctrl equals shift,
        // ctrl.
        shortcut.modifiers |= bit;
    }
    std::string key = fold_lower(config.key);
    if (!is_supported_key(key)) return Outcome<os::Shortcut>::fail("Unsupported key: " + config.key);
    shortcut.key = std::move(key);
    return Outcome<os::Shortcut>::ok(std::move(shortcut));
}

Status check_hotkey_leaves_typing_alone(const os::Shortcut& shortcut) {
    if (shortcut.modifiers == 0) return Status::fail(kModifierRequired);
    const bool types = shortcut.key.size() == 1 || shortcut.key == "space";
    // Equality, not a bit test: Shift+A and Shift+Space are refused, but Ctrl+Shift+A passes, as
    // does Shift+F5, whose key types nothing.
    if (shortcut.modifiers == os::kShift && types) return Status::fail(kShiftNotEnough);
    return Status::ok();
}

Outcome<os::Shortcut> parse_hotkey_shortcut(const state::HotkeyConfig& config) {
    auto shortcut = convert_hotkey_names(config);
    // A bad name is reported before the typing rule gets a say.
    if (!shortcut) return shortcut;
    if (Status safe = check_hotkey_leaves_typing_alone(shortcut.value()); !safe)
        return Outcome<os::Shortcut>::fail(safe.error());
    return shortcut;
}

std::string modifier_display_name(std::string_view modifier) {
    std::string lowered = fold_lower(modifier);
    if (lowered == "ctrl") return "Ctrl";
    if (lowered == "alt") return "Alt";
    if (lowered == "shift") return "Shift";
    // The logo key is called Super on Linux desktops.
    if (lowered == "meta" || lowered == "win" || lowered == "cmd") return "Super";
    return std::string(modifier);
}

// The modifiers ctrl and win with the key f9 give "Ctrl+Super+F9". Repeated modifiers are not
// merged, and an empty list gives "+F9".
std::string hotkey_display_name(const std::vector<std::string>& modifiers, std::string_view key) {
    std::string out;
    for (std::size_t i = 0; i < modifiers.size(); ++i) {
        if (i) out += '+';
        out += modifier_display_name(modifiers[i]);
    }
    return out + "+" + upper_ascii(key);
}

}  // namespace dorva::core
