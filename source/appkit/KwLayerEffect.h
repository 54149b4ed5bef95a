#pragma once

#include <QtCore/QVariantAnimation>

#include <functional>

class KwLayer;

// One effect animation of a layer of the layer tree (a spin, shake, bounce or pulse ring), added to the
// layer under its key (KwLayer::AddAnimation), which owns it. Each step gets the progress after the
// curve and the seconds since the start; when the animation stops, finished or removed, the layer is
// put back (finish) and the end block learns whether it ran to its end. Main thread only.
class KwLayerEffect : public QVariantAnimation
{
public:
    using Step = std::function<void(double progress, double seconds)>;

    KwLayerEffect(double seconds, const QEasingCurve& curve, Step step, std::function<void()> finish,
                  std::function<void(bool finished)> end, int loops = 1);

protected:
    void updateCurrentValue(const QVariant& value) override;
    void updateState(State newState, State oldState) override;

private:
    Step step;
    std::function<void()> finish;
    std::function<void(bool)> end;
    bool ended = false;
};
