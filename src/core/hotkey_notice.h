#pragma once
// The start's notification when the configured hotkey could not be registered.

namespace dorva::core {

// Once at start, after the hotkey's registration: tells the user when it
// failed, and where to choose another.
void notify_if_hotkey_unregistered();

}  // namespace dorva::core
