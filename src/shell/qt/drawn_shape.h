#pragma once
// A translucent window where no compositing manager blends it: the server
// draws its transparent pixels black. The window is cut (X shape) to the
// pixels its content draws, taken again while it is shown, since the page's
// drawing changes size (an entrance, a counter that gains a digit).
#include <QImage>
#include <QObject>
#include <QRegion>
#include <QTimer>

class QWidget;

namespace dorva::shell::qt {

// The pixels of an image that are at least half opaque.
QRegion drawn_region(const QImage& image);

class DrawnShape : public QObject {
public:
    // `content` draws the whole of `window`.
    DrawnShape(QWidget& window, QWidget& content);
    // With a compositor the window keeps its whole rectangle and its translucency.
    void set_composited(bool composited);
    // Takes the shape now (also on each tick while not composited and shown).
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;  // the window shown or hidden

private:
    QWidget& window_;
    QWidget& content_;
    QTimer ticks_;
    bool composited_ = true;
};

}  // namespace dorva::shell::qt
