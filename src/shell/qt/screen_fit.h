#pragma once
// A window's frame kept on the available area of its screen (the work area:
// panels left out), so that no part of it, title bar and page controls
// included, hangs off the screen.
#include <QRect>

namespace dorva::shell::qt {

// Unchanged when the frame lies inside the area; moved inside when it fits
// there; the whole area when it is wider or taller than that.
QRect fitted_frame(const QRect& frame, const QRect& available);

}  // namespace dorva::shell::qt
