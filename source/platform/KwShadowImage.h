#pragma once

#include <QtGui/QColor>
#include <QtGui/QImage>

// Shadow pictures: the blur is the length in pixels over which a hard edge fades out (a Gaussian of
// standard deviation blur / 2, made of three box passes), so a blur of 0 gives a hard shadow.

// The shadow of an image: its alpha blurred by blur (as above) and tinted by the colour (the colour's own
// alpha scales the result), premultiplied, with room for the blur around it. The result's top-left lies
// at (-margin, -margin) relative to the source, margin = KwShadow_Margin(blur).
QImage KwShadow_MakeShadowImage(const QImage& source, qreal blur, const QColor& color);
// The room a blur needs on each side, in pixels.
int KwShadow_Margin(qreal blur);
