/*
 * Computes where the indicators over the canvas go, from sizes and positions passed in, and keeps
 * no state. The info label's bottom feeds the banner's resting place, but its frame is in the
 * page's coordinates, so the caller must convert it to the canvas area's first.
 */
#include "CatalystCanvasChrome.h"

#include <QtCore/QString>

#include <algorithm>

namespace CatalystCanvasChrome {

BannerLines MakeBannerLines(const QString& line1, const QString& line2)
{
    if (line1.isEmpty()) return {line2, QString()};
    return {line1, line2};
}

BannerGeometry LayOutBanner(double titleWidth, double messageWidth, double titleY, double titleHeight,
                            double messageY, double messageHeight, double widest)
{
    BannerGeometry banner;
    // Clamped first, so that the upper bound below is never under 100, which std::clamp requires.
    const float most = std::clamp(float(widest), 100.0f, 310.0f);
    // The 24 is the margin of 12 on both sides: texts of 150 and 200 give a width of 224.
    const float w = std::clamp(float(std::max(titleWidth, messageWidth)) + 24.0f, 100.0f, most);
    banner.width = w;
    banner.title = QRectF(12, float(titleY) + 1.5f, w - 24, titleHeight);
    banner.message = QRectF(12, messageY, w - 24, messageHeight);
    // A message without width adds no height; the banner then ends below its title.
    const float bottom = messageWidth > 0
                             ? std::max(float(messageY + messageHeight), float(messageY))
                             : std::max(float(banner.title.y() + titleHeight), float(banner.title.y()));
    banner.height = 4 + bottom;
    return banner;
}

double BannerRestingTop(double infoLabelBottom)
{
    return std::max(kBannerTop, infoLabelBottom + 6);
}

QRectF InfoLabelFrame(const QSizeF& fitted, const QRectF& canvas)
{
    const double e = fitted.height() + 4;
    // The floor of 120 wins on a narrow canvas: at canvas width 100 and text width 150 the label
    // is 120 wide, starts 8 in and runs past the right edge.
    const double v = std::min(std::max(canvas.width() - 16, 120.0), fitted.width() + 12);
    const double x = canvas.x() + std::max((canvas.width() - v) / 2, 8.0);
    // Just above the canvas, never nearer than 6 to the page's top.
    const double y = std::max(canvas.y() - 4 - e, 6.0);
    return QRectF(x, y, v, e);
}

QPointF PinCentre(const QRectF& image, int horPosPin, int verPosPin)
{
    const double px = horPosPin == 1   ? image.right()
                      : horPosPin == 2 ? image.center().x()
                      : horPosPin == 3 ? image.left()
                                       : 0;
    const double py = verPosPin == 1   ? image.bottom()
                      : verPosPin == 2 ? image.center().y()
                      : verPosPin == 3 ? image.top()
                                       : 0;
    return QPointF(px, py);
}

QRectF PinFrame(const QPointF& centre)
{
    return QRectF(centre.x() - 10.5, centre.y() - 10.5, 21, 21);
}

QPointF FilterMarkCentre(const QRectF& image, float x, float y)
{
    // Flips y, as the frame counts downwards: y = 0.25 on a height of 100 lands 75 below the top.
    return QPointF(float(image.x()) + float(image.width()) * x,
                   float(image.y()) + float(image.height()) * (1 - y));
}

} // namespace CatalystCanvasChrome
