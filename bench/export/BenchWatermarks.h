#pragma once

#include "core/KwFilePath.h"
#include "model/Watermark.h"
#include "model/WatermarkStore.h"

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPen>

// The watermarks the export benchmarks put on their photos: a logo at half opacity near the top left and a
// white text with a shadow at the bottom centre.

// The logo: a yellow ellipse with a black rim on a clear ground.
inline QImage BenchLogo()
{
    QImage logo(600, 300, QImage::Format_ARGB32_Premultiplied);
    logo.fill(Qt::transparent);
    QPainter painter(&logo);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(240, 200, 40));
    painter.setPen(QPen(Qt::black, 12));
    painter.drawEllipse(QRectF(10, 10, 580, 280));
    return logo;
}

inline void MakeBenchLogo(Watermark* logo)
{
    logo->name = "Bench logo";
    logo->imageScale = 0.3f;
    logo->imageTinted = false;
    logo->opacity = 0.5f;
    logo->shadow = false;
    logo->tile = false;
    logo->angle = 0;
    logo->horPosPin = logo->verPosPin = 3;
    logo->horPinAuto = logo->verPinAuto = false;
    logo->x = logo->y = 0.05f;
}

inline void MakeBenchText(Watermark* text)
{
    text->name = "Bench caption";
    text->text = "© 2026 Ann Author";
    text->textFontSize = 0.08f;
    text->colorR = text->colorG = text->colorB = 1;
    text->opacity = 1;
    text->opacity2 = text->opacity3 = 0;
    text->fx3d = 0;
    text->shadow = true;
    text->shadowR = text->shadowG = text->shadowB = 0;
    text->shadowK = 0.8f;
    text->tile = false;
    text->angle = 0;
    text->horPosPin = 2;
    text->verPosPin = 1;
    text->horPinAuto = text->verPinAuto = false;
    text->y = 0.05f;
}

// ---- The two watermarks as records of their own (ids fixed), as a store would hold them

inline constexpr double kBenchLogoId = 777001;

inline Watermark BenchLogoRecord()
{
    Watermark logo;
    logo.type = Watermark::TYPE_GRAPHIC;
    logo.id = kBenchLogoId;
    logo.selected = true;
    logo.imageFileName = "logo.png";
    logo.imageWidth = 600;
    logo.imageHeight = 300;
    MakeBenchLogo(&logo);
    return logo;
}

inline Watermark BenchTextRecord()
{
    Watermark text;
    text.type = Watermark::TYPE_TEXT;
    text.id = 777002;
    text.selected = true;
    MakeBenchText(&text);
    return text;
}

// The logo's picture where the watermark keeps it (in the shared data root chosen).
inline bool WriteBenchLogoPicture()
{
    const Watermark logo = BenchLogoRecord();
    return BenchLogo().save(KwFilePath(WatermarkStore::GetWatermarkDirPath(&logo), "logo.png").GetQString(),
                            "PNG");
}
