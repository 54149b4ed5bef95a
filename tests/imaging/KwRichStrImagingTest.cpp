#include "imaging/KwRichStrImaging.h"

#include "core/KwRichStr.h"

#include <gtest/gtest.h>

#include <QtGui/QPainter>

namespace {

KwTextAttachment IconAt(const KwRichStr& text, qsizetype index)
{
    return text.GetAttribute(KW_ATTACHMENT_ATTRIBUTE, {index, 1}).value<KwTextAttachment>();
}

} // namespace

TEST(KwRichStrImaging, IconsAreFittedTestedAndTintedByThePixelBuffer)
{
    KwImaging_InstallRichStrServices();
    QImage single(20, 10, QImage::Format_ARGB32_Premultiplied);
    single.fill(Qt::transparent);
    {
        QPainter painter(&single);
        painter.fillRect(QRect(0, 0, 10, 10), Qt::black);
    }
    QImage twoColours = single.copy();
    {
        QPainter painter(&twoColours);
        painter.fillRect(QRect(10, 0, 10, 10), Qt::green);
    }
    single.setDevicePixelRatio(2); // 10 x 5 points
    twoColours.setDevicePixelRatio(2);

    // The text's colour is the one at its first character, so the icons go after it.
    KwRichStr text(QStringLiteral("x"), std::nullopt, Qt::red);
    text.InsertIcon(single, 99, 0);
    text.InsertIcon(twoColours, 99, 30);
    text.InsertIcon(single, 99, 30);

    // Resized, at the image's own scale; the single-colour icon takes the text's colour.
    const KwTextAttachment tinted = IconAt(text, 3);
    EXPECT_EQ(tinted.image.deviceIndependentSize(), QSizeF(60, 30));
    EXPECT_EQ(tinted.image.devicePixelRatio(), 2);
    EXPECT_EQ(tinted.image.pixelColor(10, 30), QColor(Qt::red));
    EXPECT_EQ(qAlpha(tinted.image.pixel(100, 30)), 0);
    const KwTextAttachment kept = IconAt(text, 2);
    EXPECT_EQ(kept.image.pixelColor(10, 30), QColor(Qt::black));
    EXPECT_EQ(kept.image.pixelColor(100, 30), QColor(Qt::green));
    // At its own size: neither resized nor tinted.
    const KwTextAttachment own = IconAt(text, 1);
    EXPECT_EQ(own.image.deviceIndependentSize(), QSizeF(10, 5));
    EXPECT_EQ(own.image.pixelColor(5, 5), QColor(Qt::black));
    gRichStrImageServices.Install(nullptr);
}
