#include "KwAnimationTimer.h"

#include <QtCore/QPointer>

#include <algorithm>
#include <utility>

KwAnimationTimer::KwAnimationTimer(QObject* parent) : QObject(parent)
{
    // A moving value, not a pause: Qt times a lone pause with a timer of its own, past the animation clock.
    delay.setStartValue(0.0);
    delay.setEndValue(1.0);
    connect(&delay, &QAbstractAnimation::finished, this, &KwAnimationTimer::timeout);
}

void KwAnimationTimer::SetInterval(int milliseconds)
{
    delay.setDuration(std::max(milliseconds, 0));
}

void KwAnimationTimer::Start()
{
    delay.stop();
    delay.start();
}

void KwAnimationTimer::Stop()
{
    delay.stop();
}

bool KwAnimationTimer::IsActive() const
{
    return delay.state() == QAbstractAnimation::Running;
}

void KwAnimationTimer::SingleShot(int milliseconds, QObject* context, std::function<void()> work)
{
    if (!context) return;
    auto* timer = new KwAnimationTimer(context);
    timer->SetInterval(milliseconds);
    connect(timer, &KwAnimationTimer::timeout, timer, [timer, work = std::move(work)] {
        timer->deleteLater();
        work();
    });
    timer->Start();
}
