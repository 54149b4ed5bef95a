#include "appkit/KwAnimationClock.h"

#include <QtCore/QPropertyAnimation>
#include <QtCore/QVariantAnimation>

#include <gtest/gtest.h>

// Qt stops its animation timer when the last animation ends and starts it again for the next one. The
// time the clock moves on while no animation runs belongs to no animation: the next one to start moves
// exactly as far as the clock is advanced after it starts (it used to jump by the idle time, to its end).
TEST(KwAnimationClockTest, AnAnimationAfterTheTimerRestartsMovesByTheAdvance)
{
    KwAnimationClock clock;
    clock.Install();
    QVariantAnimation first;
    first.setDuration(300);
    first.setStartValue(0.0);
    first.setEndValue(1.0);
    first.start();
    clock.Advance(0.1);
    EXPECT_EQ(first.currentTime(), 100);
    clock.Advance(1);
    EXPECT_EQ(first.state(), QAbstractAnimation::Stopped);
    clock.Advance(2); // nothing runs: Qt's timer is stopped

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        QVariantAnimation next;
        next.setDuration(1000);
        next.setStartValue(0.0);
        next.setEndValue(1.0);
        next.start();
        clock.Advance(0.25);
        EXPECT_EQ(next.currentTime(), 250);
        clock.Advance(0.25);
        EXPECT_EQ(next.currentTime(), 500);
        next.stop();
        clock.Advance(0.5);
    }
    EXPECT_DOUBLE_EQ(clock.GetSeconds(), 0.1 + 1 + 2 + 3 * 1.0);
}
