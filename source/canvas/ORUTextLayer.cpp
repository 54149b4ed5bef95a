/*
 * Keeps the rich text as it was given beside a copy with the alignment applied. Both setters
 * rebuild the copy through Arrange; measuring and drawing read the copy and fall back to the plain
 * text when it is empty. Because the given text is never realigned, going back to natural restores
 * the paragraphs' own alignments.
 */
#include "ORUTextLayer.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

namespace {

// Unlimited width for laying out text on its own lines.
constexpr qreal kUnlimitedWidth = 128000;

} // namespace

void ORUTextLayer::SetRichText(const KwRichStr& text)
{
    richText_ = text;
    Arrange();
}

void ORUTextLayer::SetAlignmentMode(int alignment)
{
    alignmentMode_ = alignment;
    SetAlignment(KwTextAlignmentToQt(alignment) | Qt::AlignTop);
    Arrange();
}

void ORUTextLayer::Arrange()
{
    arranged_ = richText_;
    if (!arranged_.IsEmpty() && alignmentMode_ != KW_ALIGN_NATURAL) arranged_.SetAlignment(alignmentMode_);
    SetNeedsDisplay();
}

QSizeF ORUTextLayer::GetPreferredSize() const
{
    if (!arranged_.IsEmpty()) return arranged_.GetNSRichString().BoundingSize(kUnlimitedWidth);
    if (GetText().isEmpty()) return QSizeF(0, 0);
    return QFontMetricsF(GetFont(), KwTextLayoutDevice()).size(0, GetText());
}

void ORUTextLayer::DrawPlain(QPainter& painter) const
{
    if (arranged_.IsEmpty()) {
        KwTextLayer::Draw(painter);
        return;
    }
    const QRectF bounds = GetBounds();
    painter.save();
    // Intersecting keeps any clip the caller has set, and the restore below stops this one from
    // affecting later drawing.
    painter.setClipRect(bounds, Qt::IntersectClip);
    arranged_.GetNSRichString().Draw(&painter, bounds);
    painter.restore();
}
