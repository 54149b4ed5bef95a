#include "KwRichStrImaging.h"

#include "core/KwRichStr.h"

#include <gtest/gtest.h>

TEST(KwRichStrImaging, IconsAreFittedByThePixelBuffer)
{
    KwImaging_InstallRichStrServices();
    QImage image(20, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::blue);
    image.setDevicePixelRatio(2); // 10 x 5 points
    KwRichStr text(QStringLiteral("x"));
    text.InsertIcon(image, 0, 30);
    const auto icon = text.GetAttribute(KW_ATTACHMENT_ATTRIBUTE, {0, 1}).value<KwTextAttachment>();
    EXPECT_EQ(icon.image.deviceIndependentSize(), QSizeF(60, 30));
    EXPECT_EQ(icon.image.devicePixelRatio(), 2);
    EXPECT_EQ(icon.image.pixelColor(30, 30), QColor(Qt::blue));
    gRichStrImageServices = KwRichStrDefaultImageServices();
}
