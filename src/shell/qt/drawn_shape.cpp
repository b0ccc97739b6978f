#include "shell/qt/drawn_shape.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace dorva::shell::qt {

namespace {
// Often enough that a pill that grows is not cut for long; each take reads a
// few thousand pixels.
constexpr int kRefreshMs = 100;

// A region that covers none of the window: an empty one would take the cut away.
QRegion nothing_drawn() { return QRegion(-1, -1, 1, 1); }
}  // namespace

QRegion drawn_region(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QRegion drawn;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        int x = 0;
        while (x < argb.width()) {
            while (x < argb.width() && qAlpha(row[x]) < 128) ++x;
            const int start = x;
            while (x < argb.width() && qAlpha(row[x]) >= 128) ++x;
            if (x > start) drawn += QRect(start, y, x - start, 1);
        }
    }
    return drawn;
}

DrawnShape::DrawnShape(QWidget& window, QWidget& content) : QObject(&window), window_(window), content_(content) {
    ticks_.setInterval(kRefreshMs);
    connect(&ticks_, &QTimer::timeout, this, &DrawnShape::refresh);
    window.installEventFilter(this);
}

void DrawnShape::set_composited(bool composited) {
    composited_ = composited;
    if (composited) {
        ticks_.stop();
        window_.clearMask();
        return;
    }
    if (window_.isVisible()) ticks_.start();
    refresh();
}

bool DrawnShape::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && !composited_) {
        if (event->type() == QEvent::Show) {
            ticks_.start();
            refresh();
        } else if (event->type() == QEvent::Hide) {
            ticks_.stop();
            refresh();
        }
    }
    return QObject::eventFilter(watched, event);
}

void DrawnShape::refresh() {
    if (composited_) return;
    if (!window_.isVisible()) {
        // Shown again, it shows nothing until its content is taken.
        if (window_.mask() != nothing_drawn()) window_.setMask(nothing_drawn());
        return;
    }
    // Drawn without the widgets' own background, which would fill every pixel.
    QImage frame(content_.size(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    {
        QPainter painter(&frame);
        content_.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    QRegion drawn = drawn_region(frame).translated(content_.mapTo(&window_, QPoint(0, 0)));
    if (drawn.isEmpty()) drawn = nothing_drawn();
    if (drawn != window_.mask()) window_.setMask(drawn);
}

}  // namespace dorva::shell::qt
