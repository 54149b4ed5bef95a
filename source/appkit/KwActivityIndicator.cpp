/*
 * Draws a ring of spokes and turns it with a timer. Each tick moves step on by one and asks for a
 * repaint, and the painter works out every spoke's shade from step. The running timer is itself
 * the animating state.
 */
#include "KwActivityIndicator.h"

#include <QtCore/QTimerEvent>
#include <QtGui/QPainter>

#include <algorithm>

namespace {

constexpr int kSpokes = 12;
constexpr int kStepMs = 1000 / kSpokes; // one turn a second

} // namespace

KwActivityIndicator::KwActivityIndicator(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("KwActivityIndicator"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(sizeHint());
}

void KwActivityIndicator::SetColor(const QColor& newColor)
{
    color = newColor;
    update();
}

void KwActivityIndicator::StartAnimating()
{
    // A repeated start leaves a running timer alone, so it can't put off the next tick. The step
    // survives a stop, and the ring resumes where it stood.
    if (!timer.isActive()) timer.start(kStepMs, this);
    update();
}

void KwActivityIndicator::StopAnimating()
{
    timer.stop();
    update();
}

void KwActivityIndicator::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timer.timerId()) return QWidget::timerEvent(event);
    step = (step + 1) % kSpokes;
    update();
}

void KwActivityIndicator::paintEvent(QPaintEvent*)
{
    // The spokes fill the central 37-point square, or less in a smaller view.
    const qreal side = std::min<qreal>({37.0, qreal(width()), qreal(height())});
    if (side <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const qreal outer = side / 2, inner = side / 4.5;
    QPen pen(color, std::max<qreal>(1.5, side / 12), Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < kSpokes; i++) {
        // The newest spoke is full; the ones behind it fade.
        const int age = (step - i + kSpokes) % kSpokes;
        QColor shade = color;
        // With step 2, spoke 2 has age 0 and full alpha, while spoke 3 has age 11 and 0.3 of it.
        // Stopped, all spokes share 0.55.
        shade.setAlphaF(color.alphaF() * (IsAnimating() ? 1.0 - 0.7 * age / (kSpokes - 1) : 0.55));
        pen.setColor(shade);
        painter.setPen(pen);
        painter.save();
        painter.rotate(i * 360.0 / kSpokes);
        // The outer end is drawn in by half the pen's width so that the round cap stays inside the
        // square.
        painter.drawLine(QPointF(0, -inner), QPointF(0, -outer + pen.widthF() / 2));
        painter.restore();
    }
}
