#pragma once
// A synthetic Ctrl+V sent while the user still holds the hotkey's modifiers
// reaches the target as Ctrl+Alt+V (which pastes nothing, and is our own
// hotkey) or Ctrl+Shift+V. The keystroke is never sent while one is held: the
// senders wait for the keys to go up, and give up (nothing sent) when they do not.
#include <chrono>
#include <optional>

#include "common/status.h"

namespace dorva::desktop {

struct ModifierReleaseBounds {
    // How long Ctrl, Alt, Shift and Super may stay held once the hotkey itself
    // is up (or from the start of the wait when it was not held): long enough
    // for a person who lets go of V first and of the others later.
    std::chrono::milliseconds after_hotkey{15000};
    // While the hotkey itself stays down (a recording the safety stop ended
    // has its text ready before the release) the wait is for that release, up
    // to this long.
    std::chrono::milliseconds hotkey_held{std::chrono::minutes(10)};
};

// Ok once no modifier is held, at once when the keyboard cannot be read
// (logged). Fails when the bounds run out, with a text that names the keys
// still held ("Ctrl and Alt were still held after 15 s").
Status wait_for_modifier_release();

// Tests shorten the bounds; nullopt restores the defaults.
void set_modifier_release_bounds(std::optional<ModifierReleaseBounds> bounds);

}  // namespace dorva::desktop
