#pragma once
// Qt's screens (one per XRandR monitor) in the shell's terms, and the
// conversion of physical desktop pixels to the logical ones Qt places windows in.
// GUI thread only.
#include <QPoint>
#include <QScreen>
#include <vector>

#include "shell/shell.h"

namespace dorva::shell::qt {

std::vector<Screen> list_screens();
// One of them; `primary` says whether it is Qt's primary screen.
Screen screen_of(const QScreen& screen);

// The logical point for a physical one, by the pixel ratio of the screen that
// holds it (the primary screen's when none does).
QPoint logical_point(int physical_x, int physical_y);

}  // namespace dorva::shell::qt
