#pragma once

#include <QtWidgets/QWidget>

// The dashed rounded rectangle just outside the photo: light blue, green while a crop is active, red
// after a photo that could not be prepared. It lies over the canvas in the canvas's parent (in the
// canvas itself when it has none), takes no input and starts hidden and fully transparent; its alpha is
// the owner's to raise.
class CanvasOutlineView : public QWidget
{
    Q_OBJECT

public:
    explicit CanvasOutlineView(QWidget* parent = nullptr);

    // Hidden exactly when the canvas is; the frame is the image frame (canvas coordinates) moved into
    // this view's parent and grown by 4 points on every side.
    void Layout(QWidget* canvas, const QRectF& imageFrame, bool canvasHidden);
    float GetAlpha() const { return alpha; }
    void SetAlpha(float value);
    // The colour it strokes now.
    QColor GetColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    float alpha = 0;
};
