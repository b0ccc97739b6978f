#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "shell/qt/drawn_shape.h"
#include "shell/qt/screen_fit.h"

using dorva::shell::qt::drawn_region;
using dorva::shell::qt::fitted_frame;

namespace {

TEST(FittedFrame, AFrameStaysInsideTheAvailableAreaOfItsScreen) {
    const QRect laptop(0, 0, 1280, 800);
    const QRect right_monitor(1920, 0, 1366, 738);  // a bottom panel left out
    struct Case {
        QRect frame, available, fitted;
    } cases[] = {
        {{100, 100, 1202, 825}, {0, 0, 1920, 1080}, {100, 100, 1202, 825}},  // fits: unchanged
        {{0, 0, 1202, 825}, laptop, laptop},                                 // too tall: the whole area
        {{30, 0, 1290, 700}, laptop, laptop},                                // too wide
        {{1920, 0, 1202, 825}, right_monitor, right_monitor},
        {{900, 500, 1000, 600}, laptop, {280, 200, 1000, 600}},           // hangs off: moved in
        {{-50, -20, 1000, 600}, laptop, {0, 0, 1000, 600}},               // above and left of it
        {{2400, 300, 1000, 600}, right_monitor, {2286, 138, 1000, 600}},  // off a monitor not at 0
        {{10, 10, 50, 50}, QRect(), {10, 10, 50, 50}},                    // no area known: left alone
    };
    for (const Case& c : cases)
        EXPECT_EQ(fitted_frame(c.frame, c.available), c.fitted) << c.frame.x() << "," << c.frame.y();
}

// A pill as the page draws it: a red capsule with smoothed edges on a
// transparent window, with a faint shadow below it.
TEST(DrawnRegion, TakesThePixelsAtLeastHalfOpaqueAndLeavesCornersAndShadowOut) {
    QImage image(90, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(QRect(16, 28, 58, 3), QColor(0, 0, 0, 50));  // the shadow, a fifth opaque
        QPainterPath pill;
        pill.addRoundedRect(QRectF(16, 4, 58, 24), 12, 12);
        painter.fillPath(pill, QColor(220, 38, 38));
    }
    const QRegion drawn = drawn_region(image);
    EXPECT_EQ(drawn.boundingRect(), QRect(16, 4, 58, 24));
    for (QPoint inside : {QPoint(45, 16), QPoint(17, 16), QPoint(45, 4), QPoint(73, 16)})
        EXPECT_TRUE(drawn.contains(inside)) << inside.x() << "," << inside.y();
    for (QPoint outside : {QPoint(0, 0), QPoint(16, 4), QPoint(73, 27), QPoint(45, 29), QPoint(89, 31)})
        EXPECT_FALSE(drawn.contains(outside)) << outside.x() << "," << outside.y();
    image.fill(Qt::transparent);
    EXPECT_TRUE(drawn_region(image).isEmpty());
}

}  // namespace
