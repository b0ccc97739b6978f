// Window operations for the page. Sizes and positions from the page are kept
// to the screens: a window far larger than every screen stalls the page's
// renderer and can take its GPU process down.
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

#include "common/command_args.h"
#include "shell/qt/qt_shell.h"
#include "shell/qt/screens.h"
#include "shell/qt/shell_plugins.h"
#include "shell/qt/web_window.h"

namespace dorva::shell::qt {

namespace {

// The monitor in physical pixels, as the shell's screen list has it.
ordered_json monitor_json(const QScreen* s) {
    // No screen becomes JSON null, as when monitor_from_point asks for a point outside every
    // screen.
    if (!s) return nullptr;
    const Screen screen = screen_of(*s);
    return {{"name", screen.name},
            {"position", {{"x", screen.x}, {"y", screen.y}}},
            {"size", {{"width", screen.width}, {"height", screen.height}}},
            {"scaleFactor", screen.scale_factor}};
}

// The bounding box of every screen, in logical pixels.
QRect desktop_geometry() {
    QRect all;
    // Uniting with the initial null rectangle yields the screen itself. Screens of 1920x1080 at
    // (0,0) and 1280x1024 at (1920,0) give 3200x1080, so the box can hold corners that no screen
    // covers.
    for (const QScreen* s : QGuiApplication::screens()) all = all.united(s->geometry());
    return all.isEmpty() ? QRect(0, 0, 1, 1) : all;
}

// A page's physical value in logical pixels, kept to [low, high].
int to_logical(std::int32_t physical, qreal scale, int low, int high) {
    // 3000 physical at scale 1.5 is 2000 logical, which a high of 1920 then cuts to 1920.
    double logical = physical / (scale > 0 ? scale : 1.0);
    // std::clamp is undefined when low exceeds high, so low wins in that case. Clamping before the
    // cast keeps the double within int range.
    return int(std::clamp<double>(logical, low, std::max(low, high)));
}

// resize() takes the client area without decorations, so the frame is subtracted from the room
// available: a 1920x1080 desktop with a 10x40 frame allows at most 1910x1040. A minimum size
// larger than that still wins.
void set_size(WebWindow& w, std::int32_t width, std::int32_t height) {
    const qreal scale = w.devicePixelRatioF();
    const QRect desktop = desktop_geometry();
    const QSize frame = w.frameGeometry().size() - w.size();  // decorations, if any
    w.resize(to_logical(width, scale, std::max(1, w.minimumWidth()),
                        std::min(w.maximumWidth(), desktop.width() - frame.width())),
             to_logical(height, scale, std::max(1, w.minimumHeight()),
                        std::min(w.maximumHeight(), desktop.height() - frame.height())));
}

// The whole window stays inside the screens' bounding box where it fits.
void set_position(WebWindow& w, std::int32_t x, std::int32_t y) {
    // move() places the frame's corner, hence the outer size in the upper bounds. On a desktop
    // from 0 to 1920 an 800 wide window gets x from 0 to 1120. A window wider than the desktop is
    // put at its left edge.
    const qreal scale = w.devicePixelRatioF();
    const QRect desktop = desktop_geometry();
    const QSize outer = w.frameGeometry().size();
    w.move(to_logical(x, scale, desktop.left(), desktop.left() + desktop.width() - outer.width()),
           to_logical(y, scale, desktop.top(), desktop.top() + desktop.height() - outer.height()));
}

}  // namespace

// The order of the checks matters. Operations that need no window come first and work whatever the
// label; then arguments are decoded, the window is found, and the rest act on it. Without a label
// the calling window is meant.
CommandReply window_call(QtShell& shell, const std::string& caller, const std::string& command, const std::string& op,
                         const ordered_json& args) {
    args::Reader in(command, args);
    const std::string label = in.optional_text("label").value_or(caller);
    // Operations without a result reply with JSON null.
    auto ok = [](ordered_json v = nullptr) { return CommandReply::success(std::move(v)); };
    if (op == "get_all_windows") {
        ordered_json out = ordered_json::array();
        for (const auto& l : shell.window_labels()) out.push_back(l);
        return ok(std::move(out));
    }
    if (op == "primary_monitor") return ok(monitor_json(QGuiApplication::primaryScreen()));
    if (op == "available_monitors") {
        ordered_json out = ordered_json::array();
        for (QScreen* s : QGuiApplication::screens()) out.push_back(monitor_json(s));
        return ok(std::move(out));
    }
    if (op == "cursor_position") {
        QPoint p = QCursor::pos();
        return ok({{"x", p.x()}, {"y", p.y()}});
    }
    if (op == "monitor_from_point") {
        QPoint p(in.int32("x"), in.int32("y"));
        return ok(monitor_json(QGuiApplication::screenAt(p)));
    }
    if (op == "create") return CommandReply::failure("Pages cannot create windows");
    // Decoded before the window is looked up: a bad call is refused as such.
    std::int32_t first = 0, second = 0;
    // The comma joins both assignments under the one condition; for other operations the values
    // stay zero and unread.
    if (op == "set_position") first = in.int32("x"), second = in.int32("y");
    if (op == "set_size") first = in.int32("width"), second = in.int32("height");

    WebWindow* w = shell.find(label);
    if (!w) return CommandReply::failure("window not found: " + label);
    // Qt reports logical pixels; the size and position replies below multiply by this to give the
    // page physical ones.
    qreal scale = w->devicePixelRatioF();
    // The comma operator runs the window call, then returns the reply. For close the reply is
    // success whatever close() returned.
    if (op == "show") return w->show(), ok();
    if (op == "hide") return w->hide(), ok();
    if (op == "close") return w->close(), ok();
    // Goes through the shell by label, and w is not touched again afterwards.
    if (op == "destroy")
        return shell.destroy_window(label) ? ok() : CommandReply::failure("could not destroy " + label);
    if (op == "is_visible") return ok(w->isVisible());
    if (op == "is_focused") return ok(w->isActiveWindow());
    if (op == "is_minimized") return ok(w->isMinimized());
    if (op == "is_maximized") return ok(w->isMaximized());
    if (op == "is_fullscreen") return ok(w->isFullScreen());
    if (op == "is_decorated") return ok(!(w->windowFlags() & Qt::FramelessWindowHint));
    if (op == "is_always_on_top") return ok(bool(w->windowFlags() & Qt::WindowStaysOnTopHint));
    // Being resizable is read from the limits: a window whose minimum and maximum are both 800x600
    // is fixed.
    if (op == "is_resizable") return ok(w->minimumSize() != w->maximumSize());
    if (op == "is_enabled") return ok(w->isEnabled());
    // A constant answer, but the lookup above still makes an unknown label fail.
    if (op == "is_closable" || op == "is_minimizable" || op == "is_maximizable") return ok(true);
    if (op == "title") return ok(w->windowTitle().toStdString());
    if (op == "scale_factor") return ok(scale);
    if (op == "theme") return ok("light");
    if (op == "current_monitor") return ok(monitor_json(w->screen()));
    if (op == "inner_size" || op == "outer_size") {
        // size() leaves out the frame and frameGeometry() includes it. The cast drops fractions:
        // 801 logical at scale 1.25 is 1001.25, sent as 1001.
        QSize s = op == "inner_size" ? w->size() : w->frameGeometry().size();
        return ok({{"width", int(s.width() * scale)}, {"height", int(s.height() * scale)}});
    }
    if (op == "inner_position" || op == "outer_position") {
        // Here too the cast cuts towards zero, so -10 at scale 1.25 is sent as -12.
        QPoint p = op == "inner_position" ? w->geometry().topLeft() : w->frameGeometry().topLeft();
        return ok({{"x", int(p.x() * scale)}, {"y", int(p.y() * scale)}});
    }
    if (op == "set_position") return set_position(*w, first, second), ok();
    if (op == "set_size") return set_size(*w, first, second), ok();
    if (op == "internal_toggle_maximize") return (w->isMaximized() ? w->showNormal() : w->showMaximized()), ok();
    // Reached only once the window was found: an unknown operation on an unknown label reports the
    // missing window instead.
    return CommandReply::failure("Unknown window operation: " + op);
}

}  // namespace dorva::shell::qt
