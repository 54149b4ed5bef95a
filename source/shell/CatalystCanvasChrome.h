#pragma once

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

// The arithmetic of the indicators over the canvas (info banner, current-photo label, pin icon, filter
// mark), as pure functions of the sizes they depend on.
namespace CatalystCanvasChrome {

// The banner stays this long after sliding in; its check runs a little later.
inline constexpr double kBannerShowSeconds = 5.31;
inline constexpr double kBannerCheckSeconds = 5.41;
inline constexpr double kBannerSlideSeconds = 0.34;
inline constexpr double kBannerTop = 28;

// The banner's two lines: an empty first line gives the second as the title and no message.
struct BannerLines
{
    QString title, message;
};
BannerLines MakeBannerLines(const QString& line1, const QString& line2);

// The banner's width and its labels' frames for the fitted text widths; titleY and titleHeight are the
// title line's resting place, messageY and messageHeight the message line's. The banner is 100 to 310
// wide, and never wider than widest (the room over the canvas), down to 100.
struct BannerGeometry
{
    double width = 0, height = 0;
    QRectF title, message;
};
BannerGeometry LayOutBanner(double titleWidth, double messageWidth, double titleY, double titleHeight,
                            double messageY, double messageHeight, double widest = 310);
// Where the banner rests: kBannerTop below the canvas area's top, and below the current-photo label
// (its bottom in the canvas area's coordinates; none: negative) when that shows.
double BannerRestingTop(double infoLabelBottom);

// The current-photo label: its frame for the fitted text size, over the canvas frame (in the page).
QRectF InfoLabelFrame(const QSizeF& fitted, const QRectF& canvas);

// The pin's centre on the image rectangle: horizontal pin 1 right, 2 middle, 3 left; vertical pin 1
// bottom, 2 middle, 3 top; any other value is 0.
QPointF PinCentre(const QRectF& image, int horPosPin, int verPosPin);
// The pin icon's frame (21 square) around its centre.
QRectF PinFrame(const QPointF& centre);
// The filter mark's centre for fractions (x, y) of the image, y counted from the bottom.
QPointF FilterMarkCentre(const QRectF& image, float x, float y);

} // namespace CatalystCanvasChrome
