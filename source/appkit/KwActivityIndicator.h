#pragma once

#include <QtCore/QBasicTimer>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

// A spinning activity indicator: twelve spokes whose brightness runs round while it animates. It
// ignores mouse input and is 37 points square by default. Main thread only.
class KwActivityIndicator : public QWidget
{
    Q_OBJECT

public:
    explicit KwActivityIndicator(QWidget* parent = nullptr);

    QColor GetColor() const { return color; }
    void SetColor(const QColor& newColor);

    void StartAnimating();
    void StopAnimating();
    bool IsAnimating() const { return timer.isActive(); }

    QSize sizeHint() const override { return QSize(37, 37); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QColor color{Qt::white};
    QBasicTimer timer;
    int step = 0;
};
