/*
 * Keeps the shared popup state and answers questions about open popups. Callers take one list of
 * window labels with window_snapshot and can pass it to several lookups, whose answers then agree
 * with each other. The registry is separate from that list: it holds what creation registered and
 * may differ from the windows that really exist.
 */
#include "desktop/popup_registry.h"

#include <algorithm>

#include "common/log.h"
#include "shell/shell.h"

namespace dorva::desktop {

// Clean-up destroys the windows this matches, so a window that must survive needs a label without
// "popup".
bool is_popup_label(const std::string& label) { return label.find("popup") != std::string::npos; }

// The popup state is never destroyed: detached timer and clean-up threads may
// still use it while the process ends.
Guarded<std::map<std::string, bool>>& POPUP_REGISTRY() {
    static auto* registry = new Guarded<std::map<std::string, bool>>();
    return *registry;
}

bool clear_popup_registry() {
    auto registry = POPUP_REGISTRY().lock();
    if (registry.poisoned()) return false;
    registry->clear();
    return true;
}

Guarded<std::monostate>& POPUP_MUTEX() {
    static auto* mutex = new Guarded<std::monostate>();
    return *mutex;
}

WindowSnapshot window_snapshot() { return shell::current().window_labels(); }

std::vector<std::string> collect_popup_windows(const WindowSnapshot& snapshot) {
    std::vector<std::string> out;
    std::copy_if(snapshot.begin(), snapshot.end(), std::back_inserter(out), is_popup_label);
    return out;
}

unsigned count_popup_windows(const WindowSnapshot& snapshot) {
    return static_cast<unsigned>(std::count_if(snapshot.begin(), snapshot.end(), is_popup_label));
}

// Needs the exact label: "recording-popup-monitor-1" alone gives false, although
// count_popup_windows counts it.
bool find_popup_window(const WindowSnapshot& snapshot) {
    return std::find(snapshot.begin(), snapshot.end(), kPopupLabel) != snapshot.end();
}

bool filter_accessible_popup(const std::string& label) {
    if (!is_popup_label(label)) return false;
    Outcome<bool> visible = shell::current().is_window_visible(label);
    if (!visible) {
        log::out("⚠️ Popup '" + label +
                 "' exists but is not accessible (likely monitor disconnect): " + visible.error());
        return false;
    }
    log::out("🔍 Popup '" + label + "' exists and is visible: " + (visible.value() ? "true" : "false"));
    // A hidden popup is kept too; only a failed visibility query leaves a popup out.
    return true;
}

std::vector<std::string> collect_accessible_popups(const WindowSnapshot& snapshot) {
    std::vector<std::string> out;
    std::copy_if(snapshot.begin(), snapshot.end(), std::back_inserter(out), filter_accessible_popup);
    return out;
}

}  // namespace dorva::desktop
