#pragma once
// Work that a hotkey press or release hands on to other parts of the back end.
// Each hook is empty until the part that owns the work installs it; an empty
// hook is simply skipped.
#include <asio/awaitable.hpp>
#include <cstdint>
#include <functional>

namespace dorva::core {

struct ShortcutFollowUps {
    // Run on the plug-in's thread as soon as an accepted press opened an operation.
    std::function<void()> operation_opened;
    // Started as a task, not awaited, on every accepted press.
    std::function<asio::awaitable<void>()> show_popups_on_all_monitors;
    // Run on a plain thread after "stop-and-paste" went out.
    std::function<void()> watch_stop_and_paste;
    // Run on a plain thread when "stop-and-paste" could not be emitted.
    std::function<void()> send_emergency_trigger;
    // Empties the popup registry; false when its lock is broken (nothing removed).
    std::function<bool()> clear_popup_registry;
    // Run on the plug-in's thread when a press is refused because the last
    // dictation's operation is still open; it must not wait.
    std::function<void()> press_refused;
    // The monitor count remembered by the last enumeration (only logged; 0 while empty).
    std::function<std::uint64_t()> last_monitor_count;
};

// Set these before the first shortcut fires; they are read without a lock.
ShortcutFollowUps& shortcut_follow_ups();

}  // namespace dorva::core
