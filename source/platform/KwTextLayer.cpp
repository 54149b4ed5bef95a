/*
 * Stores a text and its style, and paints it in one drawText call that does the aligning and
 * wrapping.
 */
#include "KwTextLayer.h"

#include <QtGui/QPainter>

void KwTextLayer::SetText(const QString& text)
{
    Assign(text_, text);
}

void KwTextLayer::SetFont(const QFont& font)
{
    Assign(font_, font);
}

void KwTextLayer::SetForegroundColor(const QColor& color)
{
    Assign(foregroundColor_, color);
}

void KwTextLayer::SetAlignment(Qt::Alignment alignment)
{
    Assign(alignment_, alignment);
}

void KwTextLayer::SetWrapped(bool wrapped)
{
    Assign(wrapped_, wrapped);
}

void KwTextLayer::Draw(QPainter& painter) const
{
    if (text_.isEmpty() || !foregroundColor_.isValid()) return;
    // Intersecting keeps any clip already set on the painter, so the text can only be cut further,
    // never shown outside it.
    painter.setClipRect(GetBounds(), Qt::IntersectClip);
    painter.setFont(font_);
    painter.setPen(foregroundColor_);
    painter.drawText(GetBounds(), int(alignment_) | (wrapped_ ? Qt::TextWordWrap : 0), text_);
}
