#pragma once
// A synthetic Ctrl+V sent while the user still holds the hotkey's modifiers
// reaches the target as Ctrl+Alt+V (which pastes nothing, and is our own
// hotkey) or Ctrl+Shift+V. The keystroke senders wait for them first.
#include <chrono>

namespace dorva::desktop {

// How long the senders wait for Ctrl, Alt, Shift and Super to go up before
// they send anyway.
inline constexpr std::chrono::milliseconds kModifierReleaseWait{2000};

// Returns once no modifier is held, or when the wait runs out (logged), or at
// once when the keyboard cannot be read (logged).
void wait_for_modifier_release();

}  // namespace dorva::desktop
