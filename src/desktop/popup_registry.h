#pragma once
// Popup windows are told apart from the main window only by their labels.
#include <map>
#include <string>
#include <vector>

#include "common/guarded.h"

namespace dorva::desktop {

inline constexpr const char* kPopupLabel = "recording-popup";
inline constexpr const char* kMonitorPopupPrefix = "recording-popup-monitor-";

// A window is a popup when its label contains "popup" (case-sensitive).
bool is_popup_label(const std::string& label);

// Popups the back end believes open; only membership is used.
Guarded<std::map<std::string, bool>>& POPUP_REGISTRY();

// Labels of the popup windows among the shell's windows right now.
std::vector<std::string> collect_popup_labels();

}  // namespace dorva::desktop
