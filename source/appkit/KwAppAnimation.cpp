/*
 * Turns requests for effects (move, fade, spin, shake, pop, flash, pulse, zoom) into animations of
 * widgets through KwViewAnimation and of layers through KwLayerEffect. Callers set a start and a
 * finish level; ApplyUIViewAnimationCurve picks the best row of the timing table, notes the curve
 * in the innermost open transaction and resets the levels, so that a choice serves one animation.
 * Suspending and resuming nest by counters and switch view animations and layer actions together.
 * Widget and layer effects share argument rules, keys and keyframes. This state is plain unlocked
 * data, so its users must keep to one thread.
 */
#include "KwAppAnimation.h"

#include "KwAppLayers.h"
#include "KwLayerEffect.h"
#include "KwLayerView.h"
#include "KwViewAnimation.h"
#include "KwViewProps.h"
#include "core/KwAppColor.h"
#include "core/KwAsyncQueue.h"
#include "core/KwDefs.h"
#include "platform/KwShapeLayer.h"

#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLayout>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

// The pending levels for the next animation; 3 and 3 select the linear row. Lower levels mean a
// softer start or finish. The table has no level above 3, so 4 and 5 only add distance and decide
// which of the two is the greater.
int32_t animStartTiming = 3;
int32_t animFinishTiming = 3;
// True from a caller's choice of levels until the curve is taken. KwApp_AnimateViewZoomOpen looks
// at it so as not to overwrite that choice with its own levels.
bool animTimingSet = false;
// How many suspensions are open; animations come back on when it returns to 0.
int32_t animationsSuspended = 0;
// How many of the suspensions opened a transaction that a resume still has to close.
int32_t collectingAnimations = 0;

namespace {

bool gLayerActionsEnabled = true;

// The open transactions, innermost last, each with the timing curve chosen in it.
std::vector<std::optional<QEasingCurve>>& Transactions()
{
    static std::vector<std::optional<QEasingCurve>> transactions;
    return transactions;
}

std::optional<QEasingCurve> gLooseCurve; // chosen while no transaction is open

void BeginTransaction()
{
    Transactions().emplace_back();
}

// Every BeginTransaction needs one commit. Closing the last one also drops the loose curve, so a
// curve chosen outside any transaction does not reach animations made much later.
void CommitTransaction()
{
    if (!Transactions().empty()) Transactions().pop_back();
    if (Transactions().empty()) gLooseCurve.reset();
}

// The curve of the animations made now: the innermost chosen one, else linear.
QEasingCurve CurrentCurve()
{
    const auto& open = Transactions();
    // An open transaction without a curve of its own is passed over, so an inner one inherits what
    // the outer one chose.
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        if (*it) return **it;
    }
    return gLooseCurve ? *gLooseCurve : QEasingCurve(QEasingCurve::Linear);
}

// -1 is a marker just like KW_UNSET, so an argument that is exactly -1 takes the default: a fade
// to -1 keeps the current alpha, and a duration of -1 is the effect's standard one.
bool KwIsDefaultArg(float value)
{
    return value == -1 || value == float(KW_UNSET);
}

QEasingCurve Bezier(double x1, double y1, double x2, double y2)
{
    // The segment starts at (0, 0), where Qt begins every easing curve, and has to end at (1, 1)
    // so that the animation arrives at its final value.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

// The levels the row stands for, and the two control points of its curve as x1, y1, x2, y2.
struct TimingRow
{
    int start;
    int finish;
    double points[4];
};

// The timing table; rows 1 to 4 are the standard linear, ease-in, ease-out and ease-in-ease-out curves.
constexpr TimingRow kTimingRows[] = {
    {3, 3, {0, 0, 1, 1}},         {2, 3, {0.42, 0, 1, 1}},       {3, 2, {0, 0, 0.58, 1}},
    {2, 2, {0.42, 0, 0.58, 1}},   {1, 3, {0.67, 0, 0.84, 0.54}}, {3, 1, {0.16, 0.46, 0.33, 1.0}},
    {1, 1, {0.65, 0, 0.35, 1.0}},
};

// Sets the switch without counting, so the last call wins. An effect that turns animations on
// inside a suspension leaves them on for what follows, although animationsSuspended is still above
// 0.
void EnableBoth(bool on)
{
    gLayerActionsEnabled = on;
    KwViewAnimation::SetEnabled(on);
}

// The work can outlive the caller's stack frame, so it has to own what it captures: views as
// QPointer, the rest by value.
void RunOnMainQueue(const char* name, std::function<void()> work)
{
    _KwAsyncCreateTask(name, __FILE__, __LINE__, "MAIN-QUEUE", 0, false, false, std::move(work));
}

// The view that animates in place of the view: its rounded-shadow wrapper when it has one.
QWidget* AnimationTarget(QWidget* view)
{
    // Animating only the inner view would leave the wrapper, and the shadow with it, where it was.
    // A null view comes back as null.
    QWidget* parent = view ? view->parentWidget() : nullptr;
    return parent && KwViewProps::Tag(parent) == KW_SHADOW_WRAPPER_TAG ? parent : view;
}

// The guarded pointer hands the callback null, not a dangling view, when the view was destroyed
// during the animation.
KwViewAnimation::Completion ViewCompletion(QWidget* view, const KwAnimCompletion& completion)
{
    if (!completion) return nullptr;
    QPointer<QWidget> target(view);
    return [target, completion](bool finished) { completion(target.data(), finished); };
}

// Starts an effect's animation of one track with a delegate.
void StartEffect(QWidget* view, const char* key, double seconds, const QEasingCurve& curve,
                 std::function<void(QWidget*, double progress, double elapsed)> step,
                 std::function<void(QWidget*)> finish, const std::shared_ptr<KwAppAnimDelegate>& delegate,
                 int loops = 1, bool replaces = true)
{
    auto* animation = new KwViewAnimation(seconds, curve);
    animation->SetLoops(loops);
    QPointer<QWidget> target(view);
    KwViewAnimation::Track track;
    track.view = view;
    track.key = key;
    // A pulse passes false, because its three rings run at the same time on one view under one key
    // and must not push each other out.
    track.replaces = replaces;
    track.step = [target, step](double progress, double elapsed) {
        if (target) step(target, progress, elapsed);
    };
    track.finish = [target, finish] {
        if (target && finish) finish(target);
    };
    animation->AddTrack(std::move(track));
    if (delegate) {
        // The lambda holds the shared pointer, which keeps the delegate alive until the animation
        // has reported its end.
        animation->SetCompletion([delegate](bool finished) { delegate->AnimationDidStop(finished); });
        // Comes before Start, so the delegate has noted whether a control was enabled before an
        // end can be reported to it.
        delegate->AnimationDidStart();
    }
    animation->Start();
}

// Linear interpolation through values at key times (fractions of the animation); the last value holds
// after the last key time.
double KeyframeValue(const std::vector<double>& values, const std::vector<double>& times, double t)
{
    // The times must ascend and match the values in number. For the values 0.4, 1.09, 0.84, 1.0 at
    // the times 0, 1/3, 2/3, 1, a progress of 0.5 lies halfway between the second and the third
    // and gives 0.965.
    if (values.empty()) return 0;
    if (t <= times.front()) return values.front();
    for (size_t i = 1; i < values.size(); i++) {
        if (t <= times[i]) {
            const double span = times[i] - times[i - 1];
            const double f = span > 0 ? (t - times[i - 1]) / span : 1;
            return values[i - 1] + (values[i] - values[i - 1]) * f;
        }
    }
    return values.back();
}

// Four values get the times 0, 1/3, 2/3 and 1. A single value gets 0, which avoids dividing by a
// count of zero steps.
std::vector<double> EvenTimes(size_t count)
{
    std::vector<double> times;
    for (size_t i = 0; i < count; i++) times.push_back(count > 1 ? double(i) / double(count - 1) : 0);
    return times;
}

// One ring of a pulse: a circle drawn at a scale and opacity about the container's centre.
class PulseRing : public QWidget
{
public:
    PulseRing(QWidget* container, const QColor& color, double radius)
        : QWidget(container), color(color), radius(radius)
    {
        // Lets clicks through to whatever lies under the ring.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Taken once: a ring does not follow a later resize of its container, so the container
        // needs its final geometry before rings are made.
        setGeometry(container->rect());
    }
    void SetPhase(double newScale, double newOpacity)
    {
        scale = newScale;
        opacity = newOpacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Scale and opacity both start at 0, so a new ring stays invisible until the first
        // SetPhase.
        if (opacity <= 0 || scale <= 0) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(opacity);
        painter.setPen(QPen(color, 3));
        painter.setBrush(Qt::NoBrush);
        const QPointF centre = QRectF(rect()).center();
        // The scale is applied to the radius and not to the painter, so the line keeps its width
        // of 3 while the ring grows.
        painter.drawEllipse(centre, radius * scale, radius * scale);
    }

private:
    QColor color;
    double radius;
    double scale = 0;
    double opacity = 0;
};

// The dynamic property in which a view remembers its ring container, so that the next pulse uses
// the same one again.
constexpr char kPingRingProperty[] = "kwPingRing";

// The spin of an axis letter: its key, angle (with the letter's direction) and axis ('x', 'y', 'z'), and
// its duration (not given: 0.5 s; negative: that long, backwards); false for a letter outside the table.
bool SpinOf(char axis, double* duration, const char** key, double* angle, char* turn)
{
    // The cast is needed because toupper is undefined for a negative char.
    const char letter = char(std::toupper(static_cast<unsigned char>(axis)));
    switch (letter) {
    case 'D':
    case 'U':
    case 'V':
    case 'X':
        *key = KW_ANIM_SPIN_X;
        *angle = 3.99 * std::numbers::pi * (letter == 'D' ? -1 : 1);
        *turn = 'x';
        break;
    case 'B':
    case 'F':
    case 'H':
    case 'Z':
        *key = KW_ANIM_SPIN_Z;
        *angle = 0.99 * std::numbers::pi * (letter == 'B' ? -1 : 1);
        *turn = 'z';
        break;
    case 'L':
    case 'R':
    case 'Y':
        *key = KW_ANIM_SPIN_Y;
        *angle = 1.99 * std::numbers::pi * (letter == 'L' ? -1 : 1);
        *turn = 'y';
        break;
    default: return false;
    }
    // The marker is tested before the sign. A duration of -2 becomes 2 s with the angle reversed,
    // whereas -1 counts as not given and runs 0.5 s forwards.
    if (KwIsDefaultArg(*duration)) *duration = 0.5;
    if (*duration < 0) {
        *duration = -*duration;
        *angle = -*angle;
    }
    return true;
}

// The shake of a direction letter: across (H, X) or up and down (V, Y), with its key and duration (not
// given: 0.55 s); false for other letters.
bool ShakeOf(char direction, bool* across, const char** key, double* duration)
{
    const char letter = char(std::toupper(static_cast<unsigned char>(direction)));
    if (letter == 'H' || letter == 'X')
        *across = true;
    else if (letter == 'V' || letter == 'Y')
        *across = false;
    else
        return false;
    *key = *across ? KW_ANIM_SHAKE_HOR : KW_ANIM_SHAKE_VER;
    if (KwIsDefaultArg(*duration)) *duration = 0.55;
    return true;
}

// The pulse's arguments made usable: a nil colour is the blue tint, a negative count endless, the scale
// at least 0.1 (not given: 1), the duration not given 3 s.
void PulseArgs(QColor* color, int32_t* count, float* scale, double* duration)
{
    if (!color->isValid()) *color = KwApp_GetBlueTintColor();
    if (*count == KW_UNSET_INT || *count < 0) *count = INT32_MAX;
    // The default is filled in before the lower limit is applied; the other way round, the marker
    // -1 would be raised to 0.1 and taken for a real scale.
    if (KwIsDefaultArg(*scale)) *scale = 1.0f;
    *scale = std::max(*scale, 0.1f);
    if (KwIsDefaultArg(*duration)) *duration = 3.0;
}

// The shake's offset at a progress: 0, 9, -9, 9, 0 points at the key times 0, d/6, d/2, 5d/6 and d (the
// duration's own fractions).
double ShakeOffset(double duration, double progress)
{
    // With the standard 0.55 s the key times are about 0.09, 0.28, 0.46 and 0.55 of the progress,
    // so the view swings during the first 55% and rests at 0 for the remainder. At 0.3 s the swing
    // is over after 30%.
    const double d = duration;
    static const std::vector<double> values{0, 9, -9, 9, 0};
    return KeyframeValue(values, {0, d / 6, d / 2, 5 * d / 6, d}, progress);
}

// The bounce steps of both pop effects keep a reference to these lists while they run, so the
// lists must stay in static storage; a local copy would be gone by the first step.
const std::vector<double> kPopIn{0.4, 1.09, 0.84, 1.0};
const std::vector<double> kPopOut{1.0, 0.8, 1.1, 0.3};

double PopScale(const std::vector<double>& values, double progress)
{
    return KeyframeValue(values, EvenTimes(values.size()), progress);
}

} // namespace

// Each row starts from 100 when its start and finish compare the same way as those asked for, and
// loses 8 per finish level and 6 per start level of distance. For 5 and 1, row 6 (3, 1) scores 100
// - 0 - 12 = 88 and beats row 3 (3, 2) with 100 - 8 - 12 = 80. 0 means that no row fits.
int KwApp_ChooseTimingRow(int32_t start, int32_t finish)
{
    int best = 0;
    int bestScore = 0;
    for (int row = 1; row <= int(std::size(kTimingRows)); row++) {
        const TimingRow& r = kTimingRows[row - 1];
        const int bonus = ((r.start > r.finish) == (start > finish)) ? 100 : 0;
        // Worked out in 64 bits, so that extreme levels cannot overflow. A score that becomes the
        // best lies between 1 and 100 and fits an int again.
        const long long score = bonus - 8LL * std::llabs(static_cast<long long>(finish) - r.finish) -
                                6LL * std::llabs(static_cast<long long>(start) - r.start);
        // A tie keeps the earlier row, so the order of the table matters.
        if (score > bestScore) {
            bestScore = int(score);
            best = row;
        }
    }
    return best;
}

QEasingCurve KwApp_GetTimingCurve(int row)
{
    // Row 0 means that none was chosen, and row 1 is the straight line, so both use Qt's own
    // linear curve. The test also keeps the index below inside the table.
    if (row <= 1 || row > int(std::size(kTimingRows))) return QEasingCurve(QEasingCurve::Linear);
    const TimingRow& r = kTimingRows[row - 1];
    return Bezier(r.points[0], r.points[1], r.points[2], r.points[3]);
}

// Using the levels consumes them: they go back to 3 and 3, and a second call without a new choice
// gives linear. The curve replaces one already noted in the innermost transaction; with none open
// it waits in gLooseCurve for CurrentCurve.
QEasingCurve ApplyUIViewAnimationCurve()
{
    // Levels for which no row scores above 0 (none of 1 to 5) run linear.
    const QEasingCurve curve = KwApp_GetTimingCurve(KwApp_ChooseTimingRow(animStartTiming, animFinishTiming));
    if (Transactions().empty())
        gLooseCurve = curve;
    else
        Transactions().back() = curve;
    animStartTiming = 3;
    animFinishTiming = 3;
    animTimingSet = false;
    return curve;
}

void KwApp_EnableUIAnimations()
{
    EnableBoth(true);
}

void KwApp_DisableUIAnimations()
{
    EnableBoth(false);
}

bool KwApp_AreLayerActionsEnabled()
{
    return gLayerActionsEnabled;
}

void KwApp_SuspendUIAnimations(bool collect)
{
    // The lower limit repairs a negative counter, so the first suspension always counts as 1.
    animationsSuspended = std::max(animationsSuspended, 0) + 1;
    if (collect) {
        collectingAnimations = std::max(collectingAnimations, 0) + 1;
        // Gives the suspended work a curve scope of its own, which KwApp_ResumeUIAnimations closes
        // again.
        BeginTransaction();
    }
    EnableBoth(false);
}

// Animations come on again only when the outermost suspension ends. A surplus call leaves the
// counters at 0 and closes no transaction, but it does switch animations on.
void KwApp_ResumeUIAnimations(bool flush)
{
    animationsSuspended = std::max(animationsSuspended, 1) - 1;
    if (animationsSuspended == 0) EnableBoth(true);
    if (collectingAnimations > 0) {
        collectingAnimations--;
        CommitTransaction();
        if (flush) KwApp_FlushUIAnimations();
    }
}

void KwApp_SuspendUIAnimations(const std::function<void()>& block)
{
    KwApp_SuspendUIAnimations(true);
    try {
        if (block) block();
    } catch (...) {
        // Without this an exception from the block would leave the counters raised, and with them
        // the animations off and the transaction open.
        KwApp_ResumeUIAnimations(false);
        throw;
    }
    KwApp_ResumeUIAnimations(false);
}

void KwApp_FlushUIAnimations()
{
    // Widgets exist only under a QApplication, so a program with a plainer application object has
    // nothing to redraw.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // update() only schedules the painting, which happens when control returns to the event
        // loop.
        if (window->isVisible()) window->update();
    }
}

namespace {

// The layer trees that belong to a view and the views inside it: the layers of layer views, and the
// views' own layers where they have one.
std::vector<KwLayer*> LayerTreesOf(const QWidget* view)
{
    // The result holds plain pointers and keeps no layer alive, so it is meant for immediate use.
    std::vector<KwLayer*> trees;
    QList<QWidget*> views = view->findChildren<QWidget*>();
    // findChildren searches below the view but leaves out the view itself.
    views.prepend(const_cast<QWidget*>(view));
    for (QWidget* v : views) {
        if (const auto* host = qobject_cast<const KwLayerView*>(v))
            trees.push_back(host->GetRootLayer().get());
        // Looks for the layer object first, so KwApp_GetViewLayer is asked only for views that
        // have one.
        if (v->findChild<QObject*>(QStringLiteral("KwViewLayer"), Qt::FindDirectChildrenOnly))
            trees.push_back(KwApp_GetViewLayer(v).get());
    }
    return trees;
}

} // namespace

// Looks at the view's own animations first and then at its layers, so an effect counts whichever
// of the two runs it.
bool KwApp_DoesViewAnimate(const QWidget* view, const char* key)
{
    if (!view) return false;
    if (KwViewAnimation::DoesViewAnimate(view, key)) return true;
    for (const KwLayer* tree : LayerTreesOf(view)) {
        if (KwApp_DoesLayerAnimate(tree, key)) return true;
    }
    return false;
}

void KwApp_CancelViewAnimation(QWidget* view, const char* key)
{
    if (!view) return;
    KwViewAnimation::Cancel(view, key);
    for (KwLayer* tree : LayerTreesOf(view)) KwApp_CancelLayerAnimation(tree, key);
}

// A null key asks for any animation at all. The search goes down through the sublayers and stops
// at the first match.
bool KwApp_DoesLayerAnimate(const KwLayer* layer, const char* key)
{
    if (!layer) return false;
    const QStringList keys = layer->GetAnimationKeys();
    if (key ? keys.contains(QString::fromUtf8(key)) : !keys.isEmpty()) return true;
    for (const KwLayerRef& sublayer : layer->GetSublayers()) {
        if (KwApp_DoesLayerAnimate(sublayer.get(), key)) return true;
    }
    return false;
}

void KwApp_CancelLayerAnimation(KwLayer* layer, const char* key)
{
    if (!layer) return;
    // Copied, because removing an animation can run callbacks that change the list of sublayers
    // under the loop.
    const std::vector<KwLayerRef> sublayers = layer->GetSublayers();
    for (const KwLayerRef& sublayer : sublayers) KwApp_CancelLayerAnimation(sublayer.get(), key);
    if (key)
        layer->RemoveAnimation(QString::fromUtf8(key));
    else
        layer->RemoveAllAnimations();
}

// The block runs twice: with false to make the changes that are to be animated, and with true once
// they are done. Animations are switched on here and stay on afterwards.
void KwApp_PlayUIAnimation(double duration, const std::function<void(bool finished)>& block)
{
    BeginTransaction();
    EnableBoth(true);
    const QEasingCurve curve = ApplyUIViewAnimationCurve();
    if (duration != 0) {
        // The changes use the block by reference, which relies on Animate running them before it
        // returns. The completion runs later and therefore holds a copy.
        KwViewAnimation::Animate(
            duration, curve,
            [&block] {
                if (block) block(false);
            },
            [block](bool) {
                if (block) block(true);
            });
    } else {
        // With a duration of 0 view animations are off while the changes are made, so they take
        // effect at once. The switch is put back before the block hears of the end, so what it
        // starts then can animate.
        const bool wasEnabled = KwViewAnimation::IsEnabled();
        KwViewAnimation::SetEnabled(false);
        if (block) block(false);
        KwViewAnimation::SetEnabled(wasEnabled);
        if (block) block(true);
    }
    CommitTransaction();
}

// Works in two parts. The caller's part fills missing arguments from the view's present state and
// applies the start values at once, so that no frame shows the view elsewhere; the main-queue part
// then animates to the end values. When the view has a shadow wrapper, it is the wrapper that is
// read, moved and handed to the completion.
void KwApp_AnimateView(QWidget* view, double duration, float fromAlpha, float toAlpha, float fromScale,
                       float toScale, float fromX, float fromY, float toX, float toY,
                       const KwAnimCompletion& completion)
{
    QWidget* target = AnimationTarget(view);
    if (KwIsDefaultArg(duration)) duration = 0.25;
    const float alpha = target ? KwViewProps::Alpha(target) : 0;
    const float scale = target ? KwViewProps::Scale(target) : 0;
    const QRectF frame = target ? KwViewProps::Frame(target) : QRectF();
    if (KwIsDefaultArg(fromAlpha)) fromAlpha = alpha;
    if (KwIsDefaultArg(toAlpha)) toAlpha = alpha;
    if (KwIsDefaultArg(fromScale)) fromScale = scale;
    if (KwIsDefaultArg(toScale)) toScale = scale;
    if (KwIsDefaultArg(fromX)) fromX = float(frame.x());
    if (KwIsDefaultArg(fromY)) fromY = float(frame.y());
    if (KwIsDefaultArg(toX)) toX = float(frame.x());
    if (KwIsDefaultArg(toY)) toY = float(frame.y());
    const bool alphaChanges = fromAlpha != toAlpha;
    const bool scaleChanges = fromScale != toScale;
    const bool moves = fromX != toX || fromY != toY;

    // With a duration of 0 or less the start values are skipped, so the view does not jump to them
    // first.
    if (duration > 0 && target) {
        if (alphaChanges) KwViewProps::ApplyAlpha(target, fromAlpha);
        if (scaleChanges) KwViewProps::ApplyScale(target, fromScale);
        if (moves) KwViewProps::ApplyFrame(target, QRectF(fromX, fromY, frame.width(), frame.height()));
    }
    QPointer<QWidget> kept(target);
    // Tells a view that was null from the beginning, whose work still goes on to Animate with the
    // completion, from one destroyed before the work ran, which ends without the completion being
    // called.
    const bool hadTarget = target != nullptr;
    RunOnMainQueue("KwApp_AnimateView", [=] {
        QWidget* view = kept.data();
        if (hadTarget && !view) return;
        EnableBoth(true);
        BeginTransaction();
        // The levels are read here and not in the caller's part, so what a caller set has to stand
        // until this work runs.
        const QEasingCurve curve = ApplyUIViewAnimationCurve();
        // Carries out a pending layout before the animation begins; left for later, it could move
        // the view in the middle of it.
        if (view && view->parentWidget() && view->parentWidget()->layout())
            view->parentWidget()->layout()->activate();
        KwViewAnimation::Animate(
            duration, curve,
            [&] {
                if (!view) return;
                KwViewProps::SetAlpha(view, toAlpha);
                // The size was read in the caller's part, so the frame is written only for a real
                // move; otherwise it would undo a size the layout has given the view since.
                if (moves) KwViewProps::SetFrame(view, QRectF(toX, toY, frame.width(), frame.height()));
                if (scaleChanges) KwViewProps::SetScale(view, toScale);
            },
            ViewCompletion(view, completion));
        CommitTransaction();
    });
}

// Differs from the overload with coordinates: it takes the view itself, not its wrapper, applies
// the start values whatever the duration, and always sets the end frame.
void KwApp_AnimateView(QWidget* view, double duration, float fromAlpha, float toAlpha, float fromScale,
                       float toScale, const KwGRect& fromFrame, const KwGRect& toFrame,
                       const KwAnimCompletion& completion)
{
    const float scale = view ? KwViewProps::Scale(view) : 0;
    if (KwIsDefaultArg(fromScale)) fromScale = scale;
    if (KwIsDefaultArg(toScale)) toScale = scale;
    const bool scaleChanges = fromScale != toScale;
    if (scaleChanges) KwViewProps::ApplyScale(view, fromScale);
    if (KwIsDefaultArg(duration)) duration = 0.25;
    const float alpha = view ? KwViewProps::Alpha(view) : 0;
    if (KwIsDefaultArg(fromAlpha)) fromAlpha = alpha;
    if (KwIsDefaultArg(toAlpha)) toAlpha = alpha;
    KwViewProps::ApplyAlpha(view, fromAlpha);
    KwViewProps::ApplyFrame(view, QRectF(fromFrame));
    QPointer<QWidget> kept(view);
    const bool hadView = view != nullptr;
    const QRectF endFrame(toFrame);
    RunOnMainQueue("KwApp_AnimateView", [=] {
        QWidget* view = kept.data();
        if (hadView && !view) return;
        EnableBoth(true);
        BeginTransaction();
        const QEasingCurve curve = ApplyUIViewAnimationCurve();
        KwViewAnimation::Animate(
            duration, curve,
            [&] {
                if (!view) return;
                KwViewProps::SetAlpha(view, toAlpha);
                KwViewProps::SetFrame(view, endFrame);
                if (scaleChanges) KwViewProps::SetScale(view, toScale);
            },
            ViewCompletion(view, completion));
        CommitTransaction();
    });
}

// When sliding in, the present frame is the place to land on, so the view must be at its resting
// place before the call. Sliding out leaves it 1.55 heights higher: a view 40 high at y 100 ends
// at 38.
void KwApp_AnimateViewFromAbove(QWidget* view, double duration, bool in, const KwAnimCompletion& completion)
{
    gLayerActionsEnabled = true;
    const QRectF frame = KwViewProps::Frame(view);
    const float y0 = float(frame.y());
    const float h = 1.55f * float(frame.height());
    const float unset = float(KW_UNSET);
    if (in) {
        // Levels 5 and 1 select row 6 with a score of 88, a quick start with a long soft landing.
        animStartTiming = 5;
        animFinishTiming = 1;
        animTimingSet = true;
        KwApp_AnimateView(view, duration, 0.7f, 1.0f, unset, unset, unset, y0 - h, unset, y0, completion);
    } else {
        // Levels 1 and 5 select row 5 with a score of 84, a slow start that leaves at speed.
        animStartTiming = 1;
        animFinishTiming = 5;
        animTimingSet = true;
        KwApp_AnimateView(view, duration, 1.0f, 0.7f, unset, unset, unset, y0, unset, y0 - h, completion);
    }
}

// The alpha picks the direction. A value other than 0 slides in to x -4, and 0 slides out to the
// left. When it is not given, the view's own alpha decides: a visible view slides in to x -3.5 and
// a transparent one goes out.
void KwApp_AnimateViewFromLeft(QWidget* view, double duration, float alpha,
                               const KwAnimCompletion& completion)
{
    const float unset = float(KW_UNSET);
    const QRectF frame = KwViewProps::Frame(view);
    const float viewAlpha = KwViewProps::Alpha(view);
    if (!KwIsDefaultArg(alpha) && alpha != 0) {
        float x1 = float(frame.x());
        if (view && (viewAlpha == 0 || view->isHidden())) {
            view->setHidden(false);
            // A hidden or transparent view starts beyond the left edge: one 200 wide starts at
            // -220. A view already showing moves from where it is.
            x1 = -1.1f * float(frame.width());
        }
        // The view is already in place with this alpha, so nothing is started and the completion
        // is not called.
        if (viewAlpha == alpha && x1 == -4) return;
        animStartTiming = 5;
        animFinishTiming = 1;
        animTimingSet = true;
        KwApp_AnimateView(view, duration, 0.43f * alpha, alpha, unset, unset, x1, unset, -4, unset,
                          completion);
    } else if (!KwIsDefaultArg(alpha)) {
        animStartTiming = 1;
        animFinishTiming = 5;
        animTimingSet = true;
        KwApp_AnimateView(view, duration, unset, 0, unset, unset, unset, unset, -1.1f * float(frame.width()),
                          unset, completion);
    } else if (viewAlpha != 0) {
        // The start level stays at 3, so 3 and 2 match row 3 exactly, the ease-out curve.
        animFinishTiming = 2;
        animTimingSet = true;
        KwApp_AnimateView(view, duration, 0, viewAlpha, unset, unset, -1.1f * float(frame.width()), unset,
                          -3.5f, unset, completion);
    } else {
        // The finish level stays at 3, so 2 and 3 match row 2 exactly, the ease-in curve.
        animStartTiming = 2;
        animTimingSet = true;
        KwApp_AnimateView(view, duration, 0, 0, unset, unset, -3.5f, unset, -1.1f * float(frame.width()),
                          unset, completion);
    }
}

void KwApp_AnimateViewFromRight(QWidget* view, double duration, float alpha,
                                const KwAnimCompletion& completion)
{
    const float unset = float(KW_UNSET);
    QWidget* superview = view ? view->parentWidget() : nullptr;
    // The width comes from the parent's parent when there is one, else from the parent.
    QWidget* container = superview && superview->parentWidget() ? superview->parentWidget() : superview;
    const float W = container ? float(KwViewProps::Frame(container).width()) : 0;
    const float w = float(KwViewProps::Frame(view).width());
    const float a = KwIsDefaultArg(alpha) ? KwViewProps::Alpha(view) : alpha;
    // The margin to the right edge is a tenth of the view's width, at most 5: in a container 1000
    // wide a view of 200 rests at 795, and one of 30 keeps a margin of 3.
    const float inside = W - w - std::min(0.1f * w, 5.0f);
    if (a != 0) {
        animFinishTiming = 2;
        animTimingSet = true;
        KwApp_AnimateView(view, duration, 0, a, unset, unset, W, unset, inside, unset, completion);
    } else {
        animStartTiming = 2;
        animTimingSet = true;
        KwApp_AnimateView(view, duration, 0, 0, unset, unset, inside, unset, W, unset, completion);
    }
}

// Unlike KwApp_AnimateView this works at once in the caller, without the main queue, and fades
// from whatever alpha the view has now.
void KwApp_AnimateViewFadeTo(QWidget* view, double duration, float alpha, const KwAnimCompletion& completion)
{
    EnableBoth(true);
    BeginTransaction();
    const QEasingCurve curve = ApplyUIViewAnimationCurve();
    if (KwIsDefaultArg(duration)) duration = 0.25;
    KwViewAnimation::Animate(
        duration, curve, [view, alpha] { KwViewProps::SetAlpha(view, alpha); },
        ViewCompletion(view, completion));
    CommitTransaction();
}

void KwApp_AnimateViewSpin(QWidget* view, double duration, char axis, const KwAnimCompletion& completion)
{
    const char* key = nullptr;
    double angle = 0;
    char turn = 0;
    // An unknown letter leaves before anything is touched: the pending levels stay for the next
    // animation, and the completion is not called.
    if (!SpinOf(axis, &duration, &key, &angle, &turn)) return;
    // The suspension is used for its transaction, which holds the curve chosen next and ends with
    // the resume below.
    KwApp_SuspendUIAnimations(true);
    const QEasingCurve curve = ApplyUIViewAnimationCurve();
    KwApp_CancelViewAnimation(view, key);
    if (view) {
        auto delegate = KwAppAnimDelegate::New(view, completion);
        // A widget cannot turn: the turn shows as the view's width (about the y axis), height (about the
        // x axis) or both (in the plane) following the cosine of the angle, about its centre.
        StartEffect(
            view, key, duration, curve,
            [angle, turn](QWidget* v, double progress, double) {
                // The absolute value lets the size grow again once the turn passes a right angle.
                // The angles 3.99, 1.99 and 0.99 pi all end at a factor of about 0.9995, so the
                // finishing step back to 1 cannot be seen.
                const float c = float(std::fabs(std::cos(angle * progress)));
                KwViewProps::ApplyEffect(v, 0, 0, turn == 'x' ? 1 : c, turn == 'y' ? 1 : c);
            },
            [](QWidget* v) { KwViewProps::ApplyEffect(v, 0, 0, 1, 1); }, delegate);
    }
    KwApp_ResumeUIAnimations(false);
}

void KwApp_AnimateViewShake(QWidget* view, double duration, char direction,
                            const KwAnimCompletion& completion)
{
    bool across = true;
    const char* key = nullptr;
    if (!ShakeOf(direction, &across, &key, &duration)) return;
    // Ends a shake already running under this key before the new one starts.
    KwApp_CancelViewAnimation(view, key);
    EnableBoth(true);
    BeginTransaction();
    const QEasingCurve curve = ApplyUIViewAnimationCurve();
    if (view) {
        StartEffect(
            view, key, duration, curve,
            [duration, across](QWidget* v, double progress, double) {
                const float offset = float(ShakeOffset(duration, progress));
                // The offset goes through ApplyEffect and not into the frame, so the finishing
                // step can clear it without knowing where the view was.
                KwViewProps::ApplyEffect(v, across ? offset : 0, across ? 0 : offset, 1, 1);
            },
            [](QWidget* v) { KwViewProps::ApplyEffect(v, 0, 0, 1, 1); },
            KwAppAnimDelegate::New(view, completion));
    }
    CommitTransaction();
}

// Two animations run side by side, the bounce of the scale and a fade. Going in, the completion
// hangs on the bounce, which lasts longer than the fade; going out, it hangs on the fade.
void KwApp_AnimateViewPop(QWidget* view, double duration, bool in, const KwAnimCompletion& completion)
{
    if (KwIsDefaultArg(duration)) duration = in ? 0.42 : 0.28;
    if (!view) return;
    const QEasingCurve linear(QEasingCurve::Linear);
    const auto bounce = [](const std::vector<double>& values) {
        return [&values](QWidget* v, double progress, double) {
            const float s = float(PopScale(values, progress));
            KwViewProps::ApplyEffect(v, 0, 0, s, s);
        };
    };
    const auto rest = [](QWidget* v) { KwViewProps::ApplyEffect(v, 0, 0, 1, 1); };
    if (in) {
        float target = KwViewProps::Alpha(view);
        // A view left transparent by an earlier pop out would otherwise fade from 0 to 0 and never
        // show. The alpha has to be read before the next line sets it to 0.
        if (target == 0) target = 1;
        KwViewProps::ApplyAlpha(view, 0);
        KwViewAnimation::Animate(
            0.5 * duration, CurrentCurve(), [view, target] { KwViewProps::SetAlpha(view, target); }, nullptr);
        KwViewProps::ApplyScale(view, 1);
        StartEffect(view, KW_ANIM_BOUNCE, duration, linear, bounce(kPopIn), rest,
                    KwAppAnimDelegate::New(view, completion));
    } else {
        KwViewProps::ApplyScale(view, 1);
        // Has no delegate, because the end is reported by the fade below: with the standard 0.28 s
        // that is after 0.196 s, when the view is already invisible.
        StartEffect(view, KW_ANIM_BOUNCE, duration, linear, bounce(kPopOut), rest, nullptr);
        QPointer<QWidget> target(view);
        KwViewAnimation::Animate(
            0.7 * duration, CurrentCurve(), [view] { KwViewProps::SetAlpha(view, 0); },
            [target, completion](bool) {
                // Reports true even when the fade was cut short, so callers can rely on it to tidy
                // up.
                if (completion) completion(target.data(), true);
            });
    }
}

void KwApp_AnimateViewFlash(QWidget* view, double duration, int32_t count, float alpha)
{
    // The negated comparison also catches NaN, which a test for 0 or less would let through.
    if (KwIsDefaultArg(alpha) || !(alpha > 0)) alpha = 0.5f;
    if (KwIsDefaultArg(duration) || !(duration > 0)) duration = 0.5;
    if (count <= 0 || count == KW_UNSET_INT) count = 999999;
    // Noted before the flashing starts, because the animation's own target is the flash alpha and
    // the view has to return to this one.
    const float noted = KwViewProps::Alpha(view);
    EnableBoth(true);
    BeginTransaction();
    const QEasingCurve curve = ApplyUIViewAnimationCurve();
    QPointer<QWidget> target(view);
    KwViewAnimation::Animate(
        duration, curve, [view, alpha] { KwViewProps::SetAlpha(view, alpha); },
        [target, noted](bool finished) {
            // Only a flash that ran to its end restores the alpha here; after a cancelled one it
            // is left to whoever cancelled.
            if (finished && target) KwViewProps::ApplyAlpha(target, noted);
        },
        count, true);
    CommitTransaction();
}

void KwApp_AnimateViewPulse(QWidget* view, double duration, int32_t count, const QColor& color, float scale)
{
    QColor ringColor = color;
    PulseArgs(&ringColor, &count, &scale, &duration);
    const QRectF frame = KwViewProps::Frame(view);
    // Half the shorter side times the scale: a view of 80 by 40 at scale 1 gives a radius of 20,
    // and the container below then measures 46 by 46.
    const double radius = std::min(frame.width(), frame.height()) / 2 * scale;
    // Stops everything on the view, the rings of an earlier pulse included; their tracks do not
    // replace each other, so old ones would keep running beside the new.
    KwApp_CancelViewAnimation(view, nullptr);
    KwApp_SuspendUIAnimations(true);
    ApplyUIViewAnimationCurve();
    if (view) {
        // The rings are drawn behind the view by a container beside it, large enough for the widest ring.
        QWidget* host = view->parentWidget() ? view->parentWidget() : view;
        auto* container = qobject_cast<QWidget*>(view->property(kPingRingProperty).value<QObject*>());
        // A view that has been moved to another parent needs a new container, since the old one
        // still belongs to the former parent.
        if (!container || container->parentWidget() != host) {
            container = new QWidget(host);
            container->setObjectName(QString::fromLatin1(KW_PING_RING));
            container->setAttribute(Qt::WA_TransparentForMouseEvents);
            view->setProperty(kPingRingProperty, QVariant::fromValue<QObject*>(container));
            // The container is normally a sibling of the view and would not be deleted with it,
            // hence the connection.
            QObject::connect(view, &QObject::destroyed, container, &QObject::deleteLater);
        }
        KwApp_CancelViewAnimation(view, KW_ANIM_PING0);
        // The extra 3 leaves room for the line, half of which lies outside the radius.
        const double reach = radius + 3;
        // The centre must be in the host's coordinates: a view's frame already is, but a view that
        // hosts its own container has to use its bounds.
        const QPointF centre = host == view ? QRectF(KwViewProps::Bounds(view)).center() : frame.center();
        container->setGeometry(qRound(centre.x() - reach), qRound(centre.y() - reach), qRound(2 * reach),
                               qRound(2 * reach));
        if (host == view)
            container->lower();
        else
            container->stackUnder(view);
        container->show();
        const QEasingCurve easeOut = KwApp_GetTimingCurve(3);
        QPointer<QWidget> owner(view);
        QPointer<QWidget> box(container);
        // Each ring's delegate calls this, so the first ring to stop removes all three and cancels
        // the remaining tracks. The calls that follow from that cancelling find no rings left.
        const auto cleanUp = [owner, box](QWidget*, bool) {
            if (box) {
                for (int t = 0; t < 3; t++) {
                    const QString name = QStringLiteral("<PING-RING-%1>").arg(t);
                    for (QWidget* ring : box->findChildren<QWidget*>(name, Qt::FindDirectChildrenOnly))
                        delete ring;
                }
            }
            if (owner) KwApp_CancelViewAnimation(owner, KW_ANIM_PING);
        };
        for (int t = 0; t < 3; t++) {
            const QString name = QStringLiteral("<PING-RING-%1>").arg(t);
            for (QWidget* old : container->findChildren<QWidget*>(name, Qt::FindDirectChildrenOnly))
                delete old;
            auto* ring = new PulseRing(container, ringColor, radius);
            ring->setObjectName(name);
            ring->show();
            QPointer<PulseRing> ringRef(ring);
            // Spreads the rings over the cycle: with the standard 3 s they start at 0, 0.3 and 0.6
            // of it.
            const double offset = 0.9 * t;
            StartEffect(
                view, KW_ANIM_PING, duration, QEasingCurve(QEasingCurve::Linear),
                [ringRef, offset, duration, easeOut](QWidget*, double, double elapsed) {
                    if (!ringRef) return;
                    // Uses the elapsed time and not the progress, so the offset can wrap around.
                    // For the third ring, 1.5 s + 1.8 s = 3.3 s leaves 0.3 s of a 3 s cycle, a
                    // phase of 0.1.
                    const double phase = std::fmod(elapsed + offset, duration) / duration;
                    const double eased = easeOut.valueForProgress(phase);
                    // The ring fades exactly as it grows, so it is invisible both at the centre at
                    // full opacity and at its widest, which hides the jump from one cycle to the
                    // next.
                    ringRef->SetPhase(eased, 1 - eased);
                },
                nullptr, KwAppAnimDelegate::New(view, cleanUp), std::max(count, 1), false);
        }
        // Two of the rings begin in the middle of their cycle and would pop up at once, so the
        // whole container fades in over 0.5 s.
        KwViewProps::ApplyAlpha(container, 0);
        StartEffect(
            view, KW_ANIM_PING0, 0.5, easeOut,
            [box](QWidget*, double progress, double) {
                if (box) KwViewProps::ApplyAlpha(box, float(progress));
            },
            [box](QWidget*) {
                if (box) KwViewProps::ApplyAlpha(box, 1);
            },
            nullptr);
    }
    KwApp_ResumeUIAnimations(false);
}

// The view's present frame is where the zoom ends, so it has to be laid out before the call.
void KwApp_AnimateViewZoomOpen(QWidget* view, double duration, const KwGRect* fromFrame)
{
    const QRectF end = KwViewProps::Frame(view);
    KwGRect start;
    // A start frame without a finite x or with no width or height cannot be used; the zoom then
    // grows from a 1 by 1 spot at the centre of the end frame.
    if (fromFrame && std::isfinite(fromFrame->x) && fromFrame->w != 0 && fromFrame->h != 0) {
        start = *fromFrame;
    } else {
        // Widgets always clip to their bounds.
        start = {float(end.center().x()), float(end.center().y()), 1, 1};
    }
    // Levels set by the caller win. The zoom's own 2 and 4 select row 2 with a score of 92, the
    // ease-in curve.
    if (!animTimingSet) {
        animStartTiming = 2;
        animFinishTiming = 4;
        animTimingSet = true;
    }
    const float unset = float(KW_UNSET);
    KwApp_AnimateView(view, duration, 0, 1, unset, unset, start, KwGRect::FromQt(end), nullptr);
}

// Effects on layers.

namespace {

void AddLayerEffect(KwLayer* layer, const char* key, double seconds, const QEasingCurve& curve,
                    KwLayerEffect::Step step, std::function<void()> finish, std::function<void(bool)> end,
                    int loops = 1)
{
    // The effect is filed with the layer under its key, which is how KwApp_DoesLayerAnimate and
    // KwApp_CancelLayerAnimation find it.
    layer->AddAnimation(
        QString::fromLatin1(key),
        new KwLayerEffect(seconds, curve, std::move(step), std::move(finish), std::move(end), loops));
}

std::function<void(bool)> LayerEnd(KwLayer* layer, const KwLayerCompletion& completion)
{
    if (!completion) return nullptr;
    QPointer<KwLayer> target(layer);
    return [target, completion](bool finished) { completion(target.data(), finished); };
}

// A layer's transform scaled by a factor about its anchor point.
QTransform Scaled(const QTransform& base, double factor)
{
    // Qt applies the left factor first, so the scaling happens in the layer's own coordinates
    // before the base transform.
    return QTransform::fromScale(factor, factor) * base;
}

// Layer names of the pulse.
QString RingName(int t)
{
    return QStringLiteral("<PING-RING-%1>").arg(t);
}

void DeleteDirectSublayers(KwLayer* layer, const QString& name)
{
    // A copy, since removing a sublayer changes the list being walked. The references also keep
    // each layer alive until its animations are stopped and it is detached.
    const std::vector<KwLayerRef> sublayers = layer->GetSublayers();
    for (const KwLayerRef& sublayer : sublayers) {
        if (sublayer->GetName() != name) continue;
        sublayer->RemoveAllAnimations();
        sublayer->RemoveFromSuperlayer();
    }
}

} // namespace

void KwApp_AnimateLayerSpin(KwLayer* layer, double duration, char axis, const KwLayerCompletion& completion)
{
    const char* key = nullptr;
    double angle = 0;
    char turn = 0;
    if (!SpinOf(axis, &duration, &key, &angle, &turn)) return;
    KwApp_SuspendUIAnimations(true);
    const QEasingCurve curve = ApplyUIViewAnimationCurve();
    if (layer) {
        layer->RemoveAnimation(QString::fromLatin1(key));
        // Every step turns this base by the whole angle so far, and not the result of the step
        // before, so rounding does not add up. The finishing step puts the same base back.
        const QTransform base = layer->GetTransform();
        const Qt::Axis qtAxis = turn == 'x' ? Qt::XAxis : turn == 'y' ? Qt::YAxis : Qt::ZAxis;
        QPointer<KwLayer> target(layer);
        AddLayerEffect(
            layer, key, duration, curve,
            [target, base, angle, qtAxis](double progress, double) {
                if (target) target->SetTransform(QTransform().rotateRadians(angle * progress, qtAxis) * base);
            },
            [target, base] {
                if (target) target->SetTransform(base);
            },
            LayerEnd(layer, completion));
    }
    KwApp_ResumeUIAnimations(false);
}

void KwApp_AnimateLayerShake(KwLayer* layer, double duration, char direction,
                             const KwLayerCompletion& completion)
{
    bool across = true;
    const char* key = nullptr;
    if (!ShakeOf(direction, &across, &key, &duration)) return;
    // Returns before the curve is taken, so the pending levels are kept for the next animation.
    if (!layer) return;
    layer->RemoveAnimation(QString::fromLatin1(key));
    BeginTransaction();
    const QEasingCurve curve = ApplyUIViewAnimationCurve();
    // The resting position: each step adds its offset to it, and the finish restores it, which
    // discards a position set by others during the shake.
    const QPointF base = layer->GetPosition();
    QPointer<KwLayer> target(layer);
    AddLayerEffect(
        layer, key, duration, curve,
        [target, base, duration, across](double progress, double) {
            const double offset = ShakeOffset(duration, progress);
            if (target) target->SetPosition(base + (across ? QPointF(offset, 0) : QPointF(0, offset)));
        },
        [target, base] {
            if (target) target->SetPosition(base);
        },
        LayerEnd(layer, completion));
    CommitTransaction();
}

void KwApp_AnimateLayerPop(KwLayer* layer, double duration, bool in, const KwLayerCompletion& completion)
{
    if (KwIsDefaultArg(duration)) duration = in ? 0.42 : 0.28;
    if (!layer) return;
    const QEasingCurve linear(QEasingCurve::Linear);
    QPointer<KwLayer> target(layer);
    // The bounce ends at the identity transform.
    const auto bounce = [target](const std::vector<double>& values) {
        return [target, &values](double progress, double) {
            if (target) target->SetTransform(Scaled(QTransform(), PopScale(values, progress)));
        };
    };
    const auto rest = [target] {
        if (target) target->SetTransform(QTransform());
    };
    if (in) {
        qreal opacity = layer->GetOpacity();
        // A layer that is fully transparent is brought in to full opacity, since fading to its own
        // 0 would show nothing.
        if (opacity == 0) opacity = 1;
        layer->SetOpacity(0);
        AddLayerEffect(
            layer, "opacity", 0.5 * duration, CurrentCurve(),
            [target, opacity](double progress, double) {
                if (target) target->SetOpacity(opacity * progress);
            },
            [target, opacity] {
                if (target) target->SetOpacity(opacity);
            },
            nullptr);
        AddLayerEffect(layer, KW_ANIM_BOUNCE, duration, linear, bounce(kPopIn), rest,
                       LayerEnd(layer, completion));
    } else {
        // Passes no end callback, because the shorter fade below reports the end, as in the pop of
        // a view.
        AddLayerEffect(layer, KW_ANIM_BOUNCE, duration, linear, bounce(kPopOut), rest, nullptr);
        const qreal opacity = layer->GetOpacity();
        AddLayerEffect(
            layer, "opacity", 0.7 * duration, CurrentCurve(),
            [target, opacity](double progress, double) {
                // Fades from the layer's present opacity: 0.8 is at 0.4 halfway through.
                if (target) target->SetOpacity(opacity * (1 - progress));
            },
            [target] {
                if (target) target->SetOpacity(0);
            },
            [target, completion](bool) {
                if (completion) completion(target.data(), true);
            });
    }
}

void KwApp_AnimateLayerPulse(KwLayer* layer, double duration, int32_t count, const QColor& color, float scale)
{
    QColor ringColor = color;
    PulseArgs(&ringColor, &count, &scale, &duration);
    if (!layer) return;
    const QRectF bounds = layer->GetBounds();
    const QPointF centre(bounds.width() / 2, bounds.height() / 2);
    const double radius = std::min(bounds.width(), bounds.height()) / 2 * scale;
    // Stops an earlier pulse before its container is looked up and used again below.
    KwApp_CancelLayerAnimation(layer, nullptr);
    KwApp_SuspendUIAnimations(true);
    ApplyUIViewAnimationCurve();

    // The container outlives its rings and serves the next pulse of the layer.
    KwLayerRef container;
    for (const KwLayerRef& sublayer : layer->GetSublayers()) {
        if (sublayer->GetName() == QLatin1String(KW_PING_RING)) container = sublayer;
    }
    if (!container) {
        container = KwLayer::Create();
        container->SetName(QString::fromLatin1(KW_PING_RING));
        container->SetFrame(QRectF(QPointF(), bounds.size()));
        layer->AddSublayer(container);
    }
    container->RemoveAnimation(QString::fromLatin1(KW_ANIM_PING0));
    // Puts the rings behind sublayers at the usual depth of 0.
    container->SetZPosition(-8);
    container->SetMasksToBounds(false);

    QPointer<KwLayer> owner(layer);
    QPointer<KwLayer> box(container.get());
    // When any ring stops, every ring goes; after the stop, since a ring cannot go inside its own stop.
    const auto cleanUp = [owner, box](bool) {
        // With the container as context the delayed call is dropped when the container is
        // destroyed first.
        QTimer::singleShot(0, box.data(), [owner, box] {
            if (box) {
                for (int t = 0; t < 3; t++) DeleteDirectSublayers(box, RingName(t));
            }
            if (owner) KwApp_CancelLayerAnimation(owner, KW_ANIM_PING);
        });
    };
    const QEasingCurve easeOut = KwApp_GetTimingCurve(3);
    for (int t = 0; t < 3; t++) {
        DeleteDirectSublayers(container.get(), RingName(t));
        auto ring = KwLayer::Make<KwShapeLayer>();
        ring->SetName(RingName(t));
        ring->SetFrame(container->GetBounds());
        QPainterPath circle;
        circle.addEllipse(centre, radius, radius);
        ring->SetPath(circle);
        ring->SetBackgroundColor(KwApp_GetClearColor());
        ring->SetFillColor(KwApp_GetClearColor());
        // Keeps the ring invisible until its first step sets scale and opacity together.
        ring->SetOpacity(0);
        ring->SetStrokeColor(ringColor);
        ring->SetLineWidth(3);
        ring->SetPosition(centre);
        ring->SetMasksToBounds(false);
        container->AddSublayer(ring);
        QPointer<KwLayer> target(ring.get());
        const double offset = 0.9 * t;
        AddLayerEffect(
            ring.get(), KW_ANIM_PING, duration, QEasingCurve(QEasingCurve::Linear),
            [target, offset, duration, easeOut](double, double seconds) {
                if (!target) return;
                const double eased =
                    easeOut.valueForProgress(std::fmod(seconds + offset, duration) / duration);
                // The scaling works about the ring's anchor point, which the position above put at
                // the centre: at an eased value of 0.5 the ring has half its radius and half its
                // opacity.
                target->SetTransform(Scaled(QTransform(), eased));
                target->SetOpacity(1 - eased);
            },
            nullptr, cleanUp, std::max(count, 1));
    }
    // As with a view, the fade hides that two of the rings start in the middle of their cycle.
    container->SetOpacity(0);
    AddLayerEffect(
        container.get(), KW_ANIM_PING0, 0.5, easeOut,
        [box](double progress, double) {
            if (box) box->SetOpacity(progress);
        },
        [box] {
            if (box) box->SetOpacity(1);
        },
        nullptr);
    KwApp_ResumeUIAnimations(false);
}

std::shared_ptr<KwAppAnimDelegate> KwAppAnimDelegate::New(QWidget* view, EndBlock onAnimEnd)
{
    auto delegate = std::make_shared<KwAppAnimDelegate>();
    delegate->view = view;
    delegate->onAnimEnd = std::move(onAnimEnd);
    return delegate;
}

void KwAppAnimDelegate::AnimationDidStart()
{
    // Noted for controls only, so that AnimationDidStop can put it back.
    if (view && KwViewProps::IsControl(view)) viewWasEnabled = view->isEnabled();
    if (onAnimStart) {
        // Moved out and cleared before the call, so the callback runs once even if it leads back
        // here.
        const auto start = std::move(onAnimStart);
        onAnimStart = nullptr;
        start(view.data());
    }
}

// A control gets back the enabled state it had at the start, which undoes a change made while the
// animation ran.
void KwAppAnimDelegate::AnimationDidStop(bool finished)
{
    if (view && KwViewProps::IsControl(view)) view->setEnabled(viewWasEnabled);
    if (onAnimEnd) {
        const auto end = std::move(onAnimEnd);
        // A moved-from std::function has an unspecified value, so it is cleared explicitly to make
        // a second stop find nothing to call.
        onAnimEnd = nullptr;
        end(view.data(), finished);
    }
    // Lets go of the view, so a further stop cannot change its enabled state.
    view = nullptr;
}
