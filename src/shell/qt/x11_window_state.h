#pragma once
// Window states Qt has no option for, set on the X11 window itself.
#include <QMargins>
#include <QWidget>
#include <optional>

namespace dorva::shell::qt {

// Keeps the window out of taskbars (_NET_WM_STATE_SKIP_TASKBAR).
// Runs when the widget gets a native window, before that is mapped; does nothing off X11.
void keep_out_of_taskbar(QWidget& window);

// The frame the window manager has put around the window, as it says in
// _NET_FRAME_EXTENTS, in the widget's pixels; none before it has framed the
// window, without a window manager that says, and off X11. Read from the server
// each time: Qt keeps the margins it read first, and a read made before the
// window manager framed the window left them at zero.
std::optional<QMargins> frame_extents(const QWidget& window);

}  // namespace dorva::shell::qt
