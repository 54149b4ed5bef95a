/*
 * Keeps one progress panel on screen for the whole app: a box with a message and, as the flags
 * ask, a wheel, a bar, a percentage, a time line and a cancel button. What the calls share sits in
 * the single State() object, and OnMain() or MainLater() carries work from other threads to the
 * main one. Presenting replaces a panel that is already up; dismissing plays the exit and ends in
 * Destroy(), which clears the state before the page tears itself down. Progress values and the
 * cancel button's timer go through delayed tasks that look at the state again when they run.
 * Cancelling raises a flag and runs a handler; the panel stays until something dismisses it.
 */
#include "KwUIProgressPage.h"

#include "appkit/KwActivityIndicator.h"
#include "appkit/KwAppAnimation.h"
#include "appkit/KwPagePresentation.h"
#include "appkit/KwPresentedPages.h"
#include "appkit/KwScreenCover.h"
#include "appkit/KwSkin.h"
#include "appkit/KwViewProps.h"
#include "appkit/KwViewState.h"
#include "core/KwAsyncQueue.h"
#include "core/KwClock.h"
#include "core/KwCommonWords.h"
#include "core/KwDefs.h"
#include "core/KwGeometry.h"
#include "core/KwLocalize.h"
#include "core/KwMainThread.h"
#include "core/KwQtEdge.h"
#include "core/KwStatus.h"
#include "core/KwStr.h"
#include "core/KwStrResolve.h"
#include "imaging/KwSystemFonts.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace {

constexpr double kNoTime = 3.4028234663852886e38; // the largest float: no time set
// The full height is used with a cancel button; PlaceBox() works out a lower box without one.
constexpr double kBoxWidth = 277, kBoxHeight = 144;

// The box: a rounded, framed rectangle in the paper colour that clips what it holds.
class ProgressBox : public QFrame
{
public:
    explicit ProgressBox(QWidget* parent) : QFrame(parent) {}
    double borderWidth = 0.5;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen draws half its width on each side of the path, so the path moves in by that half
        // to keep the whole line inside the widget: 0.25 for a border of 0.5.
        const double inset = borderWidth / 2;
        const QRectF frame = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        QPainterPath path;
        path.addRoundedRect(frame, 8, 8);
        painter.fillPath(path, KwApp_MakeColor("#UI-PAPER-2", -1));
        painter.setPen(QPen(KwApp_MakeColor("#UI-BORDER-COLOR", -1), borderWidth));
        painter.drawPath(path);
    }
};

// The atomic fields may be read or set from any thread. The plain ones have no lock and belong to
// the main thread.
struct ProgressState
{
    // Turns null by itself if the page is deleted elsewhere. hasPanel is its counterpart for other
    // threads, so the two are set and cleared together.
    QPointer<KwUIProgressPage> panel;
    std::atomic<bool> hasPanel{false};
    uint32_t flags = 0;
    std::atomic<uint32_t> defaultFlags{0};
    QString storyboardId = QStringLiteral("KwProgressPanel");
    QString message;
    bool presenting = false;
    std::atomic<bool> dismissing{false};
    std::atomic<bool> didCancel{false};
    float progress = 0;
    std::atomic<float> requestedProgress{0};
    std::atomic<bool> progressScheduled{false};
    bool relayoutScheduled = false;
    bool tickScheduled = false;
    double startTime = kNoTime, dismissTime = kNoTime, showCancelTime = kNoTime, timeTillCancel = 0;
    QString cancelStr, cancellingStr, timeFormatStr;
    bool cancelTitlesSet = false, timeFormatSet = false;
    std::atomic<int> destroyDepth{0};
};

ProgressState& State()
{
    // Built on the first call, which C++ makes safe even when two threads arrive at once.
    static ProgressState state;
    return state;
}

double Now()
{
    return KwClock_Seconds();
}

// The first call loads both titles, not just the one returned. The flag keeps later calls from
// overwriting titles set by SetCancelButtonTitle().
const QString& CancelStr()
{
    ProgressState& st = State();
    if (!st.cancelTitlesSet) {
        st.cancelStr = COMMON_STR_CANCEL;
        st.cancellingStr = COMMON_STR_CANCELLING;
        st.cancelTitlesSet = true;
    }
    return st.cancelStr;
}

const QString& CancellingStr()
{
    // Called for its side effect: it fills cancellingStr if nothing has yet.
    CancelStr();
    return State().cancellingStr;
}

// Looks up the localized format once, unless SetTimeFormatStr() has set one before.
const QString& TimeFormat()
{
    ProgressState& st = State();
    if (!st.timeFormatSet) {
        st.timeFormatStr = KwLocalize(QStringLiteral("UIPROGRESSPAGE > ETA"));
        st.timeFormatSet = true;
    }
    return st.timeFormatStr;
}

// Runs the work on the main thread: at once there, else as a task on the main queue that the caller waits
// for when asked.
void OnMain(const char* file, int line, std::function<void()> work, bool wait = false)
{
    // Running in place matters on the main thread: PresentOnMain() counts on Destroy() having
    // finished when it returns.
    if (KwIsMainThread())
        work();
    else
        _KwAsyncCreateTask("", file, line, "MAIN-QUEUE", 0, false, !wait, std::move(work));
}

// Queues the work even when called on the main thread and does not wait. The delay is in seconds.
// By the time the work runs the panel may be gone or replaced, so it must check State() again.
void MainLater(const char* file, int line, double delay, std::function<void()> work)
{
    _KwAsyncCreateTask("", file, line, "MAIN-QUEUE", delay, false, true, std::move(work));
}

// Finds a parent for the box, from the best choice to the last resort: the active window, the root
// page's window, a visible top-level widget, the top page.
QWidget* HostView()
{
    if (QWidget* window = QApplication::activeWindow()) return window;
    if (KwPage* root = KwApp_GetRootPage()) return root->window();
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible()) return widget;
    return KwApp_GetTopPage();
}

QFont StyleFont(KwSystemFonts::TextStyle style, double factor = 1)
{
    QFont font = QApplication::font();
    font.setPointSizeF(KwSystemFonts::GetTextStyleSize(style) * factor);
    return font;
}

QLabel* MakeLabel(QWidget* parent, const QRect& frame, Qt::Alignment alignment, const QFont& font)
{
    auto* label = new QLabel(parent);
    label->setGeometry(frame);
    label->setAlignment(alignment);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, KwApp_MakeColor("#UI-TEXT-COLOR", -1));
    label->setPalette(palette);
    return label;
}

void SetButtonTitleColor(QPushButton* button, const QColor& color)
{
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, color);
    button->setPalette(palette);
}

// Gives the service something to call while no handler is installed, so OnCancelButton() needs no
// test.
void NoCancelHandler() {}

} // namespace

KwService<KwProgressCancelHandler> gProgressPageCancelHandler("progress page's cancel handler",
                                                              "tests (nothing runs by default)",
                                                              &NoCancelHandler);

KwUIProgressPage::KwUIProgressPage() : KwPage(nullptr)
{
    // Closing the page leaves the object alive; cleaning up is left to TearDown().
    setAttribute(Qt::WA_DeleteOnClose, false);
}

KwUIProgressPage::~KwUIProgressPage()
{
    // A box shown without a modal page has been moved into the host, so it is no longer a child
    // that Qt would delete along with this page. After TearDown() the pointer is null and the
    // delete does nothing.
    delete backgroundView;
}

QWidget* KwUIProgressPage::GetProgressWheel() const
{
    return progressWheel;
}

// Builds the widgets as children of the box rather than of the page, so that moving the box to
// another parent takes them all along. Must run before PresentOnMain() touches any of them.
void KwUIProgressPage::CreateOnTheFly()
{
    resize(int(kBoxWidth), int(kBoxHeight));
    auto* box = new ProgressBox(this);
    backgroundView = box;
    box->setGeometry(0, 0, int(kBoxWidth), int(kBoxHeight));
    box->setObjectName(QStringLiteral("progressBox"));

    messageLabel =
        MakeLabel(box, QRect(8, 0, 266, 90), Qt::AlignCenter, StyleFont(KwSystemFonts::TextStyle::Body));
    messageLabel->setWordWrap(true);
    progressBar = new QProgressBar(box);
    progressBar->setGeometry(8, 81, 261, 2);
    // The bar counts in thousandths of the progress fraction: 0.25 becomes 250.
    progressBar->setRange(0, 1000);
    progressBar->setTextVisible(false);
    progressTimeLabel = MakeLabel(box, QRect(8, 90, 220, 21), Qt::AlignLeft | Qt::AlignVCenter,
                                  StyleFont(KwSystemFonts::TextStyle::Caption2));
    progressLabel = MakeLabel(box, QRect(188, 90, 81, 21), Qt::AlignRight | Qt::AlignVCenter,
                              StyleFont(KwSystemFonts::TextStyle::Caption2));
    cancelButton = new QPushButton(CancelStr(), box);
    cancelButton->setGeometry(76, 110, 124, 21);
    cancelButton->setFlat(true);
    cancelButton->setFont(StyleFont(KwSystemFonts::TextStyle::Body));
    SetButtonTitleColor(cancelButton, KwApp_MakeColor("#UI-TINT-COLOR", -1));
    connect(cancelButton, &QPushButton::clicked, this,
            [this] { KwRunAtQtEdge("KwUIProgressPage::OnCancelButton", [this] { OnCancelButton(); }); });
    buttonSeparator = new QWidget(box);
    buttonSeparator->setGeometry(4, 91, 269, 1);
    buttonSeparator->setAutoFillBackground(true);
    QPalette palette = buttonSeparator->palette();
    palette.setColor(QPalette::Window, KwApp_MakeColor("#UI-BORDER-COLOR", -1));
    buttonSeparator->setPalette(palette);
    progressWheel = new KwActivityIndicator(box);
    progressWheel->setGeometry(6, 6, 16, 16);
    progressWheel->SetColor(KwApp_MakeColor("#UI-TEXT-COLOR", 0.25f));
}

// Takes the panel off the screen, once only. Destroy() calls it after clearing State().panel, so
// animation callbacks that fire in here no longer find this panel current and do nothing.
void KwUIProgressPage::TearDown()
{
    if (tornDown_) return;
    tornDown_ = true;
    if (progressWheel) progressWheel->StopAnimating();
    if (backgroundView) {
        KwApp_CancelViewAnimation(backgroundView, nullptr);
        backgroundView->hide();
        // Deleted later, not at once, because this can run inside the callback of an animation on
        // this same box.
        backgroundView->deleteLater();
        backgroundView = nullptr;
    }
    // These widgets go with the box, so the pointers are cleared now; other methods test them for
    // null before use.
    messageLabel = nullptr;
    progressBar = nullptr;
    progressWheel = nullptr;
    progressTimeLabel = nullptr;
    progressLabel = nullptr;
    cancelButton = nullptr;
    buttonSeparator = nullptr;
    // The flags must still be those of this panel. That holds because PresentOnMain() destroys the
    // old panel before it stores the new flags.
    if (State().flags & FLAG_MODAL_PAGE && (GetPresentingPage() || isVisible())) {
        // When Dismiss() has started the page's dismissal already, a second one must not be
        // started from here.
        if (!IsBeingDismissed() && dismissingPage != this) {
            // The switch is shared by other pages, so its earlier value is put back after this
            // dismissal.
            const bool saved = disablePageAnimation;
            disablePageAnimation = true;
            KwApp_DismissPage(this);
            disablePageAnimation = saved;
        }
    } else {
        deleteLater();
    }
    // Only the use of the screen cover that this panel took is given back.
    if (tookCover_) {
        tookCover_ = false;
        KwApp_DismissScreenCover(-1);
    }
}

// Handles a press on the button and a RequestCancel() alike. It changes the button and runs the
// handler but leaves the panel up.
void KwUIProgressPage::OnCancelButton()
{
    if (State().panel != this) return;
    // The exchange lets only the first cancel through; later ones return here until the flag is
    // cleared, so the handler is not run twice for one cancel.
    if (State().didCancel.exchange(true)) return;
    if (cancelButton) {
        cancelButton->setText(CancellingStr());
        KwApp_EnableView(cancelButton, false, true);
    }
    gProgressPageCancelHandler.Get()();
}

void KwUIProgressPage::Present(const QString& message)
{
    Present(message, FLAG_DIM_SCREEN);
}

// Waits for the panel to be made, so a worker thread finds it up on return. The main thread must
// not itself be waiting for that worker, or neither can go on.
void KwUIProgressPage::Present(const QString& message, uint32_t flags)
{
    OnMain(
        __FILE__, __LINE__,
        [message, flags] {
            KwRunAtQtEdge("KwUIProgressPage::Present", [&] { PresentOnMain(message, flags); });
        },
        true);
}

void KwUIProgressPage::PresentOnMain(const QString& message, uint32_t flags)
{
    ProgressState& st = State();
    // The default flags are added to whatever the caller passes, so a caller cannot switch one of
    // them off. FLAGS_DEFAULT_ONLY stands for no flags of its own.
    const uint32_t f = (flags == FLAGS_DEFAULT_ONLY ? 0u : flags) | st.defaultFlags.load();
    bool animated;
    // A replacement appears without animation unless FLAG_ANIMATE_REPLACE is set; a first panel is
    // animated unless FLAG_NO_ANIMATION is. With both flags set, both cases animate.
    if (st.panel) {
        Destroy();
        animated = (f & FLAG_ANIMATE_REPLACE) != 0;
    } else {
        animated = !(f & FLAG_NO_ANIMATION) || (f & FLAG_ANIMATE_REPLACE);
    }
    st.flags = f;
    st.message = message;
    st.presenting = true;
    // didCancel is left as it is, so a cancel requested before the panel came up still shows in
    // DidCancel().
    st.dismissing = false;
    st.dismissTime = kNoTime;
    st.showCancelTime = kNoTime;
    st.startTime = Now();
    st.progress = 0;
    // Must be reset with progress: a task still waiting from the previous panel then reads 0,
    // finds it equal to the shown value and changes nothing.
    st.requestedProgress = 0;

    auto* panel = new KwUIProgressPage;
    st.panel = panel;
    st.hasPanel = true;
    panel->CreateOnTheFly();

    QWidget* host = HostView();
    // The cover is black at 102 of 255, or 40 percent. If one is obtained it becomes the host,
    // which puts the box above the dimming, and tookCover_ records that TearDown() has to give it
    // back.
    if (f & FLAG_DIM_SCREEN) {
        if (KwScreenCoverPage* cover = KwApp_PresentScreenCover(QColor(0, 0, 0, 102), animated ? 0.3 : 0)) {
            panel->tookCover_ = true;
            host = cover;
        }
    }
    QFrame* box = panel->backgroundView;
    const bool modal = (f & FLAG_MODAL_PAGE) != 0;
    // Without a modal page the box alone goes into the host and the page object is never shown.
    // The page still watches the host, so that the box is placed again when the host changes size.
    if (!modal) {
        box->setParent(host);
        if (host) host->installEventFilter(panel);
    }

    if (f & FLAG_WHEEL) {
        panel->progressWheel->show();
        panel->progressWheel->StartAnimating();
    } else {
        panel->progressWheel->hide();
    }
    panel->messageLabel->setText(KwStrResolve(KwStr(message)));
    QFont font = (f & FLAG_HEADLINE) ? StyleFont(KwSystemFonts::TextStyle::Body, 17.0 / 13.0)
                                     : StyleFont(KwSystemFonts::TextStyle::Subheadline);
    if (f & FLAG_BOLD)
        font.setBold(true);
    else
        font.setItalic(true);
    panel->messageLabel->setFont(font);
    panel->cancelButton->setVisible(f & FLAG_CANCEL);
    panel->cancelButton->setEnabled(true);
    panel->cancelButton->setText(CancelStr());
    panel->buttonSeparator->setVisible((f & FLAG_CANCEL) && !(f & FLAG_BAR));
    // The labels stay hidden until a progress change or a tick of the cancel timer fills them, so
    // FLAG_ELAPSED alone shows no time at first.
    for (QLabel* label : {panel->progressTimeLabel, panel->progressLabel}) {
        label->clear();
        label->hide();
    }
    panel->progressBar->setValue(0);
    panel->progressBar->hide();
    static_cast<ProgressBox*>(box)->borderWidth = (f & FLAG_BOLD) ? 1.0 : 0.5;

    // Needs the panel, the flags and the box's parent in place, which is why it comes this late.
    PlaceBox();
    // The animation may end after another panel has taken over; the callback must not clear the
    // presenting state of that one.
    const QPointer<KwUIProgressPage> guard(panel);
    if (modal) {
        if (!animated) disablePageAnimation = true;
        KwApp_PresentPage(panel);
        box->show();
        // Cleared straight away, so IsPresenting() does not cover the entrance of a modal page.
        st.presenting = false;
        return;
    }
    // Qt hides a widget when its parent changes, so the box has to be shown again here.
    box->show();
    box->raise();
    if (animated) {
        KwApp_AnimateView(box, 0.3, 0.4f, 1, 1.12f, 1, -1, -1, -1, -1, [guard](QWidget*, bool) {
            if (guard && State().panel == guard) State().presenting = false;
        });
    } else {
        st.presenting = false;
    }
}

// Centres the box across its parent and leaves a third of the free height above it. In a host of
// 800 by 600 with a cancel button, x is (800 - 277) / 2 = 261.5 and y is (600 - 144) / 3 = 152.
// Without the button the height is 2 * 0 + 90 = 90 and y becomes 170.
void KwUIProgressPage::PlaceBox()
{
    ProgressState& st = State();
    if (!st.panel || !st.panel->backgroundView) return;
    QFrame* box = st.panel->backgroundView;
    QWidget* host = box->parentWidget();
    if (!host) return;
    const float width = float(kBoxWidth);
    const QRect message = st.panel->messageLabel->geometry();
    const float height =
        (st.flags & FLAG_CANCEL) ? float(kBoxHeight) : float(2 * message.y() + message.height());
    const float x = (float(host->width()) - width) / 2;
    const float y = (float(host->height()) - height) / 3;
    KwViewProps::SetFrame(box, QRectF(x, y, width, height));
}

// Turns false as soon as a dismissal begins, while the box may still be fading. Reads only
// atomics, so any thread may ask.
bool KwUIProgressPage::IsUp()
{
    return State().hasPanel && !State().dismissing;
}

KwUIProgressPage* KwUIProgressPage::GetPanel()
{
    return State().panel;
}

uint32_t KwUIProgressPage::GetFlags()
{
    return State().flags;
}

// True only during the animated entrance of a box without a modal page.
bool KwUIProgressPage::IsPresenting()
{
    return State().presenting;
}

bool KwUIProgressPage::IsDismissing()
{
    return State().dismissing;
}

// Starts the exit; a second call during it is ignored. A panel still making its entrance goes at
// once, without the exit animation.
void KwUIProgressPage::Dismiss(bool animated)
{
    OnMain(__FILE__, __LINE__, [animated] {
        ProgressState& st = State();
        if (!st.panel || st.dismissing) return;
        st.dismissing = true;
        // Leaves the cancelled work 2.5 s to notice DidCancel() before the flag is cleared. If a
        // new panel is up by then, the flag stays as it is. The task is not bound to the main
        // queue, so it touches atomics only.
        _KwAsyncCreateTask("", __FILE__, __LINE__, "AUTO-QUEUE", 2.5, false, true, [] {
            if (!State().hasPanel) State().didCancel = false;
        });
        KwUIProgressPage* panel = st.panel;
        // Cancelling the entrance ends its animation, which clears the presenting state: read it first.
        const bool animate = animated && !st.presenting;
        if (panel->backgroundView) KwApp_CancelViewAnimation(panel->backgroundView, nullptr);
        // With both times cleared, tasks left from DismissAfter() and the cancel timer find
        // nothing to do.
        st.dismissTime = kNoTime;
        st.showCancelTime = kNoTime;
        const QPointer<KwUIProgressPage> guard(panel);
        // Runs when the exit ends; by then another panel may be current, and that one must not be
        // destroyed.
        const auto destroyIfCurrent = [guard] {
            if (guard && State().panel == guard) Destroy();
        };
        if (st.flags & FLAG_MODAL_PAGE) {
            if (!animate) disablePageAnimation = true;
            // Tells TearDown() that the page is already on its way out.
            panel->SetBeingDismissed(true);
            KwApp_DismissPage(panel, destroyIfCurrent);
        } else if (animate && panel->backgroundView) {
            KwApp_AnimateView(panel->backgroundView, 0.3, -1, 0, -1, 1.2f, -1, -1, -1, -1,
                              [destroyIfCurrent](QWidget*, bool) { destroyIfCurrent(); });
        } else {
            Destroy();
        }
    });
}

// Dismisses after the delay, or after 60 s for -1 or KW_UNSET. The latest call wins.
void KwUIProgressPage::DismissAfter(double seconds)
{
    OnMain(__FILE__, __LINE__, [seconds] {
        ProgressState& st = State();
        if (!st.panel || st.dismissing) return;
        const double delay = (seconds == -1 || seconds == KW_UNSET) ? 60 : seconds;
        const double when = Now() + delay;
        // The time doubles as a ticket. A call at 100 for 10 s stores 110; another at 102 for 5 s
        // stores 107. The second task dismisses at 107, and the first no longer finds its 110.
        // Comparing doubles for equality works because both are copies of one value.
        st.dismissTime = when;
        MainLater(__FILE__, __LINE__, delay, [when] {
            if (State().panel && State().dismissTime == when) Dismiss(true);
        });
    });
}

// Removes the panel without an exit animation. The flags and the progress keep their last values
// until the next panel is presented.
void KwUIProgressPage::Destroy()
{
    OnMain(__FILE__, __LINE__, [] {
        ProgressState& st = State();
        // Tearing down can end animations whose callbacks call Destroy() again; the depth count
        // turns such an inner call into nothing.
        if (st.destroyDepth.fetch_add(1) == 0) {
            if (KwUIProgressPage* panel = st.panel) {
                // Cleared before TearDown(), so that whatever it sets off already sees no panel.
                st.panel = nullptr;
                st.hasPanel = false;
                panel->TearDown();
            }
            st.presenting = false;
            st.dismissing = false;
            st.dismissTime = kNoTime;
            st.showCancelTime = kNoTime;
        }
        st.destroyDepth.fetch_sub(1);
    });
}

// Follows the size of the host for a box that was moved into it. The test of the parent ignores
// other objects this page may be watching.
bool KwUIProgressPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && backgroundView && watched == backgroundView->parentWidget() &&
        State().panel == this)
        PlaceBox();
    return KwPage::eventFilter(watched, event);
}

// Does the same for a modal page, where the box is still a child of the page itself.
void KwUIProgressPage::resizeEvent(QResizeEvent* event)
{
    KwPage::resizeEvent(event);
    if (State().panel == this && backgroundView && backgroundView->parentWidget() == this) PlaceBox();
}

// Gathers requests: however many arrive within 0.2 s, the box is placed once.
void KwUIProgressPage::ReLayout()
{
    OnMain(__FILE__, __LINE__, [] {
        ProgressState& st = State();
        if (st.relayoutScheduled) return;
        st.relayoutScheduled = true;
        MainLater(__FILE__, __LINE__, 0.2, [] {
            State().relayoutScheduled = false;
            PlaceBox();
        });
    });
}

// May be called from any thread and as often as wanted, since it touches atomics only and queues
// at most one task at a time.
void KwUIProgressPage::SetProgress(float progress)
{
    ProgressState& st = State();
    st.requestedProgress = progress;
    // Values arriving faster than the screen redraws are gathered: the task shows the latest one.
    if (st.progressScheduled.exchange(true)) return;
    MainLater(__FILE__, __LINE__, 1.0 / 60, [] {
        // The flag is cleared before the value is read. The other way round, a value stored
        // between the two steps would find a task still marked as waiting, queue none and never be
        // shown.
        State().progressScheduled = false;
        ApplyProgress(State().requestedProgress.load());
    });
}

// The value last shown, which can lag behind GetRequestedProgress() until the waiting task has
// run.
float KwUIProgressPage::GetProgress()
{
    return State().progress;
}

float KwUIProgressPage::GetRequestedProgress()
{
    return State().requestedProgress;
}

// Drops the value when there is no panel or nothing changed. A new panel starts at 0, so setting 0
// on it does not bring up the bar.
void KwUIProgressPage::ApplyProgress(float progress)
{
    ProgressState& st = State();
    if (!st.panel || progress == st.progress) return;
    st.progress = progress;
    UpdateProgressBarAndLabel();
    UpdateProgressTimeLabel();
    ReLayout();
}

void KwUIProgressPage::UpdateProgressBarAndLabel()
{
    ProgressState& st = State();
    KwUIProgressPage* panel = st.panel;
    if (!panel || !panel->progressBar) return;
    panel->progressBar->setValue(int(std::clamp(st.progress, 0.0f, 1.0f) * 1000));
    KwApp_ShowView(panel->progressBar, (st.flags & FLAG_BAR) ? 1 : 0, -1);
    if (!(st.flags & FLAG_PERCENT)) {
        panel->progressLabel->hide();
        return;
    }
    // The cast cuts off the fraction instead of rounding: 0.999 shows as 99%.
    panel->progressLabel->setText(QString::asprintf("%d%%", int(st.progress * 100)));
    KwApp_ShowView(panel->progressLabel, 1, -1);
}

// Gives minutes and seconds, with fractions cut off and no hours: 125.9 becomes 02:05 and 3725
// becomes 62:05. Negative, infinite and NaN values count as 0.
QString KwUIProgressPage::FormatDuration(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    // Keeps the cast below within the range of the integer.
    seconds = std::min(seconds, 3.0e9);
    const long long whole = (long long)seconds;
    return QString::asprintf("%02lld:%02lld", whole / 60, whole % 60);
}

// The estimate is the expected total time, not the time left: 30 s at a progress of 0.25 gives 30
// / 0.25 = 120, or 02:00. With both flags the format receives 00:30 and 02:00. A null string means
// there is nothing to show, and the caller hides the label.
QString KwUIProgressPage::MakeTimeLine(double elapsed, float progress, uint32_t flags, const QString& format)
{
    // Below 7.5 percent no estimate is given, as dividing by so small a fraction makes the result
    // jump about.
    const bool estimate = (flags & FLAG_ESTIMATE) && progress >= 0.075f;
    const bool showElapsed = (flags & FLAG_ELAPSED) != 0;
    if (!showElapsed && !estimate) return QString();
    const QString elapsedText = FormatDuration(elapsed);
    QString estimateText;
    if (estimate && progress > 1.1920929e-07f) estimateText = FormatDuration(elapsed / progress);
    if (showElapsed && !estimateText.isEmpty()) return KwStr(format, elapsedText, estimateText).GetQString();
    if (showElapsed) return elapsedText;
    return estimateText;
}

void KwUIProgressPage::UpdateProgressTimeLabel()
{
    ProgressState& st = State();
    KwUIProgressPage* panel = st.panel;
    if (!panel || !panel->progressTimeLabel) return;
    const QString line = MakeTimeLine(Now() - st.startTime, st.progress, st.flags, TimeFormat());
    if (line.isNull()) {
        panel->progressTimeLabel->hide();
        return;
    }
    panel->progressTimeLabel->setText(line);
    KwApp_ShowView(panel->progressTimeLabel, 1, -1);
}

// Brings up the button by presenting the panel anew with the same message and more flags.
// FLAG_CANCEL must be set beforehand, as ShowCancelButtonAfter() does.
void KwUIProgressPage::ShowCancelButton()
{
    OnMain(__FILE__, __LINE__, [] {
        ProgressState& st = State();
        if (!st.panel || st.dismissing || !(st.flags & FLAG_CANCEL)) return;
        // Saved because presenting restarts the clock, while the elapsed time should run on.
        const double start = st.startTime;
        PresentOnMain(st.message, st.flags | FLAG_CANCEL | FLAG_ELAPSED | FLAG_NO_ANIMATION);
        st.startTime = start;
        // So far ahead that the button is not brought up again, yet still a set time: kNoTime
        // would stop the tick that refreshes the time label.
        st.showCancelTime = Now() + 1.5768e9;
        KwUIProgressPage* panel = st.panel;
        if (!panel) return;
        QPushButton* button = panel->cancelButton;
        const QRectF frame = KwViewProps::Frame(button);
        KwApp_AnimateView(button, 0.2, 0, 1, 1, 1, float(frame.x()), float(frame.y() + 24), float(frame.x()),
                          float(frame.y()), nullptr);
        KwApp_AnimateView(panel->buttonSeparator, 0.25, 0, 1, 1, 1, -1, -1, -1, -1, nullptr);
        UpdateProgressTimeLabel();
        KwApp_AnimateView(panel->progressTimeLabel, 0.25, 0, 1, 1, 1, -1, -1, -1, -1, nullptr);
    });
}

void KwUIProgressPage::ShowCancelButtonAfter(double seconds)
{
    OnMain(__FILE__, __LINE__, [seconds] {
        ProgressState& st = State();
        st.flags |= FLAG_CANCEL;
        // Sets the moment only; the button itself appears when the tick reaches it. Here too -1
        // and KW_UNSET mean 60 s.
        st.showCancelTime = Now() + ((seconds == -1 || seconds == KW_UNSET) ? 60 : seconds);
        TickShowCancelButton();
    });
}

// Pausing keeps the time left and resuming counts it from the new moment: due at 160 and paused at
// 130 leaves 30, so resuming at 200 makes it due at 230.
void KwUIProgressPage::PauseShowCancelButton(bool pause)
{
    OnMain(__FILE__, __LINE__, [pause] {
        ProgressState& st = State();
        if (!(st.flags & FLAG_CANCEL)) return;
        if (pause) {
            st.timeTillCancel = st.showCancelTime == kNoTime ? 0 : st.showCancelTime - Now();
            st.showCancelTime = kNoTime;
        } else if (st.timeTillCancel > 0) {
            st.showCancelTime = Now() + (st.timeTillCancel == KW_UNSET ? 60 : st.timeTillCancel);
            st.timeTillCancel = 0;
            // The tick stops itself while no time is set, so it has to be started again.
            TickShowCancelButton();
        }
    });
}

// Checks whether the button is due, then queues itself again every 0.25 s. It ends when the panel
// goes, is being dismissed or has no time set.
void KwUIProgressPage::TickShowCancelButton()
{
    ProgressState& st = State();
    if (!st.panel || st.dismissing || st.showCancelTime == kNoTime) return;
    if (st.showCancelTime == 0 || Now() >= st.showCancelTime - 0.01) ShowCancelButton();
    // Several callers can start the tick; this keeps a single chain of tasks running.
    if (st.tickScheduled) return;
    st.tickScheduled = true;
    MainLater(__FILE__, __LINE__, 0.25, [] {
        ProgressState& s = State();
        // Cleared first, or the call at the end of this task could not queue the next one.
        s.tickScheduled = false;
        if (!s.panel) {
            s.showCancelTime = kNoTime;
            return;
        }
        if (!(s.flags & FLAG_CANCEL)) return;
        UpdateProgressTimeLabel();
        TickShowCancelButton();
    });
}

bool KwUIProgressPage::DidCancel()
{
    return State().didCancel;
}

// Acts like a press on the button when a panel is up. Without one it only sets the flag, and the
// handler does not run.
void KwUIProgressPage::RequestCancel()
{
    ProgressState& st = State();
    if (st.didCancel) return;
    if (!st.hasPanel) {
        st.didCancel = true;
        return;
    }
    OnMain(__FILE__, __LINE__, [] {
        ProgressState& s = State();
        // Looked at again because the panel may have gone between the request and this task.
        if (s.panel && !s.dismissing)
            s.panel->OnCancelButton();
        else
            s.didCancel = true;
    });
}

void KwUIProgressPage::ResetDidCancelFlag()
{
    State().didCancel = false;
}

void KwUIProgressPage::SetOnCancelHandler(void (*handler)())
{
    gProgressPageCancelHandler.Install(handler);
}

// Takes effect at the next Present(); a panel already up keeps its flags.
void KwUIProgressPage::SetDefaultAppearance(uint32_t flags)
{
    State().defaultFlags = flags;
}

uint32_t KwUIProgressPage::GetDefaultAppearance()
{
    return State().defaultFlags;
}

void KwUIProgressPage::SetStoryboardId(const QString& identifier)
{
    OnMain(__FILE__, __LINE__, [identifier] { State().storyboardId = identifier; });
}

void KwUIProgressPage::SetCancelButtonTitle(const QString& cancelStr, const QString& cancellingStr)
{
    OnMain(__FILE__, __LINE__, [cancelStr, cancellingStr] {
        ProgressState& st = State();
        // Loads the standard titles first. Otherwise the first later use would load them over the
        // ones set here. A null argument keeps the current title, while an empty one replaces it.
        CancelStr();
        if (!cancelStr.isNull()) st.cancelStr = cancelStr;
        if (!cancellingStr.isNull()) st.cancellingStr = cancellingStr;
        // OnCancelButton() disables the button, so its enabled state tells which of the two titles
        // it should carry.
        if (st.panel && st.panel->cancelButton)
            st.panel->cancelButton->setText(st.panel->cancelButton->isEnabled() ? st.cancelStr
                                                                                : st.cancellingStr);
    });
}

// Puts the text on the cancel button and disables it, so the user can no longer press it. Always
// queued, even from the main thread, so the change is not yet there on return.
void KwUIProgressPage::SetFinalizingMessage(const QString& text)
{
    MainLater(__FILE__, __LINE__, 0, [text] {
        ProgressState& st = State();
        if (!st.panel || !st.panel->cancelButton) return;
        st.panel->cancelButton->setText(text);
        KwApp_EnableView(st.panel->cancelButton, false, true);
    });
}

// The format is filled with the elapsed time first and the estimate second. A panel already up
// shows it at once.
void KwUIProgressPage::SetTimeFormatStr(const QString& format)
{
    OnMain(__FILE__, __LINE__, [format] {
        State().timeFormatStr = format;
        State().timeFormatSet = true;
        if (State().panel) UpdateProgressTimeLabel();
    });
}
