/*
 * Works out a corrected window frame from two rectangles, without touching a window.
 */
#include "shell/qt/screen_fit.h"

namespace dorva::shell::qt {

QRect fitted_frame(const QRect& frame, const QRect& available) {
    if (available.isEmpty() || available.contains(frame)) return frame;
    if (frame.width() > available.width() || frame.height() > available.height()) return available;
    // The frame fits both ways from here on, so moving one edge inside cannot push the opposite
    // edge out.
    QRect moved = frame;
    if (moved.right() > available.right()) moved.moveRight(available.right());
    if (moved.bottom() > available.bottom()) moved.moveBottom(available.bottom());
    if (moved.left() < available.left()) moved.moveLeft(available.left());
    if (moved.top() < available.top()) moved.moveTop(available.top());
    return moved;
}

}  // namespace dorva::shell::qt
