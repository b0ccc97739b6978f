/*
 * Describes Qt's screens in physical pixels and converts physical points back to Qt's logical
 * ones. Both directions rest on physical_geometry, so a point is looked up in the same rectangles
 * that list_screens reports.
 */
#include "shell/qt/screens.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace dorva::shell::qt {

namespace {

// Qt keeps a screen's top-left corner in physical pixels and scales only its
// size, so the corner is the same in both units.
QRect physical_geometry(const QScreen& screen) {
    const QRect logical = screen.geometry();
    const qreal ratio = screen.devicePixelRatio();
    // A logical 1280x720 at ratio 1.5 becomes 1920x1080; rounding keeps a fractional ratio from
    // losing a pixel.
    return {logical.topLeft(),
            QSize(int(std::lround(logical.width() * ratio)), int(std::lround(logical.height() * ratio)))};
}

}  // namespace

Screen screen_of(const QScreen& screen) {
    const QRect r = physical_geometry(screen);
    return {screen.name().toStdString(),
            r.x(),
            r.y(),
            r.width(),
            r.height(),
            screen.devicePixelRatio(),
            &screen == QGuiApplication::primaryScreen()};
}

std::vector<Screen> list_screens() {
    std::vector<Screen> out;
    for (const QScreen* screen : QGuiApplication::screens()) out.push_back(screen_of(*screen));
    return out;
}

QPoint logical_point(int physical_x, int physical_y) {
    const QPoint point(physical_x, physical_y);
    const QScreen* holder = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (physical_geometry(*screen).contains(point)) {
            holder = screen;
            break;
        }
    }
    // Without any screen there is no ratio to apply, so the point comes back unchanged.
    if (!holder) return point;
    const QPoint corner = holder->geometry().topLeft();
    const qreal ratio = holder->devicePixelRatio() > 0 ? holder->devicePixelRatio() : 1.0;
    // Only the distance from the corner is scaled: with the corner at x 1920 and ratio 2, physical
    // 2520 is 600 in, giving 1920 + 300 = 2220.
    const QPoint offset = point - corner;
    return corner + QPoint(int(offset.x() / ratio), int(offset.y() / ratio));
}

}  // namespace dorva::shell::qt
