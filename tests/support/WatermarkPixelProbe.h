#pragma once

#include "model/ClipArtStore.h"
#include "model/Watermark.h"
#include "model/WatermarkStore.h"

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QRgb>

#include <cstdlib>

// Helpers of the tests that probe rendered watermarks: a pixel near a colour, and a record drawn plainly
// (opaque, unturned, unshadowed, untiled, unmirrored, pinned where its position says).
inline bool IsNearColour(QRgb pixel, const QColor& colour, int tolerance = 40)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance &&
           std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
           std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

inline void MakePlain(Watermark* record)
{
    record->opacity = 1;
    record->angle = 0;
    record->shadow = false;
    record->tile = false;
    record->hFlip = record->vFlip = false;
    record->horPinAuto = record->verPinAuto = false;
}

// A text record drawn plainly in opaque red, at a tenth of the photo's size, without its second and third
// colours or depth, pinned at the top left.
inline void MakeRedText(Watermark* text, const char* words)
{
    MakePlain(text);
    text->text = words;
    text->textFontSize = 0.1f;
    text->colorR = 1;
    text->colorG = text->colorB = 0;
    text->opacity2 = text->opacity3 = 0;
    text->fx3d = 0;
    text->horPosPin = text->verPosPin = 3;
}

// The logo record's picture: a plain blue 100 x 50 image.
inline bool SetBlueLogo(WatermarkStore& store, double logoId)
{
    QImage blue(100, 50, QImage::Format_ARGB32);
    blue.fill(QColor(0, 0, 255));
    return store.SetWatermarkImage(logoId, KwImage(blue), KwStr("logo.png"));
}

// The border record as a solid green frame flush with the photo's edges.
inline void MakeGreenSolidFrame(Watermark* border)
{
    border->clipArtId = ClipArtStore::GetNameId("Solid Frame");
    border->imageScale = 0.16f;
    border->colorR = border->colorB = 0;
    border->colorG = 1;
    border->imageTintK = 1;
    border->borderInset = 0;
    border->opacity2 = 0;
}
