#pragma once

#include "core/KwAppServices.h"

#include <gtest/gtest.h>

#include <vector>

// Test fixture with a fake alert service installed: it records the alerts it is asked to present and
// keeps them up until the test chooses a button, or, with answersAtOnce, chooses the first button while
// presenting, as a presenter without windows does. The process's presenter is restored afterwards.
class FakeAlertPresenter : public testing::Test
{
public:
    struct Alert
    {
        QString title, message;
        QStringList buttons;
        KwAlertCompletion completion;
        bool onMainThread = false;
    };
    static inline std::vector<Alert> alerts;
    static inline bool answersAtOnce = false;
    // The page the fake answers.
    static QObject* Page()
    {
        static QObject page;
        return &page;
    }

protected:
    void SetUp() override
    {
        alerts.clear();
        answersAtOnce = false;
        saved = gAppAlertPresenter;
        gAppAlertPresenter = &Present;
    }
    void TearDown() override
    {
        gAppAlertPresenter = saved;
        alerts.clear();
    }
    // Chooses a button of alert i.
    static void Choose(size_t i, int button = 0) { alerts.at(i).completion(button); }

private:
    static QObject* Present(const QString& title, const QString& message, const QStringList& buttons,
                            const KwAlertCompletion& completion)
    {
        alerts.push_back({title, message, buttons, completion, KwApp_IsMainThread()});
        if (answersAtOnce && completion) completion(0);
        return Page();
    }

    KwAppAlertPresenter saved = nullptr;
};
