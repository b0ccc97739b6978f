#pragma once
// Window states Qt has no option for, set on the X11 window itself.
#include <QWidget>

namespace dorva::shell::qt {

// Keeps the window out of taskbars (_NET_WM_STATE_SKIP_TASKBAR).
// Runs when the widget gets a native window, before that is mapped; does nothing off X11.
void keep_out_of_taskbar(QWidget& window);

}  // namespace dorva::shell::qt
