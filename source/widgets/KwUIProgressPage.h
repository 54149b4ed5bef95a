#pragma once

#include "appkit/KwActivityIndicator.h"
#include "appkit/KwPage.h"
#include "core/KwService.h"
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <cstdint>
#include <functional>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class KwActivityIndicator;

// The one progress panel of the application: a small framed box in the middle of the window that shows a
// message while long work runs, with an optional activity wheel, progress bar, percent, elapsed and
// estimated time and a Cancel button. At most one exists at a time and it is driven through the static
// calls, from the main thread or from worker threads: every visible change runs on the main thread, and
// a worker's progress values are gathered so that the panel redraws at the screen's pace, never once per
// value. Workers learn of a cancel by polling DidCancel (an atomic flag) or through the cancel handler.
//
// A caller on another thread must not be waited for by the main thread while it presents: Present waits
// for the main thread to show the panel.
class KwUIProgressPage : public KwPage
{
    Q_OBJECT
public:
    // Appearance flags; each presentation's flags are OR-ed with the default set.
    enum : uint32_t
    {
        FLAG_BUILD_IN_CODE = 0x0002,
        FLAG_MODAL_PAGE = 0x0004,
        FLAG_NO_ANIMATION = 0x0008,
        FLAG_ANIMATE_REPLACE = 0x0010,
        FLAG_DIM_SCREEN = 0x0020,
        FLAG_HEADLINE = 0x0040,
        FLAG_BOLD = 0x0100,
        FLAG_WHEEL = 0x0400,
        FLAG_BAR = 0x0800,
        FLAG_PERCENT = 0x1000,
        FLAG_ELAPSED = 0x2000,
        FLAG_ESTIMATE = 0x4000,
        FLAG_CANCEL = 0x8000,
        FLAG_NETWORK = 0x10000,
        FLAGS_DEFAULT_ONLY = 0xDFA0000, // as flags: the default set alone
    };

    // Shows the panel with the message (a display text, resolved), dimming the screen.
    static void Present(const QString& message);
    // Shows the panel with the flags; replaces a panel that is up. Waits for the main thread.
    static void Present(const QString& message, uint32_t flags);
    // A panel exists and is not being dismissed.
    static bool IsUp();
    static void Dismiss(bool animated = true);
    // Dismisses after the seconds (-1 or the unset value: 60 s) unless a new panel or a dismissal comes
    // first.
    static void DismissAfter(double seconds);
    // Tears the panel down at once, without animation.
    static void Destroy();
    // Places the box again 0.2 s later.
    static void ReLayout();
    // Sets the progress (0 to 1, not clamped); from any thread.
    static void SetProgress(float progress);
    static float GetProgress();
    // The latest value given to SetProgress, which the panel shows at its next frame.
    static float GetRequestedProgress();
    static void UpdateProgressBarAndLabel();
    static void UpdateProgressTimeLabel();
    // The delayed Cancel button.
    static void ShowCancelButton();
    static void ShowCancelButtonAfter(double seconds);
    static void PauseShowCancelButton(bool pause);
    static void TickShowCancelButton();
    // The cancelled flag; any thread.
    static bool DidCancel();
    // Cancels as the Cancel button does; with no panel only sets the flag; nothing when cancelled already.
    static void RequestCancel();
    static void ResetDidCancelFlag();
    // Runs on the main thread when the work is cancelled: gProgressPageCancelHandler.
    static void SetOnCancelHandler(void (*handler)());
    static void SetDefaultAppearance(uint32_t flags);
    static uint32_t GetDefaultAppearance();
    // The layout name of a designed panel. Panels are always built in code here; the name is kept for
    // callers that set it.
    static void SetStoryboardId(const QString& identifier);
    // Replaces the Cancel button's titles (a null text keeps the title) and applies them to a panel that
    // is up.
    static void SetCancelButtonTitle(const QString& cancelStr, const QString& cancellingStr);
    // For the last step, which cannot be cancelled: the button shows the text, disabled.
    static void SetFinalizingMessage(const QString& text);
    // The format joining the elapsed and the estimated time (two "%@", elapsed first).
    static void SetTimeFormatStr(const QString& format);

    // The panel, its effective flags and its state (main thread).
    static KwUIProgressPage* GetPanel();
    static uint32_t GetFlags();
    static bool IsPresenting();
    static bool IsDismissing();

    // "%02d:%02d": whole minutes (not capped at 60) and the remaining whole seconds.
    static QString FormatDuration(double seconds);
    // The time line for the elapsed seconds, the progress and the flags; null when the line is hidden.
    static QString MakeTimeLine(double elapsed, float progress, uint32_t flags, const QString& format);
    QFrame* GetBackgroundView() const { return backgroundView; }
    QLabel* GetMessageLabel() const { return messageLabel; }
    QProgressBar* GetProgressBar() const { return progressBar; }
    QWidget* GetProgressWheel() const;
    QLabel* GetProgressTimeLabel() const { return progressTimeLabel; }
    QLabel* GetProgressLabel() const { return progressLabel; }
    QPushButton* GetCancelButton() const { return cancelButton; }
    QWidget* GetButtonSeparator() const { return buttonSeparator; }

    ~KwUIProgressPage() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    KwUIProgressPage();
    void CreateOnTheFly();
    void TearDown();
    void OnCancelButton();
    static void PresentOnMain(const QString& message, uint32_t flags);
    static void ApplyProgress(float progress);
    static void PlaceBox();

    // The panel's views may go with the view that hosts them before the panel is torn down.
    QPointer<QFrame> backgroundView;
    QPointer<QLabel> messageLabel;
    QPointer<QProgressBar> progressBar;
    QPointer<KwActivityIndicator> progressWheel;
    QPointer<QLabel> progressTimeLabel;
    QPointer<QLabel> progressLabel;
    QPointer<QPushButton> cancelButton;
    QPointer<QWidget> buttonSeparator;
    bool tookCover_ = false;
    bool tornDown_ = false;
};

// What runs on the main thread when the progress page's work is cancelled (its Cancel button or
// RequestCancel); nothing by default.
using KwProgressCancelHandler = void (*)();
extern KwService<KwProgressCancelHandler> gProgressPageCancelHandler;
