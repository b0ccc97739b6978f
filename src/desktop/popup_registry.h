#pragma once
// Popup windows are told apart from the main window only by their labels.
// The registry and guards here are shared by the popup creation and clean-up
// paths; the lookups work on one snapshot of the shell's window list.
#include <atomic>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "common/guarded.h"

namespace dorva::desktop {

inline constexpr const char* kPopupLabel = "recording-popup";
inline constexpr const char* kMonitorPopupPrefix = "recording-popup-monitor-";

// A window is a popup when its label contains "popup" (case-sensitive).
bool is_popup_label(const std::string& label);

// Popups the back end believes open; only membership is used.
Guarded<std::map<std::string, bool>>& POPUP_REGISTRY();
// Empties the registry; false when its lock is broken (nothing is removed).
bool clear_popup_registry();

inline std::atomic<bool> POPUP_CREATION_LOCK{false};
inline std::atomic<bool> POPUP_CLEANUP_IN_PROGRESS{false};
// Keeps the creation's duplicate checks and registration apart from the
// clean-up's final registry clear; held only for those, never across a wait.
Guarded<std::monostate>& POPUP_MUTEX();

// The labels of every window at one moment; a label is the window's handle.
using WindowSnapshot = std::vector<std::string>;
WindowSnapshot window_snapshot();

std::vector<std::string> collect_popup_windows(const WindowSnapshot& snapshot);
unsigned count_popup_windows(const WindowSnapshot& snapshot);
// True when the snapshot holds the first monitor's popup.
bool find_popup_window(const WindowSnapshot& snapshot);
// Whether the shell can still answer for a popup window (it is logged either way);
// windows that are not popups are left out silently.
bool filter_accessible_popup(const std::string& label);
std::vector<std::string> collect_accessible_popups(const WindowSnapshot& snapshot);

}  // namespace dorva::desktop
