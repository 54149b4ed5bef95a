// Draws the list icons of the fourteen watermark kinds into the given folder as 64 x 64 pixel PNG
// files named after the kinds' icon names ("TextWatermark.png" ...): a rounded tile in the kind's
// colour with a white sign on it.
#include "imaging/KwBezierPath.h"
#include "model/Watermark.h"
#include "model/WatermarkKind.h"

#include <QtCore/QDir>
#include <QtGui/QFont>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// Runs through a table that pairs each kind with a tile colour and a drawing function, and saves
// one image per entry. The functions draw in fixed coordinates on the 64-unit square, over a tile
// that is already painted. They receive the painter with no pen and the tile colour as its brush,
// so whatever a sign needs beyond that it sets itself. The first image that cannot be saved ends
// the run.
constexpr int kSide = 64;
const QColor kInk(255, 255, 255);

// Round caps reach half the width past a line's ends: a stroke 3 wide that ends at y = 12 covers
// up to 10.5.
QPen Stroke(double width)
{
    QPen pen(kInk, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void Text(QPainter& p)
{
    p.fillRect(QRectF(18, 16, 28, 7), kInk);
    p.fillRect(QRectF(28.5, 16, 7, 32), kInk);
}

void ArcText(QPainter& p)
{
    // Three letters standing on an arch, and the arch below them.
    p.setPen(Stroke(2.5));
    p.setBrush(Qt::NoBrush);
    // Qt takes arc angles in sixteenths of a degree, counter-clockwise from three o'clock. This
    // one runs from 10 to 170 degrees around (32, 46) with radius 13, so its top is at y = 33.
    p.drawArc(QRectF(32 - 13, 46 - 13, 26, 26), 10 * 16, 160 * 16);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(17);
    font.setBold(true);
    p.setFont(font);
    const char* const letters[] = {"A", "B", "C"};
    for (int i = 0; i < 3; i++) {
        // The letters stand at 140, 90 and 40 degrees on a circle of radius 16 around the arch's
        // centre, 3 units outside the arch.
        const double degrees = 140 - i * 50.0;
        const double angle = degrees * M_PI / 180;
        p.save();
        // The sine is subtracted because y grows downwards: the middle letter, at 90 degrees,
        // lands on (32, 30). The rotation then tilts the three by -50, 0 and 50 degrees, so each
        // points away from the centre.
        p.translate(32 + 16 * std::cos(angle), 46 - 16 * std::sin(angle));
        p.rotate(90 - degrees);
        p.setPen(kInk);
        p.drawText(QRectF(-9, -18, 18, 18), Qt::AlignHCenter | Qt::AlignBottom,
                   QString::fromLatin1(letters[i]));
        p.restore();
    }
}

void Picture(QPainter& p)
{
    p.setPen(Stroke(3));
    // The brush is still the tile colour, so the inside of the frame looks empty.
    p.drawRoundedRect(QRectF(13, 17, 38, 30), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(40, 26), 4, 4);
    const QPainterPath hills =
        KwBezierPath::CreatePolyline({{15, 45}, {26, 31}, {34, 40}, {39, 35}, {49, 45}}, true);
    p.drawPath(hills);
}

void Sticker(QPainter& p)
{
    QPainterPath star;
    for (int i = 0; i < 10; i++) {
        // Even points lie on the outer radius and odd ones on the inner, 36 degrees apart. The
        // first is at -90 degrees, which puts the top tip at (32, 14).
        const double r = i % 2 ? 8.5 : 19;
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF point(32 + r * std::cos(angle), 33 + r * std::sin(angle));
        i ? star.lineTo(point) : star.moveTo(point);
    }
    star.closeSubpath();
    p.setPen(Stroke(2));
    p.setBrush(kInk);
    p.drawPath(star);
}

void Border(QPainter& p)
{
    QPainterPath frame;
    frame.addRoundedRect(QRectF(12, 12, 40, 40), 3, 3);
    // A painter path fills by the odd-even rule unless told otherwise, so the inner rectangle
    // becomes a hole and leaves a band 8 wide.
    frame.addRect(QRectF(20, 20, 24, 24));
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawPath(frame);
}

void QRCode(QPainter& p)
{
    p.setPen(Qt::NoPen);
    for (const QPointF corner : {QPointF(13, 13), QPointF(37, 13), QPointF(13, 37)}) {
        QPainterPath finder;
        finder.addRect(QRectF(corner, QSizeF(14, 14)));
        // The second rectangle cuts a hole and leaves a ring 3 wide; the 4-unit square in the
        // middle keeps a gap of 2 to it.
        finder.addRect(QRectF(corner + QPointF(3, 3), QSizeF(8, 8)));
        p.fillPath(finder, kInk);
        p.fillRect(QRectF(corner + QPointF(5, 5), QSizeF(4, 4)), kInk);
    }
    // The first five dots fill the corner that has no finder; the other four sit in the gaps
    // between finders, which span 13 to 27 and 37 to 51.
    const int dots[][2] = {{37, 37}, {45, 37}, {41, 41}, {37, 45}, {45, 45},
                           {30, 13}, {30, 21}, {13, 30}, {21, 30}};
    for (const auto& dot : dots) p.fillRect(QRectF(dot[0], dot[1], 4, 4), kInk);
}

void Signature(QPainter& p)
{
    QPainterPath ink;
    ink.moveTo(12, 38);
    ink.cubicTo(18, 16, 24, 16, 22, 30);
    ink.cubicTo(20, 44, 30, 40, 33, 30);
    ink.cubicTo(35, 24, 37, 38, 41, 34);
    ink.cubicTo(44, 31, 47, 28, 52, 30);
    p.setPen(Stroke(3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(ink);
    p.setPen(Stroke(2));
    p.drawLine(QPointF(12, 47), QPointF(52, 47));
}

void HiddenText(QPainter& p)
{
    QPainterPath eye;
    eye.moveTo(11, 32);
    // A quadratic curve with level ends rises only half way to its control point, so the lids
    // reach y = 22 and y = 42, not 12 and 52.
    eye.quadTo(32, 12, 53, 32);
    eye.quadTo(32, 52, 11, 32);
    p.setPen(Stroke(3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(eye);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(32, 32), 6, 6);
    p.setPen(Stroke(3.5));
    p.drawLine(QPointF(16, 48), QPointF(48, 16));
}

void PhotoTags(QPainter& p)
{
    const QPainterPath tag =
        KwBezierPath::CreatePolyline({{14, 16}, {32, 16}, {50, 34}, {34, 50}, {16, 32}}, true);
    QPainterPath hole;
    hole.addEllipse(QPointF(24, 24), 3.5, 3.5);
    // The hole is cut out of the shape rather than painted over it, so the tile shows through in
    // its own colour.
    p.fillPath(tag.subtracted(hole), kInk);
}

void ExportOps(QPainter& p)
{
    p.setPen(Stroke(3));
    p.setBrush(Qt::NoBrush);
    const QPainterPath tray =
        KwBezierPath::CreatePolyline({{22, 28}, {15, 28}, {15, 50}, {49, 50}, {49, 28}, {42, 28}});
    p.drawPath(tray);
    p.drawLine(QPointF(32, 38), QPointF(32, 12));
    p.drawLine(QPointF(24, 20), QPointF(32, 12));
    p.drawLine(QPointF(40, 20), QPointF(32, 12));
}

void Crop(QPainter& p)
{
    p.setPen(Stroke(4));
    p.setBrush(Qt::NoBrush);
    QPainterPath marks = KwBezierPath::CreatePolyline({{20, 10}, {20, 44}, {54, 44}});
    // Starts a second, separate angle in the same path. The two cross at (20, 20) and (44, 44) and
    // enclose a square of 24 units.
    marks.moveTo(10, 20);
    marks.lineTo(44, 20);
    marks.lineTo(44, 54);
    p.drawPath(marks);
}

void Filter(QPainter& p)
{
    p.setPen(Stroke(2.5));
    // Partly transparent white, so the places where the circles overlap come out brighter.
    p.setBrush(QColor(255, 255, 255, 90));
    p.drawEllipse(QPointF(32, 24), 11, 11);
    p.drawEllipse(QPointF(25, 37), 11, 11);
    p.drawEllipse(QPointF(39, 37), 11, 11);
}

void Lines(QPainter& p)
{
    p.setPen(Stroke(2.5));
    for (int i = 0; i < 4; i++) {
        // Gives 14, 26, 38 and 50; the lines run from 12 to 52 and so stick out 2 units past the
        // outermost crossings.
        const double at = 14 + i * 12;
        p.drawLine(QPointF(at, 12), QPointF(at, 52));
        p.drawLine(QPointF(12, at), QPointF(52, at));
    }
}

void Cover(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(32, 33), 19, 21);
    p.setBrush(QColor(30, 30, 34));
    p.drawRoundedRect(QRectF(9, 23, 46, 10), 2, 2);
    p.setPen(Stroke(2.5));
    p.setPen(QPen(QColor(30, 30, 34), 2.5, Qt::SolidLine, Qt::RoundCap));
    // From 200 to 340 degrees, passing 270: the lower part of the ellipse, curving down to y = 46.
    p.drawArc(QRectF(24, 36, 16, 10), 200 * 16, 140 * 16);
}

struct Icon
{
    int32_t type;
    QColor tile;
    std::function<void(QPainter&)> draw;
};

} // namespace

int main(int argc, char** argv)
{
    // Has to come before the application object, which picks its platform plugin when constructed.
    // With this one no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-kind-icons <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    using W = Watermark;
    const Icon icons[] = {
        {W::TYPE_TEXT, QColor(52, 120, 246), Text},
        {W::TYPE_ARC_TEXT, QColor(88, 86, 214), ArcText},
        {W::TYPE_GRAPHIC, QColor(52, 170, 220), Picture},
        {W::TYPE_VECTOR, QColor(255, 149, 0), Sticker},
        {W::TYPE_BORDER, QColor(162, 132, 94), Border},
        {W::TYPE_QRCODE, QColor(60, 60, 67), QRCode},
        {W::TYPE_SIGNATURE, QColor(0, 122, 110), Signature},
        {W::TYPE_STEGO, QColor(142, 142, 147), HiddenText},
        {W::TYPE_METADATA, QColor(255, 59, 48), PhotoTags},
        {W::TYPE_EXPORT_OPS, QColor(52, 199, 89), ExportOps},
        {W::TYPE_CROP, QColor(255, 204, 0), Crop},
        {W::TYPE_FILTER, QColor(175, 82, 222), Filter},
        {W::TYPE_LINES, QColor(90, 200, 250), Lines},
        {W::TYPE_COVER, QColor(255, 45, 85), Cover},
    };
    for (const Icon& icon : icons) {
        QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(icon.tile);
        painter.drawRoundedRect(QRectF(2, 2, kSide - 4, kSide - 4), 13, 13);
        icon.draw(painter);
        // The painter must let go of the image before it is saved.
        painter.end();
        const QString path =
            folder.filePath(QString::fromLatin1(GetWatermarkKind(icon.type)->iconName) + ".png");
        // Saving does not create the folder, so it has to exist. After a failure the icons already
        // written stay there.
        if (!image.save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
