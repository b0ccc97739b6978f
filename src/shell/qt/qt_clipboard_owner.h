#pragma once
// Our clipboard text served by Qt's clipboard on the GUI thread, which answers
// the pasting application's request while the paste itself waits elsewhere.
#include <memory>

#include "os/clipboard_owner.h"

namespace dorva::shell::qt {

// Works once the shell's application exists; fails before.
std::unique_ptr<os::ClipboardOwner> make_qt_clipboard_owner();

}  // namespace dorva::shell::qt
