#pragma once
// Turns hotkey presses and releases into the recording flags and the
// "start-recording" / "stop-and-paste" events.
#include <cstdint>
#include <functional>

#include "os/global_shortcuts.h"

namespace dorva::core {

// Installed as the global-shortcut plug-in's handler; never fails towards it.
void handle_global_shortcut(const os::Shortcut& shortcut, os::ShortcutState state);

// A Stop from the page during a hotkey recording ends it as the key release
// would (the same claim, event and watchdog); the later release is then
// ignored. False when no release was waiting or another claim won.
bool release_from_page();

// The wall clock the debounce reads, in ms since the Unix epoch. Tests replace
// it with a fake; nullptr restores the system clock.
using HotkeyClock = std::function<std::uint64_t()>;
void set_hotkey_clock(HotkeyClock clock);

}  // namespace dorva::core
