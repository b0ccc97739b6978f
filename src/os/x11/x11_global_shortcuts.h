#pragma once
// Global shortcuts on X11: passive key grabs on the root window, served by a
// display connection and event thread of its own.
#include <chrono>
#include <memory>

#include "os/global_shortcuts.h"

namespace dorva::os {

// Connects to $DISPLAY. Without a display every registration fails with a
// text saying so.
std::unique_ptr<GlobalShortcuts> make_x11_global_shortcuts();

struct X11ShortcutOptions {
    // Ask the server for one press and one release while a key is held. Off,
    // the release+press pairs of auto-repeat are recognised by their shared
    // time stamp instead (what servers without the feature send).
    bool detectable_auto_repeat = true;
    // How often a shortcut the server refuses is tried again.
    std::chrono::milliseconds retry_interval{3000};
};
std::unique_ptr<GlobalShortcuts> make_x11_global_shortcuts(const X11ShortcutOptions& options);

}  // namespace dorva::os
