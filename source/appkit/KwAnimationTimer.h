#pragma once

#include <QtCore/QObject>
#include <QtCore/QVariantAnimation>

#include <functional>

// A single-shot timer on the animation clock: in the program the screen's animation timer (real time), in a
// test the clock it moves (KwAnimationClock), so that a delay before a step of the interface is tested by
// moving that clock past it rather than by waiting. Main thread only.
class KwAnimationTimer : public QObject
{
    Q_OBJECT

public:
    explicit KwAnimationTimer(QObject* parent = nullptr);

    void SetInterval(int milliseconds);
    // Starts the delay from now (again, when it runs).
    void Start();
    void Stop();
    bool IsActive() const;

    // Runs the work once after the delay, unless the context has gone by then.
    static void SingleShot(int milliseconds, QObject* context, std::function<void()> work);

signals:
    void timeout();

private:
    QVariantAnimation delay;
};
