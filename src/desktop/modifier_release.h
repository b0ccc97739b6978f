#pragma once
// A synthetic Ctrl+V sent while the user still holds the hotkey's modifiers
// reaches the target as Ctrl+Alt+V (which pastes nothing, and is our own
// hotkey) or Ctrl+Shift+V. While the hotkey's own key is down (its modifiers
// let go of first), the server's grab of it is active and takes every key we
// send. The keystroke is never sent while one of them is held: the senders
// wait for the keys to go up, and give up (nothing sent) when they do not.
#include <chrono>
#include <optional>

#include "common/status.h"

namespace dorva::desktop {

struct ModifierReleaseBounds {
    // How long Ctrl, Alt, Shift, Super and the hotkey's key may stay held once
    // the hotkey's grab has told its release (or from the start of the wait
    // when it was not held): long enough for a person who lets go of V first
    // and of the others later.
    std::chrono::milliseconds after_hotkey{15000};
    // While the hotkey stays down as its grab tells (a recording the safety
    // stop ended has its text ready before the release) the wait is for that
    // release, up to this long.
    std::chrono::milliseconds hotkey_held{std::chrono::minutes(10)};
};

// Ok once neither a modifier nor the configured hotkey's key is held, at once
// when the keyboard cannot be read (logged). Fails when the bounds run out,
// with a text that names the keys still held ("Ctrl and Alt were still held
// after 15 s", "V was still held after 15 s").
Status wait_for_modifier_release();

// Tests shorten the bounds; nullopt restores the defaults.
void set_modifier_release_bounds(std::optional<ModifierReleaseBounds> bounds);

}  // namespace dorva::desktop
