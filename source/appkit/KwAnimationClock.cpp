#include "KwAnimationClock.h"

#include <QtCore/QCoreApplication>

#include <cmath>

KwAnimationClock::KwAnimationClock() = default;

KwAnimationClock::~KwAnimationClock()
{
    uninstall();
}

void KwAnimationClock::Install()
{
    install();
}

void KwAnimationClock::Advance(double seconds)
{
    // Animations begin through two queued calls of Qt's animation timers, and take the time of the
    // first tick after them as their start. Qt's timer is ticked only while it runs: a tick while it is
    // stopped (no animation) would hand the time that passed meanwhile to the next animation to start.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    if (isRunning()) advance();
    if (seconds > 0) now += qint64(std::llround(seconds * 1000));
    if (isRunning()) advance();
    QCoreApplication::processEvents();
}

void KwAnimationClock::start()
{
    startedAt = now;
    QAnimationDriver::start();
}

void KwAnimationClock::stop()
{
    QAnimationDriver::stop();
}
