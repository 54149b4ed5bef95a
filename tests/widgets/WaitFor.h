#pragma once

#include <QtCore/QElapsedTimer>
#include <QtTest/QTest>

#include <functional>

// Turns the event loop until the condition holds or the time is up (the machine may be busy: the tests
// never depend on how fast a timer fires, only on what it did). Answers the condition.
inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QTest::qWait(5);
    }
    return true;
}
