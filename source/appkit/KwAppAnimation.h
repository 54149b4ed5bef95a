#pragma once

#include "core/KwGeometry.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QPointer>
#include <QtGui/QColor>

#include <cstdint>
#include <functional>
#include <memory>

class KwLayer;
class QWidget;

// View animation: the timing curve of the next animation, switching animations off and on, asking and
// cancelling animations by key, animating a view's alpha, scale and position, and ready-made effects.
//
// Views are widgets; what a widget cannot show (a scale, a turn about an axis) is shown by placing it
// at its frame scaled about the centre (KwViewProps). A duration, alpha, scale or coordinate of -1 or
// the unset value 234487808 counts as not given, as does a count of 234487808. Main thread only.

// The easing levels of the next animation: 3 is linear at that end, 2 an ordinary ease, 1 a strong ease;
// 4 and 5 lie beyond linear. A caller sets one or both and animTimingSet just before it animates; the
// next animation that applies the curve takes them and puts back 3, 3 and false.
extern int32_t animStartTiming;
extern int32_t animFinishTiming;
extern bool animTimingSet;

// The depth of nested suspensions and the number of collecting transactions still open.
extern int32_t animationsSuspended;
extern int32_t collectingAnimations;

// The tag of a rounded-shadow wrapper view ('shad'); KwApp_AnimateView animates the wrapper in place of
// the view inside it.
inline constexpr int32_t KW_SHADOW_WRAPPER_TAG = 0x73686164;

// A completion: the view animated (the wrapper where a wrapper was animated) and whether the animation
// ran to its end.
using KwAnimCompletion = std::function<void(QWidget* view, bool finished)>;

// The row of the timing table (1 to 7) that the levels choose; 0 when no row scores above 0.
int KwApp_ChooseTimingRow(int32_t start, int32_t finish);
// The curve of a timing row (rows outside 1 to 7: linear).
QEasingCurve KwApp_GetTimingCurve(int row);
// Chooses the curve of the levels for the animations of the current transaction, puts the levels back
// and answers the curve.
QEasingCurve ApplyUIViewAnimationCurve();

// Implicit layer actions and view animations on or off; the counters stay.
void KwApp_EnableUIAnimations();
void KwApp_DisableUIAnimations();
// Whether the implicit actions of layers are on.
bool KwApp_AreLayerActionsEnabled();
// One level of suspension; with collect, a transaction that gathers the changes until the resume.
void KwApp_SuspendUIAnimations(bool collect);
// Ends one level; commits one collecting transaction when one is open (flushed when asked).
void KwApp_ResumeUIAnimations(bool flush);
// Suspends with collect, runs the block when given, resumes without flush.
void KwApp_SuspendUIAnimations(const std::function<void()>& block);
// Commits the pending changes at once: views are repainted.
void KwApp_FlushUIAnimations();

// Whether the view or a view inside it runs an animation under the key (null: any); false for null. The
// layer tree of a layer view counts as the view's.
bool KwApp_DoesViewAnimate(const QWidget* view, const char* key);
// Removes the view's animations under the key (null: all), and those of the views inside it.
void KwApp_CancelViewAnimation(QWidget* view, const char* key);
// Whether the layer or a layer below it (depth first) runs an animation under the key (null: any).
bool KwApp_DoesLayerAnimate(const KwLayer* layer, const char* key);
// Removes the animations under the key (null: all) of the layers below the layer, then of the layer.
void KwApp_CancelLayerAnimation(KwLayer* layer, const char* key);

// Runs block(false) as the body of a view animation of the duration with the next timing curve and
// block(true) when it completes; a duration of 0 runs both at once, without animation.
void KwApp_PlayUIAnimation(double duration, const std::function<void(bool finished)>& block);

// Animates a view's alpha, scale and origin (its size stays).
void KwApp_AnimateView(QWidget* view, double duration, float fromAlpha, float toAlpha, float fromScale,
                       float toScale, float fromX, float fromY, float toX, float toY,
                       const KwAnimCompletion& completion);
// Animates a view's alpha, scale and frame.
void KwApp_AnimateView(QWidget* view, double duration, float fromAlpha, float toAlpha, float fromScale,
                       float toScale, const KwGRect& fromFrame, const KwGRect& toFrame,
                       const KwAnimCompletion& completion);

// Effects.
void KwApp_AnimateViewFromAbove(QWidget* view, double duration, bool in, const KwAnimCompletion& completion);
void KwApp_AnimateViewFromLeft(QWidget* view, double duration, float alpha,
                               const KwAnimCompletion& completion);
void KwApp_AnimateViewFromRight(QWidget* view, double duration, float alpha,
                                const KwAnimCompletion& completion);
void KwApp_AnimateViewFadeTo(QWidget* view, double duration, float alpha, const KwAnimCompletion& completion);
// A turn about an axis: D U V X (x axis, D backwards), B F H Z (in the plane, B backwards), L R Y
// (y axis, L backwards); a widget shows the turn as a squash about its centre. Other letters do nothing.
void KwApp_AnimateViewSpin(QWidget* view, double duration, char axis, const KwAnimCompletion& completion);
// A shake: H or X across, V or Y up and down; other letters do nothing.
void KwApp_AnimateViewShake(QWidget* view, double duration, char direction,
                            const KwAnimCompletion& completion);
void KwApp_AnimateViewPop(QWidget* view, double duration, bool in, const KwAnimCompletion& completion);
void KwApp_AnimateViewFlash(QWidget* view, double duration, int32_t count, float alpha);
// Rings that grow out of the view's centre and fade ("<PING-RING>" behind the view).
void KwApp_AnimateViewPulse(QWidget* view, double duration, int32_t count, const QColor& color, float scale);
void KwApp_AnimateViewZoomOpen(QWidget* view, double duration, const KwGRect* fromFrame);

// The effects on a layer of the layer tree, which turns, scales and moves for real: the same letters,
// defaults, keys and timing as the view forms, the completion given the layer. The pulse rings are
// shape layers "<PING-RING-0>" to "<PING-RING-2>" in a container layer "<PING-RING>" of the layer.
using KwLayerCompletion = std::function<void(KwLayer* layer, bool finished)>;
void KwApp_AnimateLayerSpin(KwLayer* layer, double duration, char axis, const KwLayerCompletion& completion);
void KwApp_AnimateLayerShake(KwLayer* layer, double duration, char direction,
                             const KwLayerCompletion& completion);
void KwApp_AnimateLayerPop(KwLayer* layer, double duration, bool in, const KwLayerCompletion& completion);
void KwApp_AnimateLayerPulse(KwLayer* layer, double duration, int32_t count, const QColor& color,
                             float scale);

// The keys of the effects.
inline constexpr char KW_ANIM_SPIN_X[] = "spin-around-x-axis";
inline constexpr char KW_ANIM_SPIN_Y[] = "spin-around-y-axis";
inline constexpr char KW_ANIM_SPIN_Z[] = "spin-around-z-axis";
inline constexpr char KW_ANIM_SHAKE_HOR[] = "shake-hor-animation";
inline constexpr char KW_ANIM_SHAKE_VER[] = "shake-ver-animation";
inline constexpr char KW_ANIM_BOUNCE[] = "bounce";
inline constexpr char KW_ANIM_PING[] = "<PING>";
inline constexpr char KW_ANIM_PING0[] = "<PING0>";
inline constexpr char KW_PING_RING[] = "<PING-RING>";

// The delegate of an effect's animation: notes whether a control was enabled when the animation
// started and gives it that state back when it stops, then calls the end block once.
class KwAppAnimDelegate
{
public:
    using EndBlock = std::function<void(QWidget* view, bool finished)>;

    static std::shared_ptr<KwAppAnimDelegate> New(QWidget* view, EndBlock onAnimEnd);

    void AnimationDidStart();
    void AnimationDidStop(bool finished);

    std::function<void(QWidget* view)> onAnimStart;
    EndBlock onAnimEnd;

private:
    QPointer<QWidget> view;
    bool viewWasEnabled = false;
};
