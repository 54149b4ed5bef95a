#pragma once

#include "KwLayer.h"

#include <QtGui/QFont>

// A layer that draws a plain text in its bounds with one font and colour, aligned and, when wrapped,
// broken into lines at the bounds' width; text beyond the bounds is cut off.
class KwTextLayer : public KwLayer
{
    Q_OBJECT
    Q_PROPERTY(QColor foregroundColor READ GetForegroundColor WRITE SetForegroundColor)

public:
    const QString& GetText() const { return text_; }
    void SetText(const QString& text);
    const QFont& GetFont() const { return font_; }
    void SetFont(const QFont& font);
    QColor GetForegroundColor() const { return foregroundColor_; }
    void SetForegroundColor(const QColor& color);
    Qt::Alignment GetAlignment() const { return alignment_; }
    void SetAlignment(Qt::Alignment alignment);
    bool IsWrapped() const { return wrapped_; }
    void SetWrapped(bool wrapped);

    void Draw(QPainter& painter) const override;

private:
    QString text_;
    QFont font_;
    QColor foregroundColor_{255, 255, 255};
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignTop;
    bool wrapped_ = false;
};
