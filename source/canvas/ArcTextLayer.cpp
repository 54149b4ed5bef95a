/*
 * Draws text along a circle, one visible character at a time, over an optional filled ring and
 * inner disc. Update comes first: it takes the text, measures it on one line, copies the record's
 * values into look_ and answers the side of the square; the bounds the caller sets then give Draw
 * its outer radius. On the main thread Draw rereads those values from the stored record, while
 * other threads and layers with their own copy use look_. The text's measured height sets the band
 * between outer and inner circle in both steps.
 */
#include "ArcTextLayer.h"

#include "CanvasReferenceSize.h"

#include "core/KwAppColor.h"
#include "core/KwMainThread.h"
#include "model/WatermarkServices.h"
#include "model/WatermarkStore.h"

#include <QtCore/QTextBoundaryFinder>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

bool NoGuide(double)
{
    return false;
}

// The characters of a text as the user sees them (a letter with its marks, an emoji).
QStringList Characters(const QString& text)
{
    // Splitting at grapheme boundaries keeps a letter and its combining accent in one entry, so
    // they are turned and placed together.
    QStringList characters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype to = finder.toNextBoundary();
        // The finder answers -1 when it has no further boundary; taking the rest of the text then
        // keeps the loop moving to its end.
        if (to <= from) to = text.size();
        characters.append(text.mid(from, to - from));
        from = to;
    }
    return characters;
}

// Draws one line of text with its top-left at the point.
void DrawText(QPainter& painter, const QString& text, const QFont& font, const QColor& color, QPointF at)
{
    QTextLayout layout(text, font, KwTextLayoutDevice());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return;
    }
    // Wide enough that the one line takes the text without wrapping.
    line.setLineWidth(1e6);
    layout.endLayout();
    painter.setPen(color);
    layout.draw(&painter, at);
}

} // namespace

KwService<ArcTextGuideQuery> gArcTextGuideQuery("arc-text guide while dragging", "the canvas view", &NoGuide);

ArcTextLayer::ArcTextLayer(double watermarkId) : textWatermarkId_(watermarkId) {}

void ArcTextLayer::UseRecordCopy(const Watermark& record, KwGSize referenceSize)
{
    ownRecord_ = std::make_shared<Watermark>(record);
    ownReference_ = referenceSize;
    textWatermarkId_ = record.id;
}

Watermark* ArcTextLayer::Record() const
{
    // Update writes to the record it gets here, so with an own copy those changes stay in the
    // layer and the store is left alone.
    return ownRecord_ ? ownRecord_.get() : FindStoredWatermark(textWatermarkId_);
}

void ArcTextLayer::Free()
{
    text_.clear();
    richStrAttributes_.clear();
    kerningCache_.clear();
}

QFont ArcTextLayer::Font() const
{
    const QVariant value = richStrAttributes_.value(QString::fromLatin1(KW_FONT_ATTRIBUTE));
    QFont font = value.canConvert<QFont>() ? value.value<QFont>() : KwAttributedString::DefaultFont();
    const double kern = richStrAttributes_.value(QString::fromLatin1(KW_KERN_ATTRIBUTE)).toDouble();
    // The kern becomes letter spacing of the font itself, so measuring and drawing both include
    // it. A kern that is not a finite number is ignored.
    if (std::isfinite(kern) && kern != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, kern);
    return font;
}

QSizeF ArcTextLayer::Measure(const QString& text) const
{
    if (text.isEmpty()) return QSizeF(0, 0);
    const QFontMetricsF metrics(Font(), KwTextLayoutDevice());
    return QSizeF(metrics.horizontalAdvance(text), metrics.height());
}

KwGSize ArcTextLayer::Update(const KwRichStr& text)
{
    Watermark* record = Record();
    if (!record) return KwGSize::FromQt(GetFrame().size());
    // The kerning cache is keyed by characters alone, without the font, so widths from earlier
    // attributes must go before new ones are used.
    Free();
    const KwGSize reference = ownRecord_ ? ownReference_ : CanvasReferenceSize();
    if (!text.IsEmpty()) {
        richStrAttributes_ = text.GetAttributes().value_or(KwTextAttributes());
        kerningCache_.clear();
    }
    text_ = text.GetNSString();
    stringSize_ = Measure(text_);
    const float sw = float(stringSize_.width());
    const float sh = float(stringSize_.height());

    look_ = LookOf(*record);
    // A NaN would pass through the clamp unchanged, so values that aren't finite become 0 first.
    record->textArcRadius =
        std::isfinite(record->textArcRadius) ? std::clamp(record->textArcRadius, 0.0f, 1.0f) : 0;
    record->sizeInPixels = 0;

    // For a 1000 x 800 reference and a text of 300 x 40, largest is min(1200, 1800) = 1200 and
    // smallest is 80. The automatic side is then min(1200, max(150, 80)) = 150, and an arc radius
    // of 0.5 gives 80 + 1120 x 0.5 = 640. At the smallest side the outer radius equals the text's
    // height, so the inner circle shrinks to nothing.
    const float largest = std::min(1.5f * std::min(reference.w, reference.h), 6 * sw);
    const float smallest = 2 * sh;
    autoRadius_ = std::min(largest, std::max(sw / 2, smallest));
    const float side =
        record->textArcSizeToFit ? autoRadius_ : smallest + (largest - smallest) * record->textArcRadius;
    SetNeedsDisplay();
    return KwGSize{side, side};
}

float ArcTextLayer::KerningForCharacter(const QString& character, const QString& previous) const
{
    if (previous.isEmpty()) return 0;
    const QString key = previous + character;
    if (auto it = kerningCache_.constFind(key); it != kerningCache_.constEnd()) return *it;
    // Two letters 10 wide each whose pair measures 18 give 2, a positive number that draws the
    // second letter closer.
    const float kerning =
        float(Measure(previous).width() + Measure(character).width() - Measure(key).width());
    kerningCache_.insert(key, kerning);
    return kerning;
}

float ArcTextLayer::CalcWatermarkShadowSize() const
{
    const QRectF bounds = GetBounds();
    return std::max(0.5f, 0.01f * float(std::min(bounds.width(), bounds.height())));
}

ArcTextLayer::Look ArcTextLayer::LookOf(const Watermark& record)
{
    Look look;
    look.valid = true;
    // At opacity 0 the colour stays invalid, which is how Draw knows to leave the shape out.
    if (record.opacity2 != 0)
        look.ring = KwApp_MakeColor(record.colorR2, record.colorG2, record.colorB2, record.opacity2);
    if (record.opacity3 != 0)
        look.disc = KwApp_MakeColor(record.colorR3, record.colorG3, record.colorB3, record.opacity3);
    look.spacing = record.textArcSpacing;
    look.angle0 = record.textArcAngle0;
    look.outward = record.textArcOutward;
    return look;
}

void ArcTextLayer::Draw(QPainter& painter) const
{
    Look look = look_;
    // The store is read only on the main thread and only without an own copy. There a missing
    // record draws nothing, even when look_ still holds earlier values; elsewhere a look that
    // Update has not filled stops the drawing.
    if (KwIsMainThread() && !ownRecord_) {
        const Watermark* record = Record();
        if (!record) return;
        look = LookOf(*record);
    }
    if (!look.valid) return;
    const QRectF bounds = GetBounds();
    painter.save();
    painter.setClipRect(bounds, Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing);

    const qreal R = bounds.width() / 2;
    const QPointF centre = bounds.topLeft() + QPointF(R, R);
    const qreal sh = stringSize_.height();
    // Inner edge of the text band. It is 0 or less when the text is at least as tall as the outer
    // radius; the ring is then filled to its centre and the disc is left out.
    const qreal r0 = R - sh;

    if (look.ring.isValid()) {
        QPainterPath ring;
        // With odd-even filling the inner ellipse cuts a hole into the outer one.
        ring.setFillRule(Qt::OddEvenFill);
        ring.addEllipse(centre, R, R);
        if (r0 > 0) ring.addEllipse(centre, r0, r0);
        painter.fillPath(ring, look.ring);
    }
    if (look.disc.isValid() && r0 > 0) {
        QPainterPath disc;
        disc.addEllipse(centre, r0, r0);
        painter.fillPath(disc, look.disc);
    }
    // The guide runs through the middle of the text band. A light dashed circle one point off lies
    // under the dark one, so that it shows on dark and bright photos alike. Testing the thread and
    // the own copy first keeps the query from being called for an export.
    if (R > sh / 2 && KwIsMainThread() && !ownRecord_ && gArcTextGuideQuery.Get()(textWatermarkId_)) {
        const qreal radius = R - sh / 2;
        for (const auto& [shift, color] : {std::pair{QPointF(1, 1), QColor::fromRgbF(1, 1, 1, 0.45f)},
                                           std::pair{QPointF(0, 0), QColor::fromRgbF(0, 0, 0, 0.64f)}}) {
            QPen pen(color, 0.5);
            pen.setDashPattern({10 / 0.5, 8 / 0.5}); // dash lengths are in units of the pen's width
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(centre + shift, radius, radius);
        }
    }

    if (!text_.isEmpty() && R > 0) {
        const QFont font = Font();
        const QVariant colorValue =
            richStrAttributes_.value(QString::fromLatin1(KW_FOREGROUND_COLOR_ATTRIBUTE));
        const QColor color = colorValue.canConvert<QColor>() && colorValue.value<QColor>().isValid()
                                 ? colorValue.value<QColor>()
                                 : QColor(0, 0, 0);
        const bool outward = look.outward;
        // An arc's angle is its length over the radius: with spacing 1 and R 100, an advance of 50
        // points turns by 0.5 radian.
        const qreal perPoint = look.spacing / R; // radians per point of advance
        // Angle 0 of a painter points right, so a quarter turn is taken off to put a record angle
        // of 0 at the top.
        const qreal start = look.angle0 * std::numbers::pi / 180 - std::numbers::pi / 2;
        // Outward text runs counterclockwise with its feet on the outer circle and its heads
        // towards the centre. Otherwise it runs clockwise with its feet on the inner circle. The
        // sign of the angle and the extra half turn below follow from this choice.
        const qreal radius = outward ? R : r0;
        qreal advance = 0;
        QString previous;
        for (const QString& character : Characters(text_)) {
            const QSizeF size = Measure(character);
            const qreal cw = size.width();
            advance += cw / 2 - KerningForCharacter(character, previous);
            const qreal turned = advance * perPoint;
            const qreal angle = (outward ? -turned : turned) + start;
            const QPointF point = centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
            painter.save();
            painter.translate(point);
            painter.rotate((angle + std::numbers::pi / 2 - (outward ? std::numbers::pi : 0)) * 180 /
                           std::numbers::pi);
            // Centred on its angle, with the bottom edge of the character on the circle.
            DrawText(painter, character, font, color, QPointF(-cw / 2, -size.height()));
            painter.restore();
            if (turned >= 2 * std::numbers::pi) break; // never more than one turn
            advance += cw;
            previous = character;
        }
        stringSize_.setWidth(advance);
    }
    painter.restore();
}
