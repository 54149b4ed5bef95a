/*
 * Shows or hides a small icon button according to its state job. Update is the hub: it asks
 * stateJob, lays the button out and calls SlideHome when the answer differs from IsShown. SetIcon
 * and the size and home x setters end in it, and a tap reaches it after the spin and the tap job.
 * The shown state is interactive_ plus Qt's hidden flag: leaving clears interactive_ at once but
 * hides when the animation completes, so a return in between wins. InitDefaults must run before
 * use, since the constructor does not connect the press.
 */
#include "KwUILillIconButton.h"

#include "appkit/KwAppAnimation.h"
#include "appkit/KwAppSound.h"
#include "appkit/KwPage.h"
#include "appkit/KwPresentedPages.h"
#include "appkit/KwSkin.h"
#include "appkit/KwViewProps.h"
#include "appkit/KwViewState.h"
#include "appkit/KwViewTree.h"
#include "core/KwAppIcon.h"
#include "core/KwAsyncQueue.h"
#include "core/KwDefs.h"
#include "core/KwQtEdge.h"
#include "imaging/KwBitmap.h"
#include "imaging/KwImage.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractSlider>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <cmath>

namespace {

// Shared by all buttons and read at the end of InitDefaults, so a job set later does not reach
// buttons that are already initialised.
KwUILillIconButton::InitJob gCommonInitJob;

QImage NamedIcon(const char* name, double side)
{
    return KwApp_GetIcon(KwStr(name), side > 0 ? KwGSize{float(side), float(side)} : KwGSize{-1, -1});
}

// Controls that a small button must not sit inside.
bool IsInsideControl(const QWidget* view)
{
    // The walk starts at the parent, so a view that is itself a control does not count as inside
    // one. Subclasses of the listed types match too.
    for (const QMetaObject* type :
         {&QAbstractButton::staticMetaObject, &QAbstractSlider::staticMetaObject,
          &QAbstractSpinBox::staticMetaObject, &QComboBox::staticMetaObject, &QLineEdit::staticMetaObject}) {
        for (const QWidget* parent = view->parentWidget(); parent; parent = parent->parentWidget())
            if (parent->metaObject()->inherits(type)) return true;
    }
    return false;
}

bool IsControl(const QWidget* view)
{
    return qobject_cast<const QAbstractButton*>(view) || qobject_cast<const QAbstractSlider*>(view) ||
           qobject_cast<const QAbstractSpinBox*>(view) || qobject_cast<const QComboBox*>(view) ||
           qobject_cast<const QLineEdit*>(view);
}

// The image a plain view shows, in points; null when it shows none.
QSizeF ShownImageSize(QWidget* view, QImage* image)
{
    // A label's size comes from its pixels and their ratio: a 42 pixel pixmap with ratio 2 counts
    // as 21 points.
    if (auto* label = qobject_cast<QLabel*>(view)) {
        const QPixmap pixmap = label->pixmap();
        if (pixmap.isNull()) return {};
        if (image) *image = pixmap.toImage();
        return QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(view)) {
        // A button with text is not icon-only. For the others the requested icon size counts, not
        // the size of the pixmap the icon delivers.
        if (!button->text().isEmpty() || button->icon().isNull()) return {};
        if (image) *image = button->icon().pixmap(button->iconSize()).toImage();
        return QSizeF(button->iconSize());
    }
    return {};
}

bool IsWholeIn(double value, double low, double high)
{
    return value == std::floor(value) && value >= low && value <= high;
}

} // namespace

KwUILillIconButton::KwUILillIconButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

// The order decides who wins: defaults come first, initJob may change them, and a non-null icon
// replaces one set by initJob. Both jobs are then assigned even when empty, so a state or tap job
// stored by initJob does not survive. The closing update asks the state for the first time with
// everything in place.
KwUILillIconButton* KwUILillIconButton::New(const QImage& icon, InitJob initJob, StateJob stateJob,
                                            TapJob tapJob, QWidget* parent)
{
    auto* button = new KwUILillIconButton(parent);
    button->InitDefaults();
    if (initJob) initJob(button);
    if (!icon.isNull()) button->SetIcon(icon);
    button->stateJob = std::move(stateJob);
    button->tapJob = std::move(tapJob);
    button->UpdateWanted();
    return button;
}

KwUILillIconButton* KwUILillIconButton::NewClearButton(StateJob stateJob, TapJob tapJob, QWidget* parent)
{
    return New(NamedIcon("#\u233D", -1), nullptr, std::move(stateJob), std::move(tapJob), parent);
}

KwUILillIconButton* KwUILillIconButton::NewTrashButton(StateJob stateJob, TapJob tapJob, QWidget* parent)
{
    return New(NamedIcon("#\u267C", -1), nullptr, std::move(stateJob), std::move(tapJob), parent);
}

KwUILillIconButton* KwUILillIconButton::NewWarningButton(StateJob stateJob, TapJob tapJob, QWidget* parent)
{
    return New(NamedIcon("#\u26A0\uFE0F", -1), nullptr, std::move(stateJob), std::move(tapJob), parent);
}

KwUILillIconButton* KwUILillIconButton::NewExportButton(StateJob stateJob, TapJob tapJob, QWidget* parent)
{
    return New(NamedIcon("#\u2B06\uFE0E", -1), nullptr, std::move(stateJob), std::move(tapJob), parent);
}

void KwUILillIconButton::SetInitJob(InitJob job)
{
    gCommonInitJob = std::move(job);
}

void KwUILillIconButton::InitDefaults()
{
    // Hidden and not interactive means IsShown is false, so the first state answer of true starts
    // a slide in.
    hide();
    SetInteractive(false);
    setEnabled(true);
    // InitDefaults can run again on the same button, for example from Upgrade. Without the flag a
    // second connection would run OnTap twice for one press.
    if (!pressConnected_) {
        pressConnected_ = true;
        connect(this, &QAbstractButton::pressed, this,
                [this] { KwRunAtQtEdge("KwUILillIconButton::OnTap", [this] { OnTap(); }); });
    }
    edgeOffset = 0.05f;
    iconSize = 21;
    SetIconTint(QColor());
    extraSize = 21;
    tapSoundId = KwSoundCode("HAir");
    // Last, so that the common job can override the defaults above.
    if (gCommonInitJob) gCommonInitJob(this);
}

void KwUILillIconButton::SetIcon(const QImage& image)
{
    icon_ = image;
    update();
    UpdateWanted();
}

void KwUILillIconButton::SetAppIcon(const QString& name)
{
    const QImage image = KwApp_GetIcon(KwStr(name), KwGSize{-1, -1});
    // A null image leaves the current icon in place.
    if (!image.isNull()) SetIcon(image);
}

void KwUILillIconButton::SetBuiltInIcon(const char* name, bool monochrome, const QColor& tone)
{
    // The icon is requested at the same 21 points that the size is reset to. Unlike SetIcon, this
    // repaints without asking the state job.
    iconSize = 21;
    QImage image = NamedIcon(name, 21);
    if (monochrome && !image.isNull())
        image =
            KwBitmap::NewMonochromeImage(
                KwImage(image, image.devicePixelRatioF() > 0 ? float(image.devicePixelRatioF()) : 1), tone)
                .GetQImage();
    icon_ = image;
    update();
}

void KwUILillIconButton::SetClearIcon()
{
    SetBuiltInIcon("#\u233D", true, QColor());
}

void KwUILillIconButton::SetWarningIcon()
{
    SetBuiltInIcon("#\u26A0\uFE0F", true, QColor::fromRgbF(0, 0, 0.4f, 1));
}

void KwUILillIconButton::SetTrashIcon()
{
    SetBuiltInIcon("#\u267C", false, QColor());
}

void KwUILillIconButton::SetImportIcon()
{
    SetBuiltInIcon("#\u2B07\uFE0E", false, QColor());
}

void KwUILillIconButton::SetExportIcon()
{
    SetBuiltInIcon("#\u2B06\uFE0E", false, QColor());
}

void KwUILillIconButton::SetIconTint(const QColor& color)
{
    // The colour's alpha becomes the alpha of the whole view, and an invalid colour gives 0.
    // InitDefaults passes one, so a new button starts transparent.
    KwViewProps::SetAlpha(this, color.isValid() ? float(color.alphaF()) : 0);
    tint_ = color;
    update();
}

void KwUILillIconButton::SetIconSize(float size)
{
    iconSize = size;
    UpdateWanted();
}

void KwUILillIconButton::SetExtraSize(float size)
{
    extraSize = size;
    UpdateWanted();
}

void KwUILillIconButton::SetHomeX(float x)
{
    edgeOffset = x;
    UpdateWanted();
}

// Forces the button to a square of icon plus extra size around its present centre, with 0 standing
// for 21 in either part. With the defaults the side is 42, so a 30 by 30 frame at (10, 10) with
// centre (25, 25) becomes 42 by 42 at (4, 4).
void KwUILillIconButton::Layout()
{
    // Setting the frame can raise resizeEvent, which calls Layout again; the flag stops that
    // recursion.
    if (layingOut_) return;
    layingOut_ = true;
    const double side = (iconSize == 0 ? 21 : iconSize) + (extraSize == 0 ? 21 : extraSize);
    const QRectF frame = KwViewProps::Frame(this);
    if (std::abs(frame.width() - side) >= 1.1920929e-6 || std::abs(frame.height() - side) >= 1.1920929e-6) {
        const QPointF centre = frame.center();
        KwViewProps::SetFrame(this, QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side));
    }
    layingOut_ = false;
}

void KwUILillIconButton::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    Layout();
}

void KwUILillIconButton::paintEvent(QPaintEvent*)
{
    if (icon_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Half of the extra size goes to each side: 21 gives an inset of 10.5, which leaves a 21 point
    // box in a 42 point button.
    const double inset = (extraSize == 0 ? 21 : extraSize) / 2;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QSizeF size = QSizeF(icon_.size()) / std::max(1.0, icon_.devicePixelRatioF());
    // Fits the icon to the box in both directions, so small icons grow. A 40 by 20 icon in a 21
    // point box is drawn 21 by 10.5, centred.
    size.scale(box.size(), Qt::KeepAspectRatio);
    const QRectF target(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
    painter.drawImage(target, icon_);
}

void KwUILillIconButton::SetInteractive(bool on)
{
    interactive_ = on;
    // While the button is not interactive, mouse events go to whatever lies beneath it, even
    // though it may still be visible during a slide out.
    setAttribute(Qt::WA_TransparentForMouseEvents, !on);
}

void KwUILillIconButton::SetUpdateJob(StateJob job)
{
    stateJob = std::move(job);
    UpdateWanted();
}

void KwUILillIconButton::Update()
{
    if (!stateJob) return;
    KwPage* page = KwApp_GetParentPage(this);
    // The state job is not asked while the page is not up, so the button keeps its present state
    // until a later update.
    if (!page || !KwApp_IsPageUp(page)) return;
    const bool wanted = stateJob(this);
    // The layout comes before the slide because the slides take the button's width and y from its
    // frame.
    Layout();
    if (wanted != IsShown()) SlideHome(wanted);
}

// Updates now or after a delay; -1 and KW_UNSET count as 0. Other negative delays, or a page that
// is just appearing, first hide the button without animation and then update, so a wanted button
// slides in afresh.
void KwUILillIconButton::UpdateAfter(double seconds)
{
    struct Depth
    {
        explicit Depth(int& depth) : depth(depth) { ++depth; }
        ~Depth() { --depth; }
        int& depth;
    } depth(updateDepth_);
    // A state job that calls UpdateAfter again during a direct update ends here instead of
    // recursing. The count drops on every return, so it does not cover the delayed task.
    if (updateDepth_ > 1) return;
    double delay = (seconds == -1 || seconds == KW_UNSET) ? 0 : seconds;
    if (KwPage::IsAnyPageAppearing()) delay = -1;
    if (delay < 0) {
        hide();
        SetInteractive(false);
        Update();
        return;
    }
    if (delay == 0) {
        Update();
        return;
    }
    // The button or the page may be gone when the task runs. The update is dropped unless the page
    // that was on top at scheduling is still up and on top.
    const QPointer<KwUILillIconButton> guard(this);
    const QPointer<KwPage> top = KwApp_GetTopPage();
    _KwAsyncCreateTask("", __FILE__, __LINE__, "MAIN-QUEUE", delay, false, true, [guard, top] {
        if (guard && top && KwApp_IsPageUp(top) && KwApp_GetTopPage() == top) guard->Update();
    });
}

double KwUILillIconButton::GetAnimDuration(float nominal)
{
    // Runs at a quarter of the nominal time: 1.2 gives 0.3 s. Negative values give 0.
    return std::max(0.0f, nominal) * 0.25;
}

bool KwUILillIconButton::SnapHome(bool home)
{
    // Without animation: the slide is ended at once, in its end state.
    SlideHome(home);
    KwApp_CancelViewAnimation(this, nullptr);
    return home;
}

// Returns its argument, not whether anything moved. SetInteractive has to follow the slides:
// cleared beforehand, it would make SlideOut return early and leave the button on screen; set
// beforehand, it would make SlideIn take a button still sliding out for a shown one.
bool KwUILillIconButton::SlideHome(bool home)
{
    if (home)
        SlideIn();
    else
        SlideOut();
    SetInteractive(home);
    return home;
}

void KwUILillIconButton::SlideIn()
{
    if (IsShown()) return;
    // Read before show(), which changes it; the start position below depends on it.
    const bool wasHidden = isHidden();
    SetInteractive(true);
    KwApp_CancelViewAnimation(this, nullptr);
    const QRectF frame = KwViewProps::Frame(this);
    // A hidden button starts from where its frame is. One that is still visible, such as during a
    // slide out, starts left of the edge: 0.05 - 42 = -41.95 for a 42 point button.
    const float startX = wasHidden ? float(frame.x()) : float(edgeOffset - frame.width());
    show();
    animFinishTiming = 5;
    animTimingSet = true;
    const QPointer<KwUILillIconButton> guard(this);
    // The button may be deleted or sent away while it slides, so the completion checks both before
    // the spin, and the rings start only after the spin.
    KwApp_AnimateView(this, GetAnimDuration(0.65f), -1, 1, -1, -1, startX, float(frame.y()), edgeOffset,
                      float(frame.y()), [guard](QWidget*, bool) {
                          if (!guard || !guard->IsShown() || !guard->pulseWhenShown) return;
                          guard->Wink([guard] {
                              if (guard) guard->Ping();
                          });
                      });
}

void KwUILillIconButton::SlideOut()
{
    // A button already on its way out is not interactive, so a repeated call does not restart the
    // slide.
    if (!interactive_ || isHidden()) return;
    SetInteractive(false);
    KwApp_CancelViewAnimation(this, nullptr);
    const QRectF frame = KwViewProps::Frame(this);
    animStartTiming = 1;
    animTimingSet = true;
    const QPointer<KwUILillIconButton> guard(this);
    // SlideIn sets interactive_ again, so a completion that arrives after the button was called
    // back does not hide it.
    KwApp_AnimateView(this, GetAnimDuration(1.2f), -1, 0.4f, -1, -1, float(frame.x()), float(frame.y()),
                      float(edgeOffset - frame.width()), float(frame.y()), [guard](QWidget*, bool) {
                          if (guard && !guard->interactive_) guard->hide();
                      });
}

// Leaves without a target position, in 3.5 * 0.25 = 0.875 s, under the same completion rule as
// SlideOut. The state job is not consulted, so a later Update that gets true slides the button in
// again.
void KwUILillIconButton::FadeOut()
{
    if (!interactive_ || isHidden()) return;
    SetInteractive(false);
    KwApp_CancelViewAnimation(this, nullptr);
    animFinishTiming = 1;
    animTimingSet = true;
    const QPointer<KwUILillIconButton> guard(this);
    KwApp_AnimateView(this, GetAnimDuration(3.5f), -1, 0, -1, -1, -1, -1, -1, -1, [guard](QWidget*, bool) {
        if (guard && !guard->interactive_) guard->hide();
    });
}

// The block runs after the spin, and only if the spin finished and the view is still visible. On a
// hidden button it is dropped at once. OnTap hands its tap job through here, so a spin that is cut
// short also drops the tap job and the update after it.
void KwUILillIconButton::Wink(std::function<void()> block)
{
    if (isHidden()) return;
    KwApp_CancelViewAnimation(this, nullptr);
    KwApp_AnimateViewSpin(this, GetAnimDuration(1.4f), 'R', [block](QWidget* view, bool finished) {
        if (finished && block && KwApp_IsViewVisible(view)) block();
    });
}

void KwUILillIconButton::Ping()
{
    const QColor color = pulseColor.isValid() ? pulseColor : KwApp_GetSkinColor("#UI-TINT-COLOR", 1);
    KwApp_AnimateViewPulse(this, 4.5, 0x7FFFFFFF, color, 1.8f);
}

void KwUILillIconButton::SetPingColor(const QColor& color)
{
    // The fallback colour is looked up now and stored, while Ping looks it up at each start when
    // no colour was set.
    pulseColor = color.isValid() ? color : KwApp_GetSkinColor("#UI-TINT-COLOR", 1);
}

void KwUILillIconButton::OnTap()
{
    // Either unset value is replaced by the default sound, and the replacement is kept for later
    // taps.
    if (tapSoundId == KW_UNSET || tapSoundId == -1) tapSoundId = KwSoundCode("HAir");
    KwApp_PlaySound(tapSoundId, true);
    const QPointer<KwUILillIconButton> guard(this);
    Wink([guard] {
        if (!guard) return;
        if (guard->tapJob) guard->tapJob(guard);
        // The tap job may delete the button, hence the second check. The update comes after the
        // job so that the state job sees its result.
        if (guard) guard->Update();
    });
}

bool KwUILillIconButton::IsUpgradeable(QWidget* view)
{
    if (!view) return false;
    auto* icon = qobject_cast<KwUILillIconButton*>(view);
    // An icon button that has a state job is already in use and does not qualify.
    if (icon ? bool(icon->stateJob) : !(qobject_cast<QAbstractButton*>(view) || qobject_cast<QLabel*>(view)))
        return false;
    if (IsInsideControl(view)) return false;
    const double w = std::floor(view->width()), h = std::floor(view->height());
    // Sides may differ by 2 points: 30 by 32 passes, 30 by 33 does not.
    if (std::abs(w - h) > 2 || h < 12 || h > 64) return false;
    if (icon) return true;
    const QSizeF image = ShownImageSize(view, nullptr);
    return !image.isEmpty() && IsWholeIn(image.width(), 12, 128) && IsWholeIn(image.height(), 12, 128);
}

// An icon button is returned as it is when it has a state job, and is otherwise reset to its
// defaults. Other views are replaced, and null comes back when the view does not qualify or the
// replacement fails.
KwUILillIconButton* KwUILillIconButton::Upgrade(QWidget* view)
{
    if (auto* icon = qobject_cast<KwUILillIconButton*>(view)) {
        if (!icon->stateJob) icon->InitDefaults();
        return icon;
    }
    if (!IsUpgradeable(view)) return nullptr;
    // Hidden, enabled, image and frame are read before the replacement and put back afterwards,
    // because InitDefaults hides and enables the new button. An image label is not a control, so
    // it yields a disabled button.
    const bool hidden = view->isHidden();
    const bool enabled = IsControl(view) && view->isEnabled();
    QImage image;
    ShownImageSize(view, &image);
    const QRect frame = view->geometry();
    auto* button = KwApp_UpgradeView<KwUILillIconButton>(view, [&](KwUILillIconButton* made) {
        made->InitDefaults();
        made->icon_ = image;
    });
    if (!button) return nullptr;
    button->setGeometry(frame);
    // A visible result is still not interactive, so IsShown stays false until a slide in.
    button->setHidden(hidden);
    button->setEnabled(enabled);
    return button;
}

int KwUILillIconButton::UpgradeAll(QWidget* view)
{
    return KwApp_EachSubView(view, [view](QWidget* sub) {
        // The root view is not upgraded itself. After Upgrade the callback leaves without touching
        // sub again, as the view may have been replaced.
        if (sub != view && IsUpgradeable(sub)) {
            Upgrade(sub);
            return false;
        }
        return !IsControl(sub);
    });
}
