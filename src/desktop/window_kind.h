#pragma once
// What the focused window is, as far as pasting into it goes: a word
// processor wants the keys slowly; a terminal or Emacs takes Ctrl+V as a
// command of its own and pastes with Shift+Insert instead.
#include "os/desktop_os.h"

namespace dorva::desktop {

enum class WindowKind { Ordinary, WordProcessor, Terminal, Emacs };

WindowKind window_kind(const os::ForegroundWindow& window);

}  // namespace dorva::desktop
