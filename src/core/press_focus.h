#pragma once
// The window the user dictates into is the one that had the focus when the
// hotkey went down; a click on one of our own windows before the paste (the
// Record tab's Stop) moves the focus away from it.
namespace dorva::core {

// Run at every accepted press, on the shortcut's thread: keeps the focused
// window (state::PRESS_FOCUS) for the paste, or none when no window has it.
void remember_press_focus();

}  // namespace dorva::core
