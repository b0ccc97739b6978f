#pragma once
// Where the user is typing or pointing, in physical pixels of the desktop.
#include "common/status.h"
#include "os/desktop_os.h"

namespace dorva::desktop {

// The focused application's text caret, or the pointer when the caret cannot
// be found or lies at or above the top edge. Blocks for a short bound: run it
// on the blocking pool. Fails only when the pointer cannot be read either.
Outcome<os::ScreenPoint> get_text_caret_position();
// The pointer; fails with "Failed to get cursor position".
Outcome<os::ScreenPoint> get_mouse_cursor_position();

}  // namespace dorva::desktop
