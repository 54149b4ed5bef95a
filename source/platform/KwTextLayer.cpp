#include "KwTextLayer.h"

#include <QtGui/QPainter>

void KwTextLayer::SetText(const QString& text)
{
    if (text_ == text) return;
    text_ = text;
    Changed();
}

void KwTextLayer::SetFont(const QFont& font)
{
    font_ = font;
    Changed();
}

void KwTextLayer::SetForegroundColor(const QColor& color)
{
    if (foregroundColor_ == color) return;
    foregroundColor_ = color;
    Changed();
}

void KwTextLayer::SetAlignment(Qt::Alignment alignment)
{
    if (alignment_ == alignment) return;
    alignment_ = alignment;
    Changed();
}

void KwTextLayer::SetWrapped(bool wrapped)
{
    if (wrapped_ == wrapped) return;
    wrapped_ = wrapped;
    Changed();
}

void KwTextLayer::Draw(QPainter& painter) const
{
    if (text_.isEmpty() || !foregroundColor_.isValid()) return;
    painter.setClipRect(GetBounds(), Qt::IntersectClip);
    painter.setFont(font_);
    painter.setPen(foregroundColor_);
    painter.drawText(GetBounds(), int(alignment_) | (wrapped_ ? Qt::TextWordWrap : 0), text_);
}
