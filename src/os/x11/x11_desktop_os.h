#pragma once
#include <memory>

#include "os/clipboard_owner.h"
#include "os/desktop_os.h"

namespace dorva::os {

// The desktop layer on the X display named by $DISPLAY: XTest for synthetic
// keys, the keymap for the modifiers, the window manager's active window (or
// the input focus), the pointer, XRandR monitors. The clipboard's text goes
// out through `owner` and is read back from the CLIPBOARD selection.
std::unique_ptr<DesktopOs> make_x11_desktop_os(std::unique_ptr<ClipboardOwner> owner);

}  // namespace dorva::os
