/*
 * Runs a layer effect as a Qt animation from 0 to 1, handing each value to the step callback. The
 * first stop sets the ended flag, which blocks further steps, and then runs finish before end.
 */
#include "KwLayerEffect.h"

#include <cmath>

KwLayerEffect::KwLayerEffect(double seconds, const QEasingCurve& curve, Step step,
                             std::function<void()> finish, std::function<void(bool finished)> end, int loops)
    : step(std::move(step)), finish(std::move(finish)), end(std::move(end))
{
    const double ms = std::round(std::max(seconds, 0.001) * 1000);
    const int duration = ms > 2e9 ? 2000000000 : int(ms);
    setDuration(duration);
    setStartValue(0.0);
    setEndValue(1.0);
    setEasingCurve(curve);
    loops = loops < 1 ? 1 : loops;
    // Qt counts the whole time in milliseconds of an int: longer runs loop without end instead.
    setLoopCount(double(loops) * duration > 2e9 ? -1 : loops);
}

void KwLayerEffect::updateCurrentValue(const QVariant& value)
{
    if (ended || !step) return;
    // Time counts across loops: 250 ms into the third loop of 500 ms gives 1.25 seconds.
    step(value.toDouble(), (double(currentLoop()) * duration() + currentLoopTime()) / 1000.0);
}

void KwLayerEffect::updateState(State newState, State oldState)
{
    QVariantAnimation::updateState(newState, oldState);
    if (newState != Stopped || ended) return;
    ended = true;
    // An early stop answers false, and so does an endless run, whose loop count is -1.
    const bool finished =
        loopCount() > 0 && currentLoop() == loopCount() - 1 && currentLoopTime() == duration();
    if (finish) finish();
    if (end) {
        // Cleared before the call, so the block cannot run twice.
        const auto done = std::move(end);
        end = nullptr;
        done(finished);
    }
}
