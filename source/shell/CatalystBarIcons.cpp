/*
 * Paints the bottom bar's icons stroke by stroke with QPainter and looks up the tint colour.
 * CatalystBarIcon_Make has CatalystBarIcon_Draw paint in white and wraps the result as an icon;
 * the drawing checks the name, prepares a transparent image with a 24-unit grid and runs the
 * branch for that name. A new icon needs both an entry in the list of known names and a branch:
 * without the entry the branch is never reached, and without the branch the picture comes back
 * blank instead of null.
 */
#include "CatalystBarIcons.h"

#include "appkit/KwSkin.h"
#include "imaging/KwBezierPath.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

QImage CatalystBarIcon_Draw(const QString& name, double side, double scale, const QColor& colour)
{
    static const QStringList known{"sf.photo",
                                   "DeletePhotosIcon",
                                   "sf.info.circle",
                                   "WatermarkListIcon",
                                   "sf.slider.horizontal.3",
                                   "sf.square.and.arrow.up",
                                   "doc.on.doc",
                                   "sf.folder",
                                   "sf.gearshape",
                                   "sf.questionmark.circle"};
    if (!known.contains(name) || side <= 0) return QImage();
    // Side 22 at scale 1.5 gives 33 pixels. The minimum of 1 matters for tiny sizes, because an
    // image of zero pixels is null and cannot be painted on.
    const int pixels = std::max(1, int(std::lround(side * scale)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Set before the painter opens, so that painting is in logical units and the grid scale below
    // needs only the side: at side 24 and scale 2, one grid unit is two pixels.
    image.setDevicePixelRatio(scale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 24-unit grid.
    p.scale(side / 24.0, side / 24.0);
    QPen pen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QFont font = p.font();
    font.setPixelSize(15);
    font.setBold(true);
    p.setFont(font);

    if (name == QLatin1String("sf.photo")) {
        p.drawRoundedRect(QRectF(2.5, 4.5, 19, 15), 2.5, 2.5);
        const QPainterPath hills =
            KwBezierPath::CreatePolyline({{3, 18}, {9, 11}, {13, 15}, {16, 12.5}, {21, 18}});
        p.drawPath(hills);
        // Set only now, because a brush set before the hills would also fill the area under their
        // open line.
        p.setBrush(colour);
        p.drawEllipse(QPointF(16, 8.8), 1.4, 1.4);
    } else if (name == QLatin1String("DeletePhotosIcon")) {
        p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        p.drawLine(QPointF(9.5, 6.5), QPointF(10, 3.5));
        p.drawLine(QPointF(10, 3.5), QPointF(14, 3.5));
        p.drawLine(QPointF(14, 3.5), QPointF(14.5, 6.5));
        const QPainterPath bin =
            KwBezierPath::CreatePolyline({{6, 6.5}, {7.2, 20.5}, {16.8, 20.5}, {18, 6.5}});
        p.drawPath(bin);
        p.drawLine(QPointF(10, 10), QPointF(10.3, 17));
        p.drawLine(QPointF(14, 10), QPointF(13.7, 17));
    } else if (name == QLatin1String("sf.info.circle") || name == QLatin1String("sf.questionmark.circle")) {
        p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
        p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter,
                   name == QLatin1String("sf.info.circle") ? QStringLiteral("i") : QStringLiteral("?"));
    } else if (name == QLatin1String("WatermarkListIcon")) {
        for (double y : {6.0, 12.0, 18.0}) {
            p.drawLine(QPointF(8.5, y), QPointF(20.5, y));
            p.save();
            p.setBrush(colour);
            p.drawEllipse(QPointF(4.5, y), 1.2, 1.2);
            p.restore();
        }
    } else if (name == QLatin1String("sf.slider.horizontal.3")) {
        const double knobs[] = {8, 15, 10};
        for (int i = 0; i < 3; ++i) {
            const double y = 6 + 6 * i;
            p.drawLine(QPointF(3, y), QPointF(21, y));
            p.save();
            // Clears the rail behind the knob, so that it does not show through the ring. The pen
            // clears too, out to 2.6 + 0.9 = 3.5, while the ring reaches 2.2 + 0.9 = 3.1, which
            // leaves a gap of 0.4. The restore must come before the ring, or the ring would erase
            // instead of paint.
            p.setBrush(Qt::black);
            p.setCompositionMode(QPainter::CompositionMode_Clear);
            p.drawEllipse(QPointF(knobs[i], y), 2.6, 2.6);
            p.restore();
            p.drawEllipse(QPointF(knobs[i], y), 2.2, 2.2);
        }
    } else if (name == QLatin1String("sf.square.and.arrow.up")) {
        const QPainterPath tray =
            KwBezierPath::CreatePolyline({{8, 10}, {5, 10}, {5, 21}, {19, 21}, {19, 10}, {16, 10}});
        p.drawPath(tray);
        p.drawLine(QPointF(12, 2.5), QPointF(12, 15));
        p.drawLine(QPointF(8.5, 6), QPointF(12, 2.5));
        p.drawLine(QPointF(15.5, 6), QPointF(12, 2.5));
    } else if (name == QLatin1String("doc.on.doc")) {
        p.drawRoundedRect(QRectF(8, 7, 12, 15), 2, 2);
        // Only the left and top edges with their rounded corner, since the front sheet hides the
        // rest.
        QPainterPath back = KwBezierPath::CreatePolyline({{5, 17}, {5, 4}});
        back.quadTo(5, 2.5, 6.5, 2.5);
        back.lineTo(15, 2.5);
        p.drawPath(back);
    } else if (name == QLatin1String("sf.folder")) {
        const QPainterPath folder = KwBezierPath::CreatePolyline(
            {{2.5, 19}, {2.5, 5}, {9, 5}, {11, 7.5}, {21.5, 7.5}, {21.5, 19}}, true);
        p.drawPath(folder);
        p.drawLine(QPointF(2.5, 10.5), QPointF(21.5, 10.5));
    } else if (name == QLatin1String("sf.gearshape")) {
        for (int i = 0; i < 8; ++i) {
            // Teeth stand 45 degrees apart and start on the rim: i = 2 runs from (12, 19) to (12,
            // 22).
            const double a = i * M_PI / 4;
            p.drawLine(QPointF(12 + 7 * std::cos(a), 12 + 7 * std::sin(a)),
                       QPointF(12 + 10 * std::cos(a), 12 + 10 * std::sin(a)));
        }
        p.drawEllipse(QPointF(12, 12), 7, 7);
        p.drawEllipse(QPointF(12, 12), 2.8, 2.8);
    }
    p.end();
    return image;
}

QIcon CatalystBarIcon_Make(const QString& name, double side, double scale)
{
    const QImage image = CatalystBarIcon_Draw(name, side, scale, Qt::white);
    if (image.isNull()) return QIcon();
    return QIcon(QPixmap::fromImage(image));
}

QColor CatalystTintColour()
{
    const QColor tint = KwApp_MakeColor("#UI-TINT-COLOR", 1);
    return tint.isValid() ? tint : QColor(0, 122, 255);
}
