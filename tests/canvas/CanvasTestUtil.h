#pragma once

#include "core/KwAttributedString.h"
#include "core/KwRichStr.h"
#include "platform/KwLayer.h"
#include "platform/KwLayerRenderer.h"
#include "platform/PlatformBundle.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QFontDatabase>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <cstdlib>

// The font the canvas pictures are drawn with: a font shipped in the resources, so that every machine
// draws the same glyphs.
inline QFont CanvasTestFont(qreal pointSize)
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(PlatformBundle::ResourcesPath() +
                                                         QStringLiteral("/Fonts/Quicksand-Regular.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QString() : families.first();
    }();
    QFont font(family);
    font.setPointSizeF(pointSize);
    return font;
}

inline KwRichStr CanvasTestText(const QString& text, qreal pointSize, const QColor& color = QColor(0, 0, 0))
{
    return KwRichStr(text, CanvasTestFont(pointSize), color);
}

// The layer drawn over a backdrop of the colour (transparent: none), the layer's frame at the origin.
inline QImage RenderOver(const KwLayerRef& layer, const QColor& backdrop, qreal scale = 1)
{
    KwLayerRef root = KwLayer::Create();
    const QRectF frame = layer->GetFrame();
    root->SetFrame(QRectF(0, 0, std::ceil(frame.right()), std::ceil(frame.bottom())));
    root->SetBackgroundColor(backdrop);
    root->AddSublayer(layer);
    QImage image = KwLayerRenderer::RenderToImage(*root, scale);
    layer->RemoveFromSuperlayer();
    return image;
}

// Compares a picture with the golden picture tests/canvas/golden/<name>.png: the same size, and at most
// 1% of the pixels differing by more than 48 in a channel, with a mean difference below 3. With
// TESSARO_UPDATE_GOLDEN set the golden picture is written instead. With TESSARO_CANVAS_PNG_DIR set the
// picture is also written there, for looking at.
inline void ExpectGolden(const QImage& picture, const char* name)
{
    const QString file = QString::fromLatin1(name) + QStringLiteral(".png");
    if (const char* dir = std::getenv("TESSARO_CANVAS_PNG_DIR")) {
        QDir().mkpath(QString::fromLocal8Bit(dir));
        picture.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + file);
    }
    const QString golden = QStringLiteral(TESSARO_TESTS_DIR "/canvas/golden/") + file;
    if (std::getenv("TESSARO_UPDATE_GOLDEN")) {
        ASSERT_TRUE(picture.save(golden));
        return;
    }
    const QImage expected = QImage(golden).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(expected.isNull()) << "no golden picture " << golden.toStdString();
    const QImage actual = picture.convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(actual.size(), expected.size()) << name;
    qint64 far = 0;
    double total = 0;
    for (int y = 0; y < actual.height(); ++y) {
        const QRgb* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        const QRgb* e = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        for (int x = 0; x < actual.width(); ++x) {
            const int d =
                std::max({std::abs(qRed(a[x]) - qRed(e[x])), std::abs(qGreen(a[x]) - qGreen(e[x])),
                          std::abs(qBlue(a[x]) - qBlue(e[x])), std::abs(qAlpha(a[x]) - qAlpha(e[x]))});
            if (d > 48) ++far;
            total += d;
        }
    }
    const double pixels = double(actual.width()) * actual.height();
    EXPECT_LE(far, qint64(pixels / 100)) << name << ": " << far << " pixels differ";
    EXPECT_LT(total / pixels, 3.0) << name;
}
