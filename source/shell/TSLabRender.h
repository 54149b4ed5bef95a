#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QImage>

#include <cstdint>

// The recipe of one relief render of the text effects lab (TSTextEffectsLab).
struct TSReliefRecipe
{
    int64_t surface = 1;   // 0 none, 1 engraved, 2 raised
    int64_t fontStyle = 0; // 0 the given font, 1 light, 2 bold, 3 serif bold
    double strength = 0.65;
    double depth = 3;
    double bevelWidth = 2;
    double softness = 0.5;
    double lightDirection = 135; // degrees: 0 right, 90 top
    double lightElevation = 45;  // degrees
    double highlight = 0.8;
    double shadow = 0.8;
    double coloredFace = 1; // 0 when the letters show the photo
    double textSize = 18;   // percent of the background's shorter side
    double horizontal = 50; // percent
    double vertical = 50;   // percent
};

// The lab's render: the text as a mask over the background, the mask turned into a height field (a
// distance transform capped at the bevel width, smoothed, then a Gaussian blur of the softness), and the
// background shaded through the relief rule inside the letters. A null background gives a null image;
// surface none or an empty text gives the background unchanged. Any thread.
QImage TSLabRender(const QImage& background, const QString& text, const QFont& font, const QColor& faceColor,
                   const TSReliefRecipe& recipe);

// The font the render draws with for a style and a pixel size (exposed for the lab's tests).
QFont TSLabFont(const QFont& font, int64_t fontStyle, double pixelSize);
