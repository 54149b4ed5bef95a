#pragma once

#include "appkit/KwAnimationClock.h"
#include "appkit/KwAppAnimation.h"
#include "appkit/KwViewAnimation.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <memory>

// Tests of animations: Qt's animation time moves only through the clock, the timing levels and the
// switches start from their defaults, and every animation left over is cancelled and deleted.
class AnimationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clock.Install();
        ResetAnimationState();
        window = std::make_unique<QWidget>();
        window->resize(400, 300);
    }

    void TearDown() override
    {
        KwViewAnimation::Cancel(window.get(), nullptr);
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ResetAnimationState();
        // Qt stops its animation timer through a queued call once no animation runs, and only then resets
        // its time: left pending, the next test of the process would start its first animation with the
        // real time that passed meanwhile added to the clock's.
        QCoreApplication::sendPostedEvents();
    }

    // Shows the window as the active one with no widget focused (showing gives a field the focus).
    void ShowActiveWindow()
    {
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    }

    static void ResetAnimationState()
    {
        animStartTiming = 3;
        animFinishTiming = 3;
        animTimingSet = false;
        while (collectingAnimations > 0) KwApp_ResumeUIAnimations(false);
        animationsSuspended = 0;
        KwApp_EnableUIAnimations();
    }

    // A shown child of the window (or of the parent) at the frame.
    QWidget* Child(const QRect& frame, QWidget* parent = nullptr)
    {
        auto* child = new QWidget(parent ? parent : window.get());
        child->setGeometry(frame);
        child->show();
        return child;
    }

    KwAnimationClock clock;
    std::unique_ptr<QWidget> window;
};
