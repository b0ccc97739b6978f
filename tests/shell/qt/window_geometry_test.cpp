#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "shell/qt/drawn_shape.h"

using dorva::shell::qt::drawn_region;

namespace {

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
