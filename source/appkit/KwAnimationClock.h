#pragma once

#include <QtCore/QAnimationDriver>

// A clock for Qt's animations that moves only when told to: while installed, every animation of the
// process (the framework's view animations among them) advances by Advance alone. Tests use it to step
// through animations without waiting. Main thread only.
class KwAnimationClock : public QAnimationDriver
{
public:
    KwAnimationClock();
    ~KwAnimationClock() override;

    // Takes over Qt's animation timer; the destructor gives it back.
    void Install();
    // Lets animations started meanwhile begin, moves the time on by the seconds and advances every
    // running animation to it.
    void Advance(double seconds);
    // The time since the clock was made.
    double GetSeconds() const { return double(now) / 1000.0; }

    // Qt asks for the time since the clock last started.
    qint64 elapsed() const override { return now - startedAt; }

protected:
    void start() override;
    void stop() override;

private:
    qint64 now = 0;
    qint64 startedAt = 0;
};
