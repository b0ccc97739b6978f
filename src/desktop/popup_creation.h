#pragma once
// The recording indicator: one small always-on-top window per monitor that
// never takes the keyboard focus (the paste must reach the user's window).
// The hotkey opens one per monitor (show_popups_on_all_monitors); the command
// show_recording_popup opens the first monitor's alone, registers it and
// starts a fallback timer that removes it if nobody else does.
#include <asio/awaitable.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "common/json.h"
#include "common/status.h"
#include "desktop/monitors.h"
#include "shell/shell.h"

namespace dorva::desktop {

inline constexpr int kPopupWidth = 90;  // logical pixels
inline constexpr int kPopupHeight = 32;

// The window options both paths share.
shell::WindowSpec popup_window_spec(const std::string& label, shell::WindowPosition position, bool visible);

// Where monitor `index` (zero-based) gets its popup, in physical pixels: centred,
// near the bottom, measured from the monitor's own corner whatever the layout.
struct PopupPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const PopupPosition&) const = default;
};
PopupPosition popup_position(std::size_t index, const MonitorRect& monitor);

// "recording-popup" for the first monitor, "recording-popup-monitor-<index>" for the others.
std::string popup_label(std::size_t index);

// Payloads of "recording-state" and "monitor-change".
json recording_state_event(bool is_recording);
json monitor_change_event(std::uint64_t previous_count, std::uint64_t current_count);

// The command's work: opens "recording-popup" at a logical position. The
// refusals while a popup is believed visible or registered succeed without
// doing anything; the other refusals and failures are the error texts.
Status show_recording_popup(std::int32_t x, std::int32_t y, bool is_recording);

// Started (not awaited) on every accepted hotkey press.
asio::awaitable<void> show_popups_on_all_monitors();

// Opens one popup, hidden, moves it to a physical position and shows it; an
// existing window with this label is left as it is.
asio::awaitable<Status> show_popup_window(std::string label, std::int32_t x, std::int32_t y, bool is_recording);

// Removes "recording-popup" after 35 s (150 s in extended recording mode)
// unless the fallback timers are cancelled first. Body of a detached thread.
void run_popup_fallback_timer();
// How many fallback timers are running now (tests wait for none).
int running_fallback_timers();
// What a fallback timer sleeps with, one second at a time; tests put in their own.
using FallbackSleep = std::function<void(std::chrono::seconds)>;
void set_fallback_timer_sleep(FallbackSleep sleep);

// Close handler of the command's popup: the registry forgets it (the setup's
// handler hides the window and refuses the close).
void handle_popup_window_event(shell::WindowEvent& event);

}  // namespace dorva::desktop
