#pragma once
// Global shortcuts on X11: passive key grabs on the root window, served by a
// display connection and event thread of its own.
#include <memory>

#include "shell/global_shortcuts.h"

namespace dorva::os {

// Connects to $DISPLAY. Without a display every registration fails with a
// text saying so.
std::unique_ptr<shell::GlobalShortcuts> make_x11_global_shortcuts();

}  // namespace dorva::os
