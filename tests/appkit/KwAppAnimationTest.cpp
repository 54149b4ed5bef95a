/*
 * Checks the animation functions for views and layers by advancing a clock by hand, so no test
 * waits for real time. A test starts an effect, advances the clock to a chosen moment and reads
 * the geometry, alpha, running animation names and completion results. Timing levels and
 * suspension counts persist between calls: starting an animation consumes the levels, while each
 * suspension needs its own resume. Views and layers have parallel effects, and queries or
 * cancellations made on a parent also reach what lies inside it.
 */
#include "AnimationTestFixture.h"

#include "appkit/KwAppLayers.h"
#include "appkit/KwLayerView.h"
#include "appkit/KwViewProps.h"
#include "core/KwDefs.h"

#include <QtCore/QPropertyAnimation>
#include <QtWidgets/QPushButton>

#include <climits>

namespace {

// Short form of the "not given" value, passed for each argument of KwApp_AnimateView that should
// be left alone.
constexpr float U = float(KW_UNSET);

// Records how often a completion ran and what it was given last, so a test can tell "not yet",
// "once" and "more than once" apart.
struct Completions
{
    int calls = 0;
    bool finished = false;
    QWidget* view = nullptr;

    KwAnimCompletion Block()
    {
        // The block keeps a pointer to this object, which must therefore outlive the animation.
        // Resetting with `done = {}` keeps the address, so a block handed out earlier would still
        // count here.
        return [this](QWidget* v, bool f) {
            calls++;
            finished = f;
            view = v;
        };
    }
};

} // namespace

TEST(KwAppAnimationTiming, EveryPairOfLevelsChoosesItsRow)
{
    // Start level down, finish level across.
    const int rows[5][5] = {
        {7, 4, 5, 5, 5}, {6, 4, 2, 2, 2}, {6, 3, 1, 1, 1}, {6, 3, 3, 1, 1}, {6, 3, 3, 3, 1},
    };
    // Levels run from 1 to 5 and the table from 0, hence the subtraction. Start 5 with finish 1
    // reads rows[4][0], which is row 6; the middle levels 3 and 3 give row 1.
    for (int start = 1; start <= 5; start++) {
        for (int finish = 1; finish <= 5; finish++)
            EXPECT_EQ(KwApp_ChooseTimingRow(start, finish), rows[start - 1][finish - 1])
                << start << "," << finish;
    }
}

TEST(KwAppAnimationTiming, CurvesOfTheRows)
{
    // Row 1 is linear, so progress comes out unchanged.
    EXPECT_DOUBLE_EQ(KwApp_GetTimingCurve(1).valueForProgress(0.25), 0.25);
    // Ease-in lags behind linear early on, ease-out runs ahead.
    EXPECT_LT(KwApp_GetTimingCurve(2).valueForProgress(0.25), 0.2);
    EXPECT_GT(KwApp_GetTimingCurve(3).valueForProgress(0.25), 0.3);
    // Whatever its shape, a curve has to begin at 0 and end at 1, otherwise an animation would
    // jump at its start or miss its end value.
    for (int row = 1; row <= 7; row++) {
        EXPECT_NEAR(KwApp_GetTimingCurve(row).valueForProgress(0), 0, 1e-6) << row;
        EXPECT_NEAR(KwApp_GetTimingCurve(row).valueForProgress(1), 1, 1e-6) << row;
    }
}

TEST_F(AnimationTest, ApplyingTheCurveConsumesTheLevels)
{
    // Start 5 and finish 1 choose row 6 in the table above. Using the curve puts both levels back
    // to 3, which is the linear row 1, so a choice affects one animation and not the ones after
    // it.
    animStartTiming = 5;
    animFinishTiming = 1;
    animTimingSet = true;
    const QEasingCurve curve = ApplyUIViewAnimationCurve();
    EXPECT_NEAR(curve.valueForProgress(0.3), KwApp_GetTimingCurve(6).valueForProgress(0.3), 1e-9);
    EXPECT_EQ(animStartTiming, 3);
    EXPECT_EQ(animFinishTiming, 3);
    EXPECT_FALSE(animTimingSet);

    // An animation applies the curve too.
    animStartTiming = 2;
    animTimingSet = true;
    // Start 2 was set by hand and finish is still 3 from the reset. The fade uses them up just as
    // the direct call did.
    KwApp_AnimateViewFadeTo(Child({0, 0, 10, 10}), 0.1, 0.5f, nullptr);
    EXPECT_EQ(animStartTiming, 3);
    EXPECT_FALSE(animTimingSet);
}

TEST_F(AnimationTest, NestedSuspensionsTurnAnimationsBackOnAtTheLastResume)
{
    KwApp_SuspendUIAnimations(true);
    KwApp_SuspendUIAnimations(true);
    EXPECT_EQ(animationsSuspended, 2);
    EXPECT_EQ(collectingAnimations, 2);
    EXPECT_FALSE(KwViewAnimation::IsEnabled());
    EXPECT_FALSE(KwApp_AreLayerActionsEnabled());

    // One resume takes one step off both counters, whichever argument it is given. Animations stay
    // off here because one of the two suspensions is still open.
    KwApp_ResumeUIAnimations(false);
    EXPECT_EQ(animationsSuspended, 1);
    EXPECT_EQ(collectingAnimations, 1);
    EXPECT_FALSE(KwViewAnimation::IsEnabled());

    KwApp_ResumeUIAnimations(true);
    EXPECT_EQ(animationsSuspended, 0);
    EXPECT_EQ(collectingAnimations, 0);
    EXPECT_TRUE(KwViewAnimation::IsEnabled());
    EXPECT_TRUE(KwApp_AreLayerActionsEnabled());

    // A resume without a suspension stays at 0 and turns animations on.
    KwApp_DisableUIAnimations();
    // The count must not drop to -1, or the next suspension would only bring it to 0 and leave
    // animations running.
    KwApp_ResumeUIAnimations(false);
    EXPECT_EQ(animationsSuspended, 0);
    EXPECT_TRUE(KwViewAnimation::IsEnabled());
}

TEST_F(AnimationTest, SuspendedViewAnimationsApplyAtOnce)
{
    QWidget* view = Child({0, 0, 20, 20});
    bool ran = false;
    // This form suspends only while the block runs. Inside it the change is applied directly and
    // the completion gets true, all before the call returns: the clock is never advanced in this
    // test.
    KwApp_SuspendUIAnimations([&] {
        KwViewAnimation::Animate(
            1.0, QEasingCurve(), [&] { KwViewProps::SetAlpha(view, 0.25f); },
            [&](bool finished) { ran = finished; });
    });
    EXPECT_FLOAT_EQ(KwViewProps::Alpha(view), 0.25f);
    EXPECT_TRUE(ran);
    EXPECT_FALSE(KwApp_DoesViewAnimate(view, nullptr));
}

TEST_F(AnimationTest, PlayRunsTheBlockAnimatedThenFinished)
{
    QWidget* view = Child({0, 0, 20, 20});
    std::vector<bool> calls;
    // The same block serves twice. With false it sets the end values, which are then animated;
    // with true it reports the end. The test on `finished` keeps the frame from being set again in
    // the second call.
    KwApp_PlayUIAnimation(0.4, [&](bool finished) {
        calls.push_back(finished);
        if (!finished) KwViewProps::SetFrame(view, QRectF(100, 0, 20, 20));
    });
    EXPECT_EQ(calls, std::vector<bool>{false});
    // Half of the 0.4 s has passed, so x is about halfway between 0 and 100. The next step brings
    // the total to 0.45 s, past the end.
    clock.Advance(0.2);
    EXPECT_NEAR(view->x(), 50, 1);
    EXPECT_TRUE(KwApp_DoesViewAnimate(view, "position"));
    clock.Advance(0.25);
    EXPECT_EQ(view->x(), 100);
    EXPECT_EQ(calls, (std::vector<bool>{false, true}));

    // Duration 0: both at once.
    calls.clear();
    KwApp_PlayUIAnimation(0, [&](bool finished) {
        calls.push_back(finished);
        if (!finished) KwViewProps::SetFrame(view, QRectF(0, 0, 20, 20));
    });
    EXPECT_EQ(calls, (std::vector<bool>{false, true}));
    EXPECT_EQ(view->x(), 0);
}

TEST_F(AnimationTest, AnimateViewDefaultsAndZeroDuration)
{
    // After the duration the arguments of KwApp_AnimateView come in pairs: alpha from and to,
    // scale from and to, start x and y, end x and y. The completion is last.
    QWidget* view = Child({10, 20, 30, 40});
    Completions done;
    // Duration not given: 0.25 s.
    KwApp_AnimateView(view, -1, U, U, U, U, U, U, 110, 120, done.Block());
    // The two steps enclose the default duration: nothing has completed at 0.2 s, and at 0.26 s it
    // has.
    clock.Advance(0.2);
    EXPECT_EQ(done.calls, 0);
    clock.Advance(0.06);
    EXPECT_EQ(done.calls, 1);
    EXPECT_TRUE(done.finished);
    EXPECT_EQ(view->geometry(), QRect(110, 120, 30, 40)); // the size stays

    // Duration 0: no start state, the end state at once, finished.
    KwViewProps::ApplyAlpha(view, 0.5f);
    done = {};
    // The start alpha 0 and start position (0, 0) are skipped. The alpha was set to 0.5 beforehand
    // so that the 1 read below can only come from this call.
    KwApp_AnimateView(view, 0, 0.0f, 1.0f, U, U, 0, 0, 5, 6, done.Block());
    EXPECT_EQ(done.calls, 1);
    EXPECT_TRUE(done.finished);
    EXPECT_FLOAT_EQ(KwViewProps::Alpha(view), 1);
    EXPECT_EQ(view->pos(), QPoint(5, 6));

    // Nothing given: only the alpha, to its present value, and the completion still runs.
    done = {};
    KwApp_AnimateView(view, 0.1, U, U, U, U, U, U, U, U, done.Block());
    clock.Advance(0.2);
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(view->pos(), QPoint(5, 6));

    // A null view still completes, with no view.
    done = {};
    KwApp_AnimateView(nullptr, 0.1, 0, 1, U, U, U, U, U, U, done.Block());
    clock.Advance(0.2);
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(done.view, nullptr);
}

TEST_F(AnimationTest, AnimateViewMovesTheRoundedShadowWrapper)
{
    QWidget* wrapper = Child({50, 50, 40, 40});
    KwViewProps::SetTag(wrapper, KW_SHADOW_WRAPPER_TAG);
    QWidget* content = Child({0, 0, 40, 40}, wrapper);
    Completions done;
    // The call names the content, yet the tagged parent is what moves and fades, and the
    // completion receives that parent. Fading both would show the content at 0.5 x 0.5 = 0.25, so
    // the content keeps alpha 1.
    KwApp_AnimateView(content, 0.1, 1.0f, 0.5f, U, U, U, U, 0, 0, done.Block());
    clock.Advance(0.2);
    EXPECT_EQ(done.view, wrapper);
    EXPECT_EQ(wrapper->pos(), QPoint(0, 0));
    EXPECT_EQ(content->pos(), QPoint(0, 0));
    EXPECT_FLOAT_EQ(KwViewProps::Alpha(wrapper), 0.5f);
    EXPECT_FLOAT_EQ(KwViewProps::Alpha(content), 1);
}

TEST_F(AnimationTest, ScaleShowsAboutTheCentre)
{
    QWidget* view = Child({100, 100, 40, 20});
    KwApp_AnimateView(view, 0.2, U, U, 1.0f, 2.0f, U, U, U, U, nullptr);
    clock.Advance(0.3);
    // The centre (120, 110) stays fixed: 40 x 20 doubled is 80 x 40, which puts the corner at (80,
    // 90). KwViewProps::Frame still gives the unscaled rectangle, so layout code should read that
    // and not geometry().
    EXPECT_EQ(view->geometry(), QRect(80, 90, 80, 40));
    EXPECT_EQ(KwViewProps::Frame(view), QRectF(100, 100, 40, 20));
    EXPECT_FLOAT_EQ(KwViewProps::Scale(view), 2);
}

TEST_F(AnimationTest, SlideFromAbove)
{
    QWidget* view = Child({0, 100, 50, 40});
    KwApp_AnimateViewFromAbove(view, 0.3, true, nullptr);
    // The start state is applied at once: y0 - 1.55 h.
    EXPECT_EQ(view->y(), 38);
    EXPECT_FLOAT_EQ(KwViewProps::Alpha(view), 0.7f);
    // Any levels the slide used for its own curve have been consumed by the time it returns, and
    // nothing is left over for the next animation.
    EXPECT_FALSE(animTimingSet);
    clock.Advance(0.35);
    EXPECT_EQ(view->y(), 100);
    EXPECT_FLOAT_EQ(KwViewProps::Alpha(view), 1);
}

TEST_F(AnimationTest, SlidesFromTheSides)
{
    QWidget* panel = Child({0, 0, 300, 100});
    QWidget* view = Child({100, 10, 50, 20}, panel);
    // Out to the left with alpha 0, then back in with alpha 1.
    KwApp_AnimateViewFromLeft(view, 0.1, 0, nullptr);
    clock.Advance(0.2);
    // The view is 50 wide, so out of sight means -1.1 x 50 = -55.
    EXPECT_EQ(view->x(), -55);
    EXPECT_FLOAT_EQ(KwViewProps::Alpha(view), 0);
    KwApp_AnimateViewFromLeft(view, 0.1, 1, nullptr);
    EXPECT_EQ(view->x(), -55); // from -1.1 x width
    clock.Advance(0.2);
    // Sliding in ends at a fixed resting place near the left edge, not at the x of 100 where the
    // view was created.
    EXPECT_EQ(view->x(), -4);

    // Already in place at that alpha: nothing, not even the completion.
    Completions done;
    // This early return skips the completion, so callers must not rely on it to continue their
    // work.
    KwApp_AnimateViewFromLeft(view, 0.1, 1, done.Block());
    clock.Advance(0.2);
    EXPECT_EQ(done.calls, 0);

    // From the right of the container (the panel's parent, the window, 400 wide).
    KwApp_AnimateViewFromRight(view, 0.1, 1, nullptr);
    EXPECT_EQ(view->x(), 400);
    clock.Advance(0.2);
    // The resting place on the right keeps a gap of 5: 400 - 50 - 5 = 345. The width is that of
    // the window, although the view sits in a panel only 300 wide.
    EXPECT_EQ(view->x(), 400 - 50 - 5);
}

TEST_F(AnimationTest, SpinDurationsAndLetters)
{
    QWidget* view = Child({0, 0, 40, 40});
    Completions done;
    // An unknown axis letter starts nothing and drops the completion. The count of 1 further down
    // proves it, since these two calls share the same recorder.
    KwApp_AnimateViewSpin(view, 'q', 'q', done.Block());
    KwApp_AnimateViewSpin(view, -1, 'q', done.Block());
    EXPECT_FALSE(KwApp_DoesViewAnimate(view, nullptr));

    // The letter 'r' spins about the vertical axis under the Y name, and the duration -1 selects
    // the default.
    KwApp_AnimateViewSpin(view, -1, 'r', done.Block());
    EXPECT_TRUE(KwApp_DoesViewAnimate(view, KW_ANIM_SPIN_Y));
    EXPECT_FALSE(KwApp_DoesViewAnimate(view, KW_ANIM_SPIN_X));
    clock.Advance(0.125);
    // A quarter turn about the vertical axis: narrower, as high.
    EXPECT_LT(view->width(), 10);
    EXPECT_EQ(view->height(), 40);
    clock.Advance(0.43);
    EXPECT_EQ(done.calls, 1);
    EXPECT_TRUE(done.finished);
    EXPECT_EQ(view->geometry(), QRect(0, 0, 40, 40));

    // A negative duration runs that long, backwards.
    done = {};
    // Only -1 stands for the default. Any doubt about -2 is settled by the clock: still running at
    // 1.9 s, complete at 2.1 s.
    KwApp_AnimateViewSpin(view, -2, 'x', done.Block());
    clock.Advance(1.9);
    EXPECT_EQ(done.calls, 0);
    clock.Advance(0.2);
    EXPECT_EQ(done.calls, 1);
}

TEST_F(AnimationTest, ShakeKeyTimesAreFractionsOfTheDuration)
{
    QWidget* view = Child({100, 0, 40, 40});
    Completions done;
    KwApp_AnimateViewShake(view, -1, 'h', done.Block());
    // Key times 0, 0.0917, 0.275, 0.4583 and 0.55 of the 0.55 s.
    clock.Advance(0.0917 * 0.55);
    EXPECT_NEAR(view->x(), 109, 1);
    clock.Advance((0.275 - 0.0917) * 0.55);
    EXPECT_NEAR(view->x(), 91, 1);
    clock.Advance((0.56 - 0.275) * 0.55);
    EXPECT_EQ(view->x(), 100); // at rest for the rest of the duration
    EXPECT_EQ(done.calls, 0);
    // The movement ends at 0.55 of the duration but the completion waits for the whole of it:
    // 0.308 + 0.3 s passes the full 0.55 s.
    clock.Advance(0.3);
    EXPECT_EQ(done.calls, 1);
    EXPECT_EQ(KwViewProps::Frame(view), QRectF(100, 0, 40, 40));

    // The letter 'z' is an axis for a spin but not for a shake, so nothing starts.
    KwApp_AnimateViewShake(view, -1, 'z', done.Block());
    EXPECT_FALSE(KwApp_DoesViewAnimate(view, nullptr));
}

TEST_F(AnimationTest, PopInFromAlphaZeroEndsOpaque)
{
    QWidget* view = Child({0, 0, 40, 40});
    // Popping in has to raise the alpha itself, since a view that starts at 0 would otherwise
    // bounce without being seen.
    KwViewProps::ApplyAlpha(view, 0);
    Completions done;
    KwApp_AnimateViewPop(view, -1, true, done.Block());
    EXPECT_TRUE(KwApp_DoesViewAnimate(view, KW_ANIM_BOUNCE));
    // The default pop in ends between 0.41 and 0.43 s. The pop out below is shorter and is over
    // within 0.3 s.
    clock.Advance(0.41);
    EXPECT_EQ(done.calls, 0);
    clock.Advance(0.02);
    EXPECT_EQ(done.calls, 1);
    EXPECT_FLOAT_EQ(KwViewProps::Alpha(view), 1);
    EXPECT_EQ(view->geometry(), QRect(0, 0, 40, 40));

    done = {};
    KwApp_AnimateViewPop(view, -1, false, done.Block());
    clock.Advance(0.3);
    EXPECT_EQ(done.calls, 1);
    EXPECT_FLOAT_EQ(KwViewProps::Alpha(view), 0);
}

TEST_F(AnimationTest, FlashRepeatsAndPutsTheAlphaBack)
{
    QWidget* view = Child({0, 0, 40, 40});
    KwViewProps::ApplyAlpha(view, 0.9f);
    KwApp_AnimateViewFlash(view, 0.1, 2, 0);
    // One flash takes 0.1 s to the low alpha and 0.1 s back. Two flashes last 0.4 s, so after 0.45
    // s in all the animation is gone and the alpha is exactly what it was.
    clock.Advance(0.1);
    EXPECT_NEAR(KwViewProps::Alpha(view), 0.5f, 0.01); // alpha 0 means 0.5
    clock.Advance(0.1);
    EXPECT_NEAR(KwViewProps::Alpha(view), 0.9f, 0.01);
    clock.Advance(0.25);
    EXPECT_FALSE(KwApp_DoesViewAnimate(view, nullptr));
    EXPECT_FLOAT_EQ(KwViewProps::Alpha(view), 0.9f);

    // Count 0 repeats 999999 times: still flashing much later.
    KwApp_AnimateViewFlash(view, 0.1, 0, 0.2f);
    // At 0.2 s for each flash, 50 s covers about 250 of them, far below the repeat count.
    clock.Advance(50);
    EXPECT_TRUE(KwApp_DoesViewAnimate(view, "opacity"));
}

TEST_F(AnimationTest, PulseRingsGoTogether)
{
    QWidget* view = Child({100, 100, 40, 40});
    KwApp_AnimateViewPulse(view, 1.0, 0, QColor(), 0.05f);
    QWidget* container = window->findChild<QWidget*>(KW_PING_RING);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->findChildren<QWidget*>().size(), 3);
    // Scale 0.05 is raised to 0.1: radius 2, and the container holds the widest ring with its line.
    EXPECT_EQ(container->width(), 10);
    EXPECT_TRUE(KwApp_DoesViewAnimate(view, KW_ANIM_PING));
    // Count 0 plays once; when the rings stop, all three go and the container stays.
    clock.Advance(1.1);
    EXPECT_FALSE(KwApp_DoesViewAnimate(view, KW_ANIM_PING));
    EXPECT_TRUE(container->findChildren<QWidget*>().isEmpty());

    // Count -1 runs on; a second pulse reuses the container.
    KwApp_AnimateViewPulse(view, 1.0, -1, Qt::red, 1);
    // Finding a single container after two pulses shows that repeated pulses do not pile up
    // containers in the window.
    EXPECT_EQ(window->findChildren<QWidget*>(KW_PING_RING).size(), 1);
    clock.Advance(100);
    EXPECT_TRUE(KwApp_DoesViewAnimate(view, KW_ANIM_PING));
    // An endless pulse stops only through a cancellation, which removes its rings at once.
    KwApp_CancelViewAnimation(view, KW_ANIM_PING);
    EXPECT_TRUE(container->findChildren<QWidget*>().isEmpty());
}

TEST_F(AnimationTest, ZoomOpenStartsFromTheCentre)
{
    QWidget* view = Child({100, 100, 40, 40});
    KwApp_AnimateViewZoomOpen(view, 0.2, nullptr);
    // The centre of (100, 100, 40, 40) is (120, 120). The view begins there as a single pixel,
    // fully transparent.
    EXPECT_EQ(view->geometry(), QRect(120, 120, 1, 1));
    EXPECT_FLOAT_EQ(KwViewProps::Alpha(view), 0);
    clock.Advance(0.25);
    EXPECT_EQ(view->geometry(), QRect(100, 100, 40, 40));
    EXPECT_FLOAT_EQ(KwViewProps::Alpha(view), 1);

    // Levels chosen by the caller are kept (and consumed by the animation).
    animStartTiming = 1;
    animFinishTiming = 1;
    animTimingSet = true;
    const KwGRect from{0, 0, 10, 10};
    // A rectangle passed by the caller replaces the centre as the starting point.
    KwApp_AnimateViewZoomOpen(view, 0.2, &from);
    EXPECT_EQ(view->geometry(), QRect(0, 0, 10, 10));
    EXPECT_FALSE(animTimingSet);
}

TEST_F(AnimationTest, CancelEndsInTheEndStateNotFinished)
{
    QWidget* parent = Child({0, 0, 200, 200});
    QWidget* view = Child({0, 0, 20, 20}, parent);
    Completions done;
    // Position and alpha run as two animations under one completion, which waits for the later of
    // them to end.
    KwApp_AnimateView(view, 1.0, 1.0f, 0.0f, U, U, U, U, 100, 0, done.Block());
    clock.Advance(0.5);
    EXPECT_TRUE(KwApp_DoesViewAnimate(parent, nullptr)); // a view inside animates
    EXPECT_FALSE(KwApp_DoesViewAnimate(parent, "bounce"));
    EXPECT_FALSE(KwApp_DoesViewAnimate(nullptr, nullptr));
    // Cancelling by name on the parent reaches the view inside and jumps to the end position 100
    // instead of returning to 0. Only the second call, without a name, ends the alpha as well, and
    // the completion then reports false.
    KwApp_CancelViewAnimation(parent, "position");
    EXPECT_EQ(view->x(), 100);
    EXPECT_EQ(done.calls, 0); // the alpha still runs
    KwApp_CancelViewAnimation(parent, nullptr);
    EXPECT_EQ(done.calls, 1);
    EXPECT_FALSE(done.finished);
    EXPECT_FLOAT_EQ(KwViewProps::Alpha(view), 0);
}

TEST_F(AnimationTest, EffectDelegateGivesAControlItsEnabledStateBack)
{
    auto* button = new QPushButton(window.get());
    button->setGeometry(0, 0, 40, 40);
    // The button is enabled when the shake starts, and the end of the effect restores that state.
    // A setEnabled(false) made in between is therefore undone.
    KwApp_AnimateViewShake(button, 0.2, 'v', nullptr);
    button->setEnabled(false);
    clock.Advance(0.3);
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(AnimationTest, LayerAnimationsAreFoundAndCancelledThroughTheTree)
{
    auto* host = new KwLayerView(window.get());
    host->resize(100, 100);
    auto parent = std::make_shared<KwLayer>();
    auto child = std::make_shared<KwLayer>();
    parent->AddSublayer(child);
    host->GetRootLayer()->AddSublayer(parent);
    auto* fade = new QPropertyAnimation(child.get(), "opacity");
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setDuration(1000);
    // Queries and cancellations go by the name given here, not by the animated property, which is
    // "opacity".
    child->AddAnimation(QStringLiteral("fade"), fade);

    // The search starts at the root layer and has to pass through `parent` to find the fade on
    // `child`, two levels down.
    EXPECT_TRUE(KwApp_DoesLayerAnimate(host->GetRootLayer().get(), nullptr)); // found below a sublayer list
    EXPECT_TRUE(KwApp_DoesLayerAnimate(parent.get(), "fade"));
    EXPECT_FALSE(KwApp_DoesLayerAnimate(parent.get(), "spin"));
    EXPECT_FALSE(KwApp_DoesLayerAnimate(nullptr, nullptr));
    EXPECT_TRUE(KwApp_DoesViewAnimate(window.get(), "fade")); // a layer view's tree counts as its own
    clock.Advance(0.5);
    EXPECT_NEAR(child->GetOpacity(), 0.5, 0.01);
    KwApp_CancelViewAnimation(window.get(), "fade");
    EXPECT_FALSE(KwApp_DoesViewAnimate(window.get(), nullptr));

    // A view's own layer counts too.
    QWidget* view = Child({0, 0, 10, 10});
    // Without a start value the animation begins at whatever opacity the layer has when it starts.
    auto* glow = new QPropertyAnimation(KwApp_GetViewLayer(view).get(), "opacity");
    glow->setEndValue(0.0);
    glow->setDuration(1000);
    KwApp_GetViewLayer(view)->AddAnimation(QStringLiteral("glow"), glow);
    EXPECT_TRUE(KwApp_DoesViewAnimate(window.get(), "glow"));
    // A null name cancels whatever runs in the window, including the animation on the view's own
    // layer.
    KwApp_CancelViewAnimation(window.get(), nullptr);
    EXPECT_FALSE(KwApp_DoesViewAnimate(view, "glow"));
}

TEST_F(AnimationTest, LayerEffectsTurnScaleAndMoveTheLayer)
{
    auto layer = KwLayer::Create();
    layer->SetFrame(QRectF(100, 100, 40, 40));
    std::vector<bool> ends;
    // The layer effects below share this completion, so `ends` shows both their order and how each
    // one ended.
    const KwLayerCompletion done = [&](KwLayer*, bool finished) { ends.push_back(finished); };

    // A quarter of a spin in the plane: a real rotation about the centre.
    KwApp_AnimateLayerSpin(layer.get(), 1.0, 'z', done);
    EXPECT_TRUE(KwApp_DoesLayerAnimate(layer.get(), KW_ANIM_SPIN_Z));
    clock.Advance(0.5 / 0.99);
    // A quarter turn about the centre (120, 120) carries the top left corner from (100, 100) to
    // (140, 100). A flat squeeze, as views show for the other axes, could not do that.
    const QPointF corner = layer->GetTransformToSuperlayer().map(QPointF(0, 0));
    EXPECT_NEAR(corner.x(), 140, 0.5);
    EXPECT_NEAR(corner.y(), 100, 0.5);
    clock.Advance(0.6);
    EXPECT_TRUE(layer->GetTransform().isIdentity());
    KwApp_AnimateLayerSpin(layer.get(), 1.0, 'q', done); // nothing

    KwApp_AnimateLayerShake(layer.get(), -1, 'y', done);
    clock.Advance(0.0917 * 0.55);
    // Position is the centre of the layer, 120, and the first swing adds 9.
    EXPECT_NEAR(layer->GetPosition().y(), 129, 0.5);
    clock.Advance(0.6);
    EXPECT_EQ(layer->GetPosition(), QPointF(120, 120));

    layer->SetOpacity(0);
    KwApp_AnimateLayerPop(layer.get(), -1, true, done);
    clock.Advance(0.43);
    EXPECT_EQ(layer->GetOpacity(), 1);
    EXPECT_TRUE(layer->GetTransform().isIdentity());
    // Spin, shake and pop each finished once; the call with the letter 'q' added no entry.
    EXPECT_EQ(ends, (std::vector<bool>{true, true, true}));

    // Removing an effect ends it, not finished, with the layer put back.
    KwApp_AnimateLayerSpin(layer.get(), 1.0, 'x', done);
    clock.Advance(0.3);
    EXPECT_FALSE(layer->GetTransform().isIdentity());
    // A cancelled spin does not stop at its present angle: the transform returns to identity
    // before the call is over, and the completion gets false.
    KwApp_CancelLayerAnimation(layer.get(), nullptr);
    EXPECT_TRUE(layer->GetTransform().isIdentity());
    EXPECT_EQ(ends.back(), false);
}

TEST_F(AnimationTest, LayerPulseRingsAreShapeLayers)
{
    auto layer = KwLayer::Create();
    layer->SetFrame(QRectF(0, 0, 40, 40));
    KwApp_AnimateLayerPulse(layer.get(), 1.0, 0, Qt::red, 1);
    ASSERT_EQ(layer->GetSublayers().size(), 1u);
    // The effect adds a single sublayer to the target, and the three rings go inside that one.
    // This is why the target still has just one sublayer at the end.
    KwLayer* container = layer->GetSublayers().front().get();
    EXPECT_EQ(container->GetName(), QString::fromLatin1(KW_PING_RING));
    EXPECT_EQ(container->GetZPosition(), -8);
    ASSERT_EQ(container->GetSublayers().size(), 3u);
    EXPECT_EQ(container->GetSublayers()[2]->GetName(), QStringLiteral("<PING-RING-2>"));
    EXPECT_TRUE(KwApp_DoesLayerAnimate(layer.get(), KW_ANIM_PING));
    // The rings start 0.9 s apart: the second is already 0.9 s into its ring at the start.
    clock.Advance(0.05);
    const KwLayer* first = container->GetSublayers()[0].get();
    const KwLayer* second = container->GetSublayers()[1].get();
    // At 0.05 s the first ring has just begun while the second is about 0.95 s along, so the
    // second has faded further.
    EXPECT_GT(first->GetOpacity(), second->GetOpacity());
    clock.Advance(1.0);
    EXPECT_FALSE(KwApp_DoesLayerAnimate(layer.get(), KW_ANIM_PING));
    // The rings are removed when the pulse ends, and their empty container stays in the layer.
    EXPECT_TRUE(container->GetSublayers().empty());
    EXPECT_EQ(layer->GetSublayers().size(), 1u);
}
